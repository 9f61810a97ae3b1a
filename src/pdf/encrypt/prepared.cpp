/*
 * Builds one save's standard security handler and encrypts objects with it. create() draws every
 * random byte it needs in one call, hands them out through Draw in a fixed order, and fills key_,
 * iv_key_ and the /Encrypt dictionary. The AES-256 branch builds /U, /UE, /O, /OE and /Perms from
 * salted hashes, and the other branch derives /O, the file key and /U in turn. encrypt_object and
 * encrypt_dict copy their input and walk the copy with encrypt_in_place, which passes each string
 * and stream body to crypt(). For AES, crypt() takes each vector from next_iv(), which encrypts a
 * mutable counter under iv_key_, so every AES call advances that shared counter.
 */
#include "pdf/encrypt/prepared.hpp"

#include <array>
#include <stdexcept>
#include <vector>

#include "crypto/aes.hpp"
#include "crypto/random.hpp"
#include "crypto/rc4.hpp"
#include "parser/crypt/aes256_key.hpp"
#include "parser/crypt/legacy_key.hpp"
#include "parser/crypt/object_key.hpp"
#include "parser/crypt/password.hpp"

namespace folivant::pdf::encrypt {

namespace {

using cos::Bytes;
using cos::ByteView;
using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;
using cos::object::PdfString;
using cos::object::Stream;

// Size of each of the four AES-256 salts: two for validation and two for key derivation, one pair
// per password.
constexpr std::size_t salt_size = 8;
constexpr std::size_t random_owner_size = 32;

PdfString literal(ByteView bytes) { return PdfString(std::string(cos::as_text(bytes)), false); }

// /P as four bytes, lowest first, for the /Perms block: -20 (0xFFFFFFEC) gives EC FF FF FF.
std::array<std::uint8_t, 4> little_endian(std::int32_t p) {
    const auto u = static_cast<std::uint32_t>(p);
    return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
            static_cast<std::uint8_t>(u >> 24)};
}

// Hands out consecutive pieces of one buffer of random bytes.
class Draw {
public:
    explicit Draw(Bytes bytes) : bytes_(std::move(bytes)) {}
    // Pieces come out in the order taken, and create() asks for exactly the sum of its takes, so
    // the order of the takes there decides which random bytes serve which purpose.
    ByteView take(std::size_t n) {
        const ByteView piece = ByteView(bytes_).subspan(used_, n);
        used_ += n;
        return piece;
    }

private:
    Bytes bytes_;
    std::size_t used_ = 0;
};

// The single crypt filter /StdCF, named for both strings and streams, with its method and the key
// length as passed: 32 with AESV3, 16 with AESV2.
Dict crypt_filters(const char* method, std::int64_t length) {
    return Dict().with("StdCF", Dict()
                                    .with("CFM", Name(method))
                                    .with("AuthEvent", Name("DocOpen"))
                                    .with("Length", length));
}

void assign(Bytes& out, ByteView bytes) { out.assign(bytes.begin(), bytes.end()); }

// AES-256-CBC with a zero vector and no padding, for /UE and /OE.
Bytes wrap_key(ByteView kek, ByteView file_key) {
    // The 32-byte file key is exactly two AES blocks, so with no padding the wrapped key is also
    // 32 bytes.
    static constexpr std::array<std::uint8_t, 16> zero_iv{};
    auto out = crypto::aes_cbc_encrypt(kek, zero_iv, file_key, crypto::Padding::None);
    if (!out) throw std::logic_error("key wrapping refused a 32-byte key");
    return std::move(*out);
}

}  // namespace

