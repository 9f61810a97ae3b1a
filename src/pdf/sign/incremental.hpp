#pragma once
// What every signing road needs of the file it appends to: the offset of
// its last cross-reference section and the reader's view of it, catalog
// first. The update itself is written by writer::Update.

#include <cstddef>
#include <optional>
#include <string_view>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/reader/reader.hpp"
#include "pdf/sign/sign_error.hpp"

namespace folivant::pdf::sign {

// The number after the last "startxref" of the file, white space skipped;
// none when there is no keyword, no digits or no value that fits.
std::optional<std::size_t> find_startxref(cos::ByteView data);

// The file an update is appended to: its reader, the catalog's reference
// and a copy of the catalog to change.
struct UpdateTarget {
    parser::reader::PdfReader reader;
    cos::object::Reference root;
    cos::object::Dict catalog;
};

// Opens the file with the empty password (Parse with the reader's message
// on failure). An encrypted file is refused with Structure `refusal`: the
// update would carry decrypted objects under a trailer without /Encrypt.
// Then Structure "no /Root" or "catalog not a dict".
SignResult<UpdateTarget> open_update_target(cos::ByteView pdf, std::string_view refusal);

}  // namespace folivant::pdf::sign
