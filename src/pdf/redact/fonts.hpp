#pragma once
// The widths the redaction rewriter measures glyphs with, read from the
// page's font resources as its content selects them. They are read as
// search reads them (find/widths.hpp), exactly: a glyph measured wrongly
// would shift every glyph after it, off the rectangles meant to remove
// them.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include "cos/object.hpp"
#include "pdf/redact/lookup.hpp"
#include "pdf/redact/redact_error.hpp"
#include "pdf/redact/stream_data.hpp"

namespace folivant::pdf::redact {

struct RFont {
    std::vector<double> widths;  // by code, per unit of font size; NaN: none
    double default_width = 0.5;
    bool is_type0 = false;
    // Writes downwards (a composite font whose CMap has writing mode 1):
    // its glyphs are not measured.
    bool vertical = false;

    double width(std::uint32_t code) const;
};

// The fonts of a page's resources (null: none), by resource name, each read
// on first use.
class PageFonts {
public:
    // Width-table entries the fonts one page uses may hold together, the
    // elements of their /W arrays counted too: 64 composite fonts that each
    // give every two-byte code a width, at most 32 MiB. A page using more is
    // refused rather than measured wrongly.
    static constexpr std::size_t max_entries = std::size_t{1} << 22;

    PageFonts(const Objects& objects, const cos::object::Dict* resources)
        : objects_(objects), resources_(resources), decoder_(objects) {}

    // The font a resource name gives; null when it names no font
    // dictionary. Fails past max_entries.
    std::expected<const RFont*, RedactError> get(const std::string& name);

private:
    const Objects& objects_;
    const cos::object::Dict* resources_;
    StreamDecoder decoder_;  // embedded CMaps, read for their writing mode
    std::map<std::string, RFont, std::less<>> fonts_;
    std::size_t entries_ = 0;
};

}  // namespace folivant::pdf::redact