std::expected<Prepared, std::string> Prepared::create(const EncryptConfig& config, ByteView id) {
    // Both passwords are cut by cut_password before any use. When the owner password is empty and
    // a right is refused, random_owner has 32 random bytes stand in for it.
    const ByteView user = parser::crypt::cut_password(cos::as_bytes(config.user_password));
    ByteView owner = parser::crypt::cut_password(cos::as_bytes(config.owner_password));
    const bool random_owner = owner.empty() && config.permissions.restricted();
    const bool aes256 = config.algorithm == EncryptAlgorithm::Aes256;

    // key, four salts and the Perms filler for AES-256; the vector key; a
    // random owner password when one is needed.
    const std::size_t wanted = (aes256 ? 32 + 4 * salt_size + 4 : 0) + 16 + (random_owner ? random_owner_size : 0);
    // With AES-256 and a random owner password this is 32 + 4*8 + 4 + 16 + 32 = 116 bytes; with
    // RC4 or AES-128 and no random owner password it is just 16.
    auto random = crypto::random_bytes(wanted);
    // Failing here, before anything is built, leaves the later steps and next_iv() without any
    // call to the random source.
    if (!random) return std::unexpected(std::string("the system's random source failed; nothing was encrypted"));
    Draw draw(std::move(*random));

    Prepared p;
    p.algorithm_ = config.algorithm;
    const std::int32_t perms = permission_value(config.permissions);
    const auto p_bytes = little_endian(perms);

    if (aes256) {
        const ByteView file_key = draw.take(32);
        const ByteView user_validation = draw.take(salt_size);
        const ByteView user_key_salt = draw.take(salt_size);
        const ByteView owner_validation = draw.take(salt_size);
        const ByteView owner_key_salt = draw.take(salt_size);
        const ByteView filler = draw.take(4);
        // The vector key and the random owner password come after the AES-256 pieces, in the same
        // order the size sum above counts them.
        assign(p.iv_key_, draw.take(16));
        if (random_owner) owner = draw.take(random_owner_size);
        // The user password is used as the owner password only when none was given and every right
        // is allowed; otherwise random_owner has already filled it.
        if (owner.empty()) owner = user;

        // /U is the hash of the user password with its validation salt, followed by both user
        // salts; /UE is the file key wrapped under the hash with the key salt.
        const auto u_hash = parser::crypt::hash_2b(user, user_validation, {});
        Bytes u(u_hash.begin(), u_hash.end());
        u.insert(u.end(), user_validation.begin(), user_validation.end());
        u.insert(u.end(), user_key_salt.begin(), user_key_salt.end());
        const Bytes ue = wrap_key(parser::crypt::hash_2b(user, user_key_salt, {}), file_key);
        // The owner hashes take the finished /U as their third input, so /U has to be complete
        // before /O and /OE are computed.
        const auto o_hash = parser::crypt::hash_2b(owner, owner_validation, u);
        Bytes o(o_hash.begin(), o_hash.end());
        o.insert(o.end(), owner_validation.begin(), owner_validation.end());
        o.insert(o.end(), owner_key_salt.begin(), owner_key_salt.end());
        const Bytes oe = wrap_key(parser::crypt::hash_2b(owner, owner_key_salt, u), file_key);

        // The /Perms block holds /P lowest byte first, four 0xFF bytes, then 'T' (matching
        // EncryptMetadata true) and 'adb'; bytes 12 to 15 get the random filler before the block
        // is encrypted under the file key.
        std::array<std::uint8_t, 16> block = {p_bytes[0], p_bytes[1], p_bytes[2], p_bytes[3], 0xFF, 0xFF, 0xFF,
                                              0xFF, 'T', 'a', 'd', 'b'};
        std::copy(filler.begin(), filler.end(), block.begin() + 12);
        const auto perms_block = crypto::aes_encrypt_block(file_key, block);
        if (!perms_block) throw std::logic_error("AES refused a 32-byte key");

        assign(p.key_, file_key);
        p.dict_ = Dict()
                      .with("Filter", Name("Standard"))
                      .with("V", 5)
                      .with("R", 6)
                      .with("Length", 256)
                      .with("P", perms)
                      .with("O", literal(o))
                      .with("U", literal(u))
                      .with("OE", literal(oe))
                      .with("UE", literal(ue))
                      .with("Perms", literal(*perms_block))
                      .with("CF", crypt_filters("AESV3", 32))
                      .with("StmF", Name("StdCF"))
                      .with("StrF", Name("StdCF"))
                      .with("EncryptMetadata", true);
        return p;
    }

    // Only RC4 and AES-128 reach this point; AES-128 takes revision 4.
    const std::int64_t revision = config.algorithm == EncryptAlgorithm::Rc4_128 ? 3 : 4;
    constexpr std::int64_t length_bits = 128;
    assign(p.iv_key_, draw.take(16));
    if (random_owner) owner = draw.take(random_owner_size);
    if (owner.empty()) owner = user;
    // Order matters here: the file key is derived from the user password, /O, /P read as unsigned,
    // and the identifier, and /U is then computed from that key.
    const Bytes o = parser::crypt::owner_entry(owner, user, length_bits, revision);
    p.key_ = parser::crypt::compute_key(user, o, static_cast<std::uint32_t>(perms), id, length_bits, revision, true);
    const Bytes u = parser::crypt::user_entry(p.key_, id);
    p.dict_ = Dict()
                  .with("Filter", Name("Standard"))
                  .with("Length", length_bits)
                  .with("P", perms)
                  .with("O", literal(o))
                  .with("U", literal(u));
    // Revision 3 uses RC4 throughout and names no crypt filter; revision 4 sends strings and
    // streams through /StdCF with AESV2.
    if (revision == 3) {
        p.dict_.set("V", 2);
        p.dict_.set("R", 3);
    } else {
        p.dict_.set("V", 4);
        p.dict_.set("R", 4);
        p.dict_.set("CF", crypt_filters("AESV2", 16));
        p.dict_.set("StmF", Name("StdCF"));
        p.dict_.set("StrF", Name("StdCF"));
        p.dict_.set("EncryptMetadata", true);
    }
    return p;
}

