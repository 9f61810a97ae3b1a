#pragma once
// The entries of an encryption dictionary that authentication reads. Each
// is taken as it stands: an indirect reference counts as a wrong type.

#include <cstdint>
#include <string>

#include "cos/object.hpp"

namespace folivant::parser::crypt {

struct EncryptionParams {
    std::int64_t v = 0;
    std::int64_t r = 0;
    std::int64_t length = 40;  // key length in bits
    std::string o;
    std::string u;
    std::string oe;
    std::string ue;
    std::uint32_t p = 0;  // low 32 bits of /P
    bool encrypt_metadata = true;
};

EncryptionParams read_params(const cos::object::Dict& encrypt);

}  // namespace folivant::parser::crypt
