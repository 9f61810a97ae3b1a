// The incremental update of an edited document: the base file left byte
// for byte as it was, then the objects the document reaches whose
// serialised form changed and the numbers that no longer hold an object,
// appended through the update writer.

#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/layout_stream.hpp"
#include "pdf/edit/reached.hpp"
#include "writer/update.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::Bytes;
using cos::ByteView;
using cos::object::Reference;

constexpr const char* no_startxref_text = "no startxref";
constexpr const char* encrypted_base_text =
    "the original file is encrypted; an incremental update would append unencrypted objects to it";
constexpr const char* redacted_text =
    "the document was redacted; an incremental update would keep the removed content in the file, save the "
    "complete file instead";
constexpr const char* encrypt_pending_text =
    "an incremental update cannot be encrypted; save the complete file to apply the encryption request";

BuildError parse_error(std::string text) { return BuildError{BuildError::Parse{std::move(text)}}; }

}  // namespace

std::expected<Bytes, BuildError> EditableDoc::to_bytes_incremental(ByteView base) const {
    if (auto allowed = may_save(); !allowed) return std::unexpected(std::move(allowed.error()));
    if (encrypt) return std::unexpected(BuildError{BuildError::Security{encrypt_pending_text}});
    if (redacted) return std::unexpected(BuildError{BuildError::Security{redacted_text}});
    const auto prev = writer::last_startxref(base);
    if (!prev) return std::unexpected(parse_error(no_startxref_text));
    auto reader = parser::reader::PdfReader::parse_with_password(base, {});
    if (!reader) return std::unexpected(parse_error("original: " + reader.error().message()));
    if (reader->security) return std::unexpected(BuildError{BuildError::Security{encrypted_base_text}});

    auto finalized = finalize();
    if (!finalized) return std::unexpected(std::move(finalized.error()));

    // Both sides are compared in the form the update writes (generations
    // as the base file gives them), one object at a time, so that neither
    // is held whole as bytes.
    writer::Update update(base, *reader, *prev);
    const auto& before = reader->objects;
    // What nothing reaches is not added (the base file keeps what it held).
    const parser::xref::NumberSet reached = reached_objects(*finalized, {root, info});
    for (const std::uint32_t num : finalized->numbers()) {
        if (!reached.contains(num)) continue;
        const cos::object::Object& object = *finalized->get(num);
        const auto old = before.find(num);
        if (old == before.end() || update.body(old->second) != update.body(object)) update.add(num, object);
    }
    // The base file's object and cross-reference streams are never freed:
    // its sections still point into them for its compressed objects. Nor
    // is an object the document holds but does not reach: the update keeps
    // the base file's bytes as they are.
    for (const auto& [num, object] : before) {
        if (num != 0 && finalized->get(num) == nullptr && !is_layout_stream(object)) update.remove(num);
    }

    // The base file's identifier as it stands; a file without one gets
    // the document's (one a PDF/A conversion made, which the level needs).
    const cos::object::Object* id_entry = reader->trailer.get("ID");
    std::optional<cos::object::Object> made_id;
    if (id_entry == nullptr && id) {
        id_entry = &made_id.emplace(cos::object::Array{cos::object::PdfString(id->first, true),
                                                       cos::object::PdfString(id->second, true)});
    }
    std::optional<Reference> info_ref;
    if (info) info_ref = Reference{*info, 0};
    auto out = update.finish({Reference{root, 0}, info_ref, id_entry});
    if (!out) return std::unexpected(BuildError{BuildError::Invalid{std::move(out.error())}});
    return std::move(*out);
}

}  // namespace folivant::pdf::edit
