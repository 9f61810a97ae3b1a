#pragma once
// Text strings of the information dictionary read back as UTF-8, whichever
// way a writer stored them.

#include <string>
#include <string_view>

namespace folivant::pdf::edit {

// UTF-16BE after a byte-order mark, UTF-8 (with or without its mark), or
// else PDFDocEncoding; bytes that stand for nothing become U+FFFD.
std::string decode_text_string(std::string_view bytes);

}  // namespace folivant::pdf::edit
