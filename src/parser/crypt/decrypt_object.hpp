#pragma once
// Decrypting everything encrypted inside one object of the file body.

#include <cstdint>

#include "cos/object.hpp"
#include "parser/crypt/decryptor.hpp"

namespace folivant::parser::crypt {

// Decrypts in place every string (which then reads as a literal) and every
// stream's data inside `object`, loaded as object `num` with generation
// `gen`, walking arrays, dictionaries and stream dictionaries without
// recursion. Left exactly as stored:
// - the /Contents value of every dictionary that has a /ByteRange entry, at
//   any depth (a signature value covers the file as written);
// - a cross-reference stream (/Type /XRef), dictionary and data, which is
//   never encrypted;
// - the data of a /Type /Metadata stream when the decryptor says metadata
//   is not encrypted;
// - the data of a stream whose first filter is /Crypt with the Identity
//   crypt filter (its /DecodeParms /Name, Identity when absent); another
//   name selects that crypt filter's cipher instead of /StmF's.
// The encryption dictionary itself is never encrypted: the caller must not
// pass it here.
void decrypt_object(cos::object::Object& object, std::uint32_t num, std::uint16_t gen,
                    const Decryptor& decryptor);

}  // namespace folivant::parser::crypt
