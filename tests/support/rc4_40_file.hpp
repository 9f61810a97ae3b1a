#pragma once
// A 40-bit RC4 file at revision 3, made by Python (hashlib and an RC4 of
// its own) rather than by the library, its /O made either way writers
// make it: as PDFBox and qpdf do, with the owner key's 50 further MD5
// rounds hashing the first five bytes of the digest like the file key's
// own rounds, or with those rounds hashing all 16 bytes.

#include <cstdint>
#include <filesystem>
#include <string>

namespace fvtest {

// Writes the file to `out`: one page with strings of every shape, a plain
// and a compressed content stream, XMP metadata and an information
// dictionary, encrypted for `user` and `owner` with the permission bits
// `permissions` (/P). Returns the file key in hexadecimal (lower case),
// empty on failure.
std::string write_rc4_40_revision3(const std::filesystem::path& out, const std::string& user,
                                   const std::string& owner, std::int32_t permissions,
                                   bool owner_rounds_over_key_bytes = true);

}  // namespace fvtest
