#pragma once
// Which cipher an encryption dictionary selects for strings and streams.

#include <cstdint>
#include <optional>
#include <string_view>

#include "cos/object.hpp"

namespace folivant::parser::crypt {

enum class CipherKind : std::uint8_t {
    Rc4,       // RC4 with the per-object key
    AesV2,     // AES-128-CBC with the per-object key
    AesV3,     // AES-256-CBC with the file key itself
    Identity,  // data passes unchanged
};

// "RC4", "AES-128", "AES-256" or "Identity", as the file inspection shows it.
std::string_view cipher_name(CipherKind cipher);

// The cipher of the crypt filter with the given name, for an encryption
// dictionary of version `v`. Before version 4 there are no crypt filters and
// everything is RC4. From version 4 on, no name at all and the reserved name
// Identity mean Identity; any other name is looked up in /CF, whose /CFM
// decides (Identity, AESV2, AESV3; every other method, and a name that /CF
// does not define, is taken as RC4).
// `filters` is the /CF dictionary, when there is one.
CipherKind crypt_filter_cipher(const cos::object::Dict* filters, std::int64_t v,
                               std::optional<std::string_view> filter_name);

// The /CF dictionary of an encryption dictionary, when it is a direct one.
const cos::object::Dict* crypt_filters(const cos::object::Dict& encrypt);

// The cipher of streams: the filter named by /StmF. A /StmF that is present
// but not a name looks up the empty name.
CipherKind detect_cipher(const cos::object::Dict& encrypt, std::int64_t v);

// The cipher of strings: the filter named by /StrF, read like /StmF.
CipherKind detect_string_cipher(const cos::object::Dict& encrypt, std::int64_t v);

}  // namespace folivant::parser::crypt
