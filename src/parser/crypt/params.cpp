/*
 * Fills EncryptionParams from an encryption dictionary, giving every missing or wrongly typed
 * entry a default instead of failing, so key derivation and authentication always get a full set
 * of values.
 */
#include "parser/crypt/params.hpp"

namespace folivant::parser::crypt {

using cos::object::Dict;

namespace {

std::int64_t int_or(const Dict& d, std::string_view key, std::int64_t fallback) {
    const auto* value = d.get(key);
    // An absent key and a value that is not an integer both take the fallback.
    const auto i = value != nullptr ? value->as_int() : std::nullopt;
    return i.value_or(fallback);
}

std::string string_or_empty(const Dict& d, std::string_view key) {
    const auto* value = d.get(key);
    const auto* s = value != nullptr ? value->as_string() : nullptr;
    return s != nullptr ? s->bytes : std::string();
}

}  // namespace

EncryptionParams read_params(const Dict& encrypt) {
    EncryptionParams p;
    p.v = int_or(encrypt, "V", 0);
    p.r = int_or(encrypt, "R", 0);
    p.length = int_or(encrypt, "Length", 40);
    p.o = string_or_empty(encrypt, "O");
    p.u = string_or_empty(encrypt, "U");
    p.oe = string_or_empty(encrypt, "OE");
    p.ue = string_or_empty(encrypt, "UE");
    // A negative /P keeps its low 32 bits through the cast: -4 becomes 0xFFFFFFFC.
    p.p = static_cast<std::uint32_t>(int_or(encrypt, "P", 0));
    const auto* meta = encrypt.get("EncryptMetadata");
    // An absent /EncryptMetadata, or one that is not a boolean, counts as true.
    p.encrypt_metadata = meta != nullptr ? meta->as_bool().value_or(true) : true;
    return p;
}

}  // namespace folivant::parser::crypt
