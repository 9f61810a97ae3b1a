/*
 * Renders a FontError either as a display message or as a debug form, each naming the kind and
 * carrying the detail.
 */
#include "fonts/font_error.hpp"

namespace folivant::fonts::font {

std::string FontError::message() const {
    switch (kind) {
        case Kind::Parse: return "font parse error: " + detail;
        case Kind::Subset: return "font subset error: " + detail;
        case Kind::Io: return "font io error: " + detail;
    }
    return {};
}

std::string FontError::debug() const {
    // Any kind other than Parse or Subset prints as Io.
    const char* name = kind == Kind::Parse ? "Parse" : kind == Kind::Subset ? "Subset" : "Io";
    return std::string(name) + "(\"" + detail + "\")";
}

}  // namespace folivant::fonts::font
