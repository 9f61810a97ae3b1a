#pragma once

#include <string>
#include <string_view>

#include "cos/bytes.hpp"

namespace folivant::cos::string {

// A PDF string: raw bytes, no encoding implied. `hex` only picks the written
// form; strings read from files always carry it off.
struct PdfString {
    std::string bytes;
    bool hex = false;

    PdfString() = default;
    PdfString(std::string b, bool h = false) : bytes(std::move(b)), hex(h) {}

    // A string for human-readable text: ASCII stays as it is in the literal
    // form; anything else becomes UTF-16BE with a byte-order mark, written
    // in hexadecimal.
    static PdfString text(std::string_view utf8);

    bool operator==(const PdfString&) const = default;

    void write_to(Bytes& out) const;
};

}  // namespace folivant::cos::string
