// The incremental update: the base file left byte for byte as it was, then
// the objects whose serialised form changed, a classic cross-reference
// section for them and a trailer chained to the base file's last one.

#include <charconv>
#include <limits>
#include <map>
#include <optional>

#include "cos/serialize.hpp"
#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/layout_stream.hpp"
#include "pdf/edit/normalize.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::Bytes;
using cos::ByteView;
using cos::object::Dict;
using cos::object::Object;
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

bool is_white(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The number after the last "startxref" of the file.
std::optional<std::uint64_t> previous_xref(ByteView base) {
    constexpr std::string_view keyword = "startxref";
    if (base.size() < keyword.size()) return std::nullopt;
    std::size_t at = base.size() - keyword.size() + 1;
    while (at-- > 0) {
        if (std::equal(keyword.begin(), keyword.end(), base.begin() + static_cast<std::ptrdiff_t>(at))) break;
    }
    if (at == static_cast<std::size_t>(-1)) return std::nullopt;
    std::size_t pos = at + keyword.size();
    while (pos < base.size() && is_white(base[pos])) ++pos;
    const char* first = reinterpret_cast<const char*>(base.data()) + pos;
    const char* last = reinterpret_cast<const char*>(base.data()) + base.size();
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end == first || *first == '+' || *first == '-') return std::nullopt;
    // A /Prev past what an integer object holds cannot name an offset.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return value;
}

// The form both sides are compared in and the update is written in.
void serialize(const Object& object, Bytes& out) {
    if (const auto* stream = object.as_stream()) {
        write_stream_normalized(stream->dict, stream->data, out);
    } else {
        object.write_to(out);
    }
}

Bytes serialized(const Object& object) {
    Bytes out;
    serialize(object, out);
    return out;
}

void append_number(Bytes& out, std::uint64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.insert(out.end(), digits, end);
}

void append_entry(Bytes& out, std::optional<std::uint64_t> offset) {
    if (!offset) {
        cos::append(out, "0000000000 65535 f\r\n");
        return;
    }
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, *offset).ptr;
    const auto length = static_cast<std::size_t>(end - digits);
    for (std::size_t i = length; i < 10; ++i) out.push_back('0');
    out.insert(out.end(), digits, end);
    cos::append(out, " 00000 n\r\n");
}

void append_xref(Bytes& out, const std::map<std::uint32_t, std::optional<std::uint64_t>>& entries) {
    cos::append(out, "xref\n");
    for (auto run = entries.begin(); run != entries.end();) {
        auto end = std::next(run);
        std::uint32_t expected = run->first;
        while (end != entries.end() && end->first == expected + 1) {
            ++expected;
            ++end;
        }
        append_number(out, run->first);
        out.push_back(' ');
        append_number(out, static_cast<std::uint64_t>(std::distance(run, end)));
        out.push_back('\n');
        for (; run != end; ++run) append_entry(out, run->second);
    }
}

}  // namespace

std::expected<Bytes, BuildError> EditableDoc::to_bytes_incremental(ByteView base) const {
    if (auto allowed = may_save(); !allowed) return std::unexpected(std::move(allowed.error()));
    if (encrypt) return std::unexpected(BuildError{BuildError::Security{encrypt_pending_text}});
    if (redacted) return std::unexpected(BuildError{BuildError::Security{redacted_text}});
    const auto prev = previous_xref(base);
    if (!prev) return std::unexpected(parse_error(no_startxref_text));
    auto reader = parser::reader::PdfReader::parse_with_password(base, {});
    if (!reader) return std::unexpected(parse_error("original: " + reader.error().message()));
    if (reader->security) return std::unexpected(BuildError{BuildError::Security{encrypted_base_text}});

    auto finalized = finalize();
    if (!finalized) return std::unexpected(std::move(finalized.error()));

    // Compared number by number; each side is serialised only for the
    // comparison, so neither is held whole as bytes.
    const auto& before = reader->objects;
    const std::vector<std::uint32_t> numbers = finalized->numbers();
    std::vector<std::uint32_t> changed;
    for (const std::uint32_t num : numbers) {
        const auto old = before.find(num);
        if (old == before.end() || serialized(old->second) != serialized(*finalized->get(num))) {
            changed.push_back(num);
        }
    }

    Bytes out(base.begin(), base.end());
    if (out.empty() || out.back() != '\n') out.push_back('\n');
    std::map<std::uint32_t, std::optional<std::uint64_t>> entries;
    for (const std::uint32_t num : changed) {
        entries.emplace(num, out.size());
        append_number(out, num);
        cos::append(out, " 0 obj\n");
        serialize(*finalized->get(num), out);
        cos::append(out, "\nendobj\n");
    }
    // The base file's object and cross-reference streams are never freed:
    // its sections still point into them for its compressed objects.
    for (const auto& [num, object] : before) {
        if (num != 0 && finalized->get(num) == nullptr && !is_layout_stream(object)) entries.emplace(num, std::nullopt);
    }

    const std::uint64_t xref_at = out.size();
    append_xref(out, entries);

    // /Size covers every number of both sides, even where the base file's
    // own /Size is missing or too small: the free entries name old numbers.
    std::int64_t size = numbers.empty() ? 1 : static_cast<std::int64_t>(numbers.back()) + 1;
    if (!before.empty()) size = std::max(size, static_cast<std::int64_t>(before.rbegin()->first) + 1);
    if (const Object* base_size = reader->trailer.get("Size"); base_size != nullptr) {
        if (const auto value = base_size->as_int()) {
            size = std::max(size, static_cast<std::int64_t>(static_cast<std::uint32_t>(*value)));
        }
    }
    Dict trailer;
    trailer.set("Size", size);
    trailer.set("Root", Reference{root, 0});
    trailer.set("Prev", static_cast<std::int64_t>(*prev));
    if (info) trailer.set("Info", Reference{*info, 0});
    if (const Object* id_entry = reader->trailer.get("ID")) trailer.set("ID", *id_entry);

    cos::append(out, "trailer\n");
    Object(std::move(trailer)).write_to(out);
    cos::append(out, "\nstartxref\n");
    append_number(out, xref_at);
    cos::append(out, "\n%%EOF\n");
    return out;
}

}  // namespace folivant::pdf::edit
