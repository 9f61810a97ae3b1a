// The complete save: the finalised objects laid out by the file writer,
// encrypted on the way when a request is stored. Objects are serialised
// straight from the document; none is copied unless it is encrypted.

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "cos/references.hpp"
#include "crypto/digest.hpp"
#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/normalize.hpp"
#include "pdf/edit/reached.hpp"
#include "writer/new_numbers.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::Bytes;
using cos::object::Object;
using cos::object::Reference;

constexpr const char* no_pages_text =
    "document has no pages; nothing to serialize (a corrupt or truncated input may have parsed into zero pages)";
constexpr const char* numbers_exhausted_text = "object numbers exhausted: no number is left for the file's own objects";
constexpr const char* owner_needed_text =
    "the document was opened with the user password and its permissions do not allow changes; "
    "open it with the owner password to save it";

// The identifier of an encrypted save of a document that has none: MD5 of
// "folivant-id" and the object count as eight bytes, low byte first.
Bytes encrypted_file_id(std::size_t object_count) {
    std::array<std::uint8_t, 8> count{};
    for (std::size_t i = 0; i < count.size(); ++i) count[i] = static_cast<std::uint8_t>(object_count >> (8 * i));
    return crypto::digest(crypto::DigestKind::Md5, {cos::as_bytes("folivant-id"), count});
}

}  // namespace

class SavePlan::Body final : public writer::Body {
public:
    explicit Body(const SavePlan& plan) : plan_(plan) {}

    std::vector<std::uint32_t> numbers() const override {
        std::vector<std::uint32_t> numbers = plan_.objects_.numbers();
        if (plan_.encrypt_num_) {
            numbers.insert(std::lower_bound(numbers.begin(), numbers.end(), *plan_.encrypt_num_), *plan_.encrypt_num_);
        }
        return numbers;
    }

    std::vector<std::uint32_t> free_numbers(std::size_t count) const override {
        const auto& own = plan_.layout_numbers_;
        return {own.begin(), own.begin() + static_cast<std::ptrdiff_t>(std::min(count, own.size()))};
    }

    bool is_stream(std::uint32_t num) const override {
        const Object* object = plan_.objects_.get(num);
        return object != nullptr && object->as_stream() != nullptr;
    }

    void write_object(std::uint32_t num, Bytes& out) const override {
        const auto& handler = plan_.handler_;
        if (plan_.encrypt_num_ && num == *plan_.encrypt_num_) {
            Object(handler->dict()).write_to(out);
            return;
        }
        const Object* object = plan_.objects_.get(num);
        if (object == nullptr) {
            cos::append(out, "null");  // never asked for: only numbers in use are written
            return;
        }
        // What is written: the object, or a copy without its references
        // to lost objects (a stream's copy holds its dictionary only).
        std::optional<Object> mended;
        const Object& shown = plan_.names_lost(num) ? mended.emplace(plan_.without_lost(*object)) : *object;
        if (const auto* stream = object->as_stream(); stream != nullptr && handler) {
            const cos::object::Dict& dict = shown.as_stream()->dict;
            write_stream_normalized(handler->encrypt_dict(dict, num), handler->crypt(num, stream->data), out);
        } else if (stream != nullptr) {
            write_stream_normalized(shown.as_stream()->dict, stream->data, out);
        } else if (handler) {
            handler->encrypt_object(shown, num).write_to(out);
        } else {
            shown.write_to(out);
        }
    }

private:
    const SavePlan& plan_;
};

SavePlan::SavePlan(Finalized objects, std::optional<encrypt::Prepared> handler, writer::Trailer trailer,
                   HeaderVersion version, bool object_streams, std::uint32_t first_free)
    : objects_(std::move(objects)),
      handler_(std::move(handler)),
      trailer_(std::move(trailer)),
      version_(version),
      object_streams_(object_streams && !handler_) {
    // The file's own objects take new numbers by the rule every writer
    // follows; past the readers' limit no object of the document holds
    // them and none names them.
    std::uint64_t next = std::max<std::uint64_t>(first_free, objects_.highest() + std::uint64_t{1});
    writer::NewNumbers numbers;
    const auto mark = [this](parser::xref::NumberSet& in_use) {
        in_use.add(trailer_.root.num);
        if (trailer_.info) in_use.add(trailer_.info->num);
        for (const std::uint32_t num : objects_.numbers()) {
            in_use.add(num);
            writer::mark_references(*objects_.get(num), in_use);
        }
    };
    const auto take = [&] {
        const auto num = numbers.take(next, mark);
        exhausted_ = exhausted_ || !num;
        return num.value_or(0);
    };
    if (handler_) {
        encrypt_num_ = take();
        trailer_.encrypt = Reference{*encrypt_num_, 0};
    }
    // An object stream and a cross-reference stream.
    if (object_streams_) layout_numbers_ = {take(), take()};
    find_lost();
}