Bytes Prepared::next_iv() const {
    // The counter fills the last 8 bytes big-endian: the third call (counter 2) encrypts fifteen
    // zero bytes followed by 02, so each call on this Prepared encrypts a different block.
    std::array<std::uint8_t, 16> counter{};
    std::uint64_t n = iv_counter_++;
    for (std::size_t i = 0; i < 8; ++i, n >>= 8) counter[15 - i] = static_cast<std::uint8_t>(n);
    const auto iv = crypto::aes_encrypt_block(iv_key_, counter);
    if (!iv) throw std::logic_error("AES refused a 16-byte key");
    return Bytes(iv->begin(), iv->end());
}

Bytes Prepared::crypt(std::uint32_t num, ByteView data) const {
    if (algorithm_ == EncryptAlgorithm::Rc4_128) {
        // RC4 has no vector: a per-object key derived from key_, num and generation 0 encrypts the
        // data directly.
        return crypto::rc4(parser::crypt::object_key(key_, num, 0, false), data);
    }
    // AES-128 derives a per-object key, while AES-256 uses the file key for every object.
    const Bytes object_key =
        algorithm_ == EncryptAlgorithm::Aes128 ? parser::crypt::object_key(key_, num, 0, true) : key_;
    // The vector leads the output, so the result is 16 bytes of vector followed by the
    // PKCS#7-padded body: 5 bytes of data become 32.
    Bytes out = next_iv();
    auto body = crypto::aes_cbc_encrypt(object_key, out, data, crypto::Padding::Pkcs7);
    if (!body) throw std::logic_error("AES refused its key or data");
    out.insert(out.end(), body->begin(), body->end());
    return out;
}

void Prepared::encrypt_in_place(Object& root, std::uint32_t num) const {
    // An explicit stack, rather than recursion, walks nested arrays and dictionaries to any depth.
    // Values other than strings, arrays, dictionaries and streams are left as they are.
    std::vector<Object*> pending{&root};
    const auto push_dict = [&pending](Dict& dict) {
        // Only /Contents is skipped; the other entries of a dictionary with /ByteRange are still
        // walked and encrypted.
        const bool signature = dict.contains_key("ByteRange");
        for (auto& entry : dict) {
            if (signature && entry.key.text == "Contents") continue;
            pending.push_back(&entry.value);
        }
    };
    while (!pending.empty()) {
        Object* object = pending.back();
        pending.pop_back();
        auto& value = object->value();
        if (auto* s = std::get_if<PdfString>(&value)) {
            // Every string inside the object is encrypted under the same num, the one given for
            // the whole object.
            const Bytes sealed = crypt(num, cos::as_bytes(s->bytes));
            *s = literal(sealed);
        } else if (auto* array = std::get_if<Array>(&value)) {
            for (auto& element : *array) pending.push_back(&element);
        } else if (auto* dict = std::get_if<Dict>(&value)) {
            push_dict(*dict);
        } else if (auto* stream = std::get_if<Stream>(&value)) {
            // The stream's data is encrypted as one unit, and the entries of its dictionary are
            // then pushed like those of any other dictionary.
            stream->data = crypt(num, stream->data);
            push_dict(stream->dict);
        }
    }
}

Object Prepared::encrypt_object(const Object& object, std::uint32_t num) const {
    // Works on a copy, so the caller's object keeps its plain bytes.
    Object copy = object;
    encrypt_in_place(copy, num);
    return copy;
}

Dict Prepared::encrypt_dict(const Dict& dict, std::uint32_t num) const {
    Object copy = dict;
    encrypt_in_place(copy, num);
    // The walk replaces values but never their kinds, so the copy made from a Dict is still a
    // dictionary here.
    return std::move(*copy.as_dict());
}

}  // namespace folivant::pdf::encrypt
