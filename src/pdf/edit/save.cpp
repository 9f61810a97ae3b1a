// The complete save: the finalised objects laid out by the file writer,
// encrypted on the way when a request is stored. Objects are serialised
// straight from the document; none is copied unless it is encrypted.

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "crypto/digest.hpp"
#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/normalize.hpp"
#include "pdf/edit/remap.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::Bytes;
using cos::object::Object;
using cos::object::Reference;

constexpr const char* no_pages_text =
    "document has no pages; nothing to serialize (a corrupt or truncated input may have parsed into zero pages)";
constexpr const char* owner_needed_text =
    "the document was opened with the user password and its permissions do not allow changes; "
    "open it with the owner password to save it";

// The identifier of an encrypted save: MD5 of "folivant-id" and the object
// count as eight bytes, low byte first.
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
        std::vector<std::uint32_t> taken;
        if (plan_.encrypt_num_) taken.push_back(*plan_.encrypt_num_);
        return plan_.spare_numbers(count, taken);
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
        } else if (const auto* stream = object->as_stream(); stream != nullptr && handler) {
            write_stream_normalized(handler->encrypt_dict(stream->dict, num), handler->crypt(num, stream->data), out);
        } else if (stream != nullptr) {
            write_stream_normalized(stream->dict, stream->data, out);
        } else if (handler) {
            handler->encrypt_object(*object, num).write_to(out);
        } else {
            object->write_to(out);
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
      object_streams_(object_streams && !handler_),
      first_free_(std::max(first_free, objects_.highest() + 1)) {
    if (handler_) {
        encrypt_num_ = spare_numbers(1, {}).front();
        trailer_.encrypt = Reference{*encrypt_num_, 0};
    }
}

std::vector<std::uint32_t> SavePlan::spare_numbers(std::size_t count, const std::vector<std::uint32_t>& taken) const {
    std::vector<std::uint32_t> spare;
    const auto is_taken = [&](std::uint32_t n) { return std::find(taken.begin(), taken.end(), n) != taken.end(); };
    if (first_free_ <= max_object_number && max_object_number - first_free_ >= count + taken.size()) {
        for (std::uint32_t n = first_free_; spare.size() < count; ++n) {
            if (!is_taken(n)) spare.push_back(n);
        }
        return spare;
    }
    // Rare: the document uses numbers up to the limit. Every number an
    // object names is looked up once.
    std::vector<std::uint32_t> named{trailer_.root.num};
    if (trailer_.info) named.push_back(trailer_.info->num);
    for (const std::uint32_t num : objects_.numbers()) collect_refs_skipping(*objects_.get(num), "", named);
    std::sort(named.begin(), named.end());
    for (std::uint32_t n = 1; spare.size() < count; ++n) {
        if (objects_.get(n) == nullptr && !is_taken(n) && !std::binary_search(named.begin(), named.end(), n)) {
            spare.push_back(n);
        }
    }
    return spare;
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

    writer::Trailer trailer{Reference{root, 0}, std::nullopt, std::nullopt, id};
    if (info) trailer.info = Reference{*info, 0};
    std::optional<encrypt::Prepared> handler;
    if (encrypt) {
        const Bytes file_id = encrypted_file_id(finalized->size());
        auto prepared = encrypt::Prepared::create(*encrypt, file_id);
        if (!prepared) return std::unexpected(BuildError{BuildError::Security{std::move(prepared.error())}});
        handler = std::move(*prepared);
        const std::string id_text(cos::as_text(file_id));
        trailer.id = std::make_pair(id_text, id_text);
    }
    return SavePlan(std::move(*finalized), std::move(handler), std::move(trailer), version, compact, next_id);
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
