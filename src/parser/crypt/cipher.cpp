/*
 * Turns an encryption dictionary's /StmF and /StrF entries into a cipher. The entry's name is
 * looked up in the /CF dictionary, and that filter's /CFM name picks the cipher. Whenever a step
 * is missing or has the wrong type, RC4 is the result. Both detect functions go through
 * crypt_filter_cipher, which is also callable with a name taken from elsewhere.
 */
#include "parser/crypt/cipher.hpp"

namespace folivant::parser::crypt {

using cos::object::Dict;

namespace {

// The text of a /StmF or /StrF entry: none when the entry is missing, the
// empty text when it is there but is not a name.
std::optional<std::string_view> filter_entry(const Dict& encrypt, std::string_view key) {
    const auto* value = encrypt.get(key);
    if (value == nullptr) return std::nullopt;
    // A /StmF that is, say, a number yields the empty name, which is then looked up in /CF rather
    // than treated as Identity.
    if (const auto* name = value->as_name()) return std::string_view(name->text);
    return std::string_view();
}

CipherKind method_cipher(std::string_view method) {
    if (method == "Identity") return CipherKind::Identity;
    if (method == "AESV2") return CipherKind::AesV2;
    if (method == "AESV3") return CipherKind::AesV3;
    // Any other method name falls to RC4.
    return CipherKind::Rc4;
}

}  // namespace

std::string_view cipher_name(CipherKind cipher) {
    switch (cipher) {
        case CipherKind::Rc4: return "RC4";
        case CipherKind::AesV2: return "AES-128";
        case CipherKind::AesV3: return "AES-256";
        case CipherKind::Identity: return "Identity";
    }
    // Reached only for a value outside the four enumerators.
    return "RC4";
}

const Dict* crypt_filters(const Dict& encrypt) {
    const auto* cf = encrypt.get("CF");
    return cf != nullptr ? cf->as_dict() : nullptr;
}

CipherKind crypt_filter_cipher(const Dict* filters, std::int64_t v,
                               std::optional<std::string_view> filter_name) {
    // The version is checked first, so for versions up to 3 even a filter named Identity gives
    // RC4.
    if (v <= 3) return CipherKind::Rc4;
    // For example, version 4 with /StmF absent gives Identity without reading /CF at all.
    if (!filter_name || *filter_name == "Identity") return CipherKind::Identity;
    if (filters == nullptr) return CipherKind::Rc4;
    const auto* entry = filters->get(*filter_name);
    const Dict* filter = entry != nullptr ? entry->as_dict() : nullptr;
    if (filter == nullptr) return CipherKind::Rc4;
    const auto* cfm = filter->get("CFM");
    const auto* method = cfm != nullptr ? cfm->as_name() : nullptr;
    return method != nullptr ? method_cipher(method->text) : CipherKind::Rc4;
}

CipherKind detect_cipher(const Dict& encrypt, std::int64_t v) {
    return crypt_filter_cipher(crypt_filters(encrypt), v, filter_entry(encrypt, "StmF"));
}

CipherKind detect_string_cipher(const Dict& encrypt, std::int64_t v) {
    return crypt_filter_cipher(crypt_filters(encrypt), v, filter_entry(encrypt, "StrF"));
}

}  // namespace folivant::parser::crypt