// The layout lists only the numbers that hold an object. A reference to
// any other number (a damaged file's lost object) would point into a hole
// of the cross-reference data, which readers report, and a free entry
// there makes poppler rebuild the table: such a reference (the trailer's
// /Info too) is written as what it means, nothing.
void SavePlan::find_lost() {
    const std::vector<std::uint32_t> numbers = objects_.numbers();
    for (const std::uint32_t num : numbers) held_.add(num);
    if (trailer_.info && !held_.contains(trailer_.info->num)) trailer_.info.reset();
    for (const std::uint32_t num : numbers) {
        const bool lost = !cos::object::each_reference(
            *objects_.get(num), [&](const Reference& ref) { return held_.contains(ref.num); });
        if (lost) naming_lost_.push_back(num);
    }
}

bool SavePlan::names_lost(std::uint32_t num) const {
    return std::binary_search(naming_lost_.begin(), naming_lost_.end(), num);
}

// A dictionary entry that names a lost object goes (an entry whose value is
// null is no entry, and ghostscript draws no page whose /Contents is null),
// and so does a lost stream of a /Contents array (the page's content is the
// streams that are left); elsewhere in an array the reference becomes null,
// so that the others keep their places. A stream's copy holds its
// dictionary only: its data stays the document's.
Object SavePlan::without_lost(const Object& object) const {
    const auto lost = [&](const Object& value) {
        const auto ref = value.as_reference();
        return ref && !held_.contains(ref->num);
    };
    const auto* stream = object.as_stream();
    Object copy = stream != nullptr ? Object(cos::object::Stream{stream->dict, {}}) : object;
    std::vector<Object*> pending{&copy};
    while (!pending.empty()) {
        Object* current = pending.back();
        pending.pop_back();
        if (auto* array = current->as_array()) {
            for (auto& element : *array) {
                if (lost(element)) element = Object();
                pending.push_back(&element);
            }
        } else if (auto* dict = current->dict_like()) {
            std::erase_if(dict->entries, [&](const auto& entry) { return lost(entry.value); });
            if (auto* contents = dict->get_mut("Contents"); contents != nullptr && contents->as_array() != nullptr) {
                std::erase_if(*contents->as_array(), lost);
            }
            for (auto& entry : *dict) pending.push_back(&entry.value);
        }
    }
    return copy;
}

Bytes SavePlan::bytes() const {
    const Body body(*this);
    return object_streams_ ? writer::write_object_streams(body, version_, trailer_)
                           : writer::write_classic(body, version_, trailer_);
}

bool SavePlan::write(const writer::Sink& sink) const {
    const Body body(*this);
    return object_streams_ ? writer::write_object_streams(body, version_, trailer_, sink)
                           : writer::write_classic(body, version_, trailer_, sink);
}

std::expected<SavePlan, BuildError> EditableDoc::plan_save() const {
    if (pages.empty()) return std::unexpected(BuildError{BuildError::Invalid{no_pages_text}});
    if (auto allowed = may_save(); !allowed) return std::unexpected(std::move(allowed.error()));
    auto finalized = finalize();
    if (!finalized) return std::unexpected(std::move(finalized.error()));
    leave_out_unreferenced(*finalized, reached_objects(*finalized, {root, info}));

    writer::Trailer trailer{Reference{root, 0}, std::nullopt, std::nullopt, id};
    if (info) trailer.info = Reference{*info, 0};
    std::optional<encrypt::Prepared> handler;
    if (encrypt) {
        // The key is derived from the identifier the file is written with:
        // the document's own when it has one (the file keeps its identity).
        if (!trailer.id) {
            const std::string made(cos::as_text(encrypted_file_id(finalized->size())));
            trailer.id = std::make_pair(made, made);
        }
        auto prepared = encrypt::Prepared::create(*encrypt, cos::as_bytes(trailer.id->first));
        if (!prepared) return std::unexpected(BuildError{BuildError::Security{std::move(prepared.error())}});
        handler = std::move(*prepared);
    }
    // The version and the layout the claimed level asks for: PDF 2.0 for
    // PDF/A-4, whatever the document was loaded as; no object streams in
    // PDF/A-1.
    const HeaderVersion written = pdfa_part(pdfa) == 4 ? HeaderVersion::V2_0 : version;
    const bool object_streams = compact && pdfa_part(pdfa) != 1;
    SavePlan plan(std::move(*finalized), std::move(handler), std::move(trailer), written, object_streams, next_id);
    if (plan.exhausted()) return std::unexpected(BuildError{BuildError::Invalid{numbers_exhausted_text}});
    return plan;
}

std::expected<void, BuildError> EditableDoc::may_save() const {
    if (save_refused) return std::unexpected(BuildError{BuildError::Security{owner_needed_text}});
    return {};
}

std::expected<Bytes, BuildError> EditableDoc::to_bytes() const {
    auto plan = plan_save();
    if (!plan) return std::unexpected(std::move(plan.error()));
    return plan->bytes();
}

}  // namespace folivant::pdf::edit
