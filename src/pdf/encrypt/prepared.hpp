#pragma once
// The standard security handler of one encrypted save: the file key, the
// /Encrypt dictionary, and the encryption of strings and stream data.

#include <cstdint>
#include <expected>
#include <string>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "pdf/encrypt/config.hpp"

namespace folivant::pdf::encrypt {

class Prepared {
public:
    // Derives the key and the dictionary for the request and the first
    // string of the file identifier, `id` (of any length). Every random value the save needs is
    // drawn here, so this is the only step that can fail: when the
    // operating system's random source does, with a message saying so.
    static std::expected<Prepared, std::string> create(const EncryptConfig& config, cos::ByteView id);

    // A copy of the object with every string and every stream's data
    // encrypted as object `num` (generation 0). The /Contents of a
    // dictionary that has /ByteRange stays as it is.
    cos::object::Object encrypt_object(const cos::object::Object& object, std::uint32_t num) const;
    cos::object::Dict encrypt_dict(const cos::object::Dict& dict, std::uint32_t num) const;
    // One string's bytes or one stream's data.
    cos::Bytes crypt(std::uint32_t num, cos::ByteView data) const;

    // The /Encrypt dictionary, itself never encrypted.
    const cos::object::Dict& dict() const { return dict_; }

private:
    Prepared() = default;
    void encrypt_in_place(cos::object::Object& object, std::uint32_t num) const;
    cos::Bytes next_iv() const;

    cos::Bytes key_;
    cos::object::Dict dict_;
    EncryptAlgorithm algorithm_ = EncryptAlgorithm::Aes128;
    // Initialisation vectors are the blocks of a counter encrypted under a
    // key drawn for this save: unpredictable, never repeated, and drawn
    // without a call to the random source that could fail mid-save.
    cos::Bytes iv_key_;
    mutable std::uint64_t iv_counter_ = 0;
};

}  // namespace folivant::pdf::encrypt
