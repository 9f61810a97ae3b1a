/*
 * Appends a name with backslash and line-break characters escaped, so every name stays on one line
 * and backslashes stay unambiguous.
 */
#include "ffi/line_escape.hpp"

namespace folivant::pdf_ffi {

void append_line_escaped(std::string& out, std::string_view name) {
    for (const char c : name) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
}

}  // namespace folivant::pdf_ffi
