#pragma once
// The widths the redaction rewriter measures glyphs with, read from the
// page's font resources.

#include <cstdint>
#include <map>
#include <string>

#include "cos/object.hpp"
#include "pdf/redact/lookup.hpp"

namespace folivant::pdf::redact {

struct RFont {
    std::map<std::uint32_t, double> widths;  // per unit of font size
    double default_width = 0.5;
    bool is_type0 = false;

    double width(std::uint32_t code) const {
        const auto it = widths.find(code);
        return it != widths.end() ? it->second : default_width;
    }
};

using FontMap = std::map<std::string, RFont>;

// The fonts of a page's resources (null: none), by resource name.
FontMap read_fonts(const Objects& objects, const cos::object::Dict* resources);

}  // namespace folivant::pdf::redact
