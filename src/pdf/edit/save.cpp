// The complete save: the finalised objects laid out by the file writer,
// encrypted on the way when a request is stored. Objects are serialised
// straight from the document; none is copied unless it is encrypted.

#include <array>
#include <optional>

#include "cos/serialize.hpp"
#include "crypto/digest.hpp"
#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/normalize.hpp"
#include "pdf/encrypt/prepared.hpp"
#include "writer/layout.hpp"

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

class SavedBody final : public writer::Body {
public:
    SavedBody(const Finalized& objects, const encrypt::Prepared* prepared, std::uint32_t top,
              std::optional<std::uint32_t> encrypt_num)
        : objects_(objects), prepared_(prepared), top_(top), encrypt_num_(encrypt_num) {}

    std::uint32_t count() const override { return top_; }

    bool is_stream(std::uint32_t num) const override {
        const Object* object = objects_.get(num);
        return object != nullptr && object->as_stream() != nullptr;
    }

    void write_object(std::uint32_t num, Bytes& out) const override {
        if (encrypt_num_ && num == *encrypt_num_) {
            Object(prepared_->dict()).write_to(out);
            return;
        }
        const Object* object = objects_.get(num);
        if (object == nullptr) {
            cos::append(out, "null");
        } else if (const auto* stream = object->as_stream(); stream != nullptr && prepared_ != nullptr) {
            write_stream_normalized(prepared_->encrypt_dict(stream->dict, num), prepared_->crypt(num, stream->data),
                                    out);
        } else if (stream != nullptr) {
            write_stream_normalized(stream->dict, stream->data, out);
        } else if (prepared_ != nullptr) {
            prepared_->encrypt_object(*object, num).write_to(out);
        } else {
            object->write_to(out);
        }
    }

private:
    const Finalized& objects_;
    const encrypt::Prepared* prepared_;
    std::uint32_t top_;
    std::optional<std::uint32_t> encrypt_num_;
};

}  // namespace

std::expected<Bytes, BuildError> EditableDoc::to_bytes() const {
    if (pages.empty()) return std::unexpected(BuildError{BuildError::Invalid{no_pages_text}});
    if (save_refused) return std::unexpected(BuildError{BuildError::Security{owner_needed_text}});
    auto finalized = finalize();
    if (!finalized) return std::unexpected(std::move(finalized.error()));

    std::uint32_t top = finalized->highest();
    writer::Trailer trailer{Reference{root, 0}, std::nullopt, std::nullopt, id};
    if (info) trailer.info = Reference{*info, 0};

    std::optional<encrypt::Prepared> prepared;
    std::optional<std::uint32_t> encrypt_num;
    if (encrypt) {
        const Bytes file_id = encrypted_file_id(finalized->size());
        auto handler = encrypt::Prepared::create(*encrypt, file_id);
        if (!handler) return std::unexpected(BuildError{BuildError::Security{std::move(handler.error())}});
        prepared = std::move(*handler);
        encrypt_num = ++top;
        trailer.encrypt = Reference{*encrypt_num, 0};
        const std::string id_text(cos::as_text(file_id));
        trailer.id = std::make_pair(id_text, id_text);
    }

    const SavedBody body(*finalized, prepared ? &*prepared : nullptr, top, encrypt_num);
    if (compact && !prepared) return writer::write_object_streams(body, version, trailer);
    return writer::write_classic(body, version, trailer);
}

}  // namespace folivant::pdf::edit
