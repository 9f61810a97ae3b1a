#pragma once
// The widths the redaction rewriter measures glyphs with, read from the
// page's font resources as its content selects them (by Tf, or by a
// graphics state's /Font). They are read as search reads them
// (find/widths.hpp), exactly, and a composite font's codes are split and
// numbered by its CMap as search splits them (extract/font_cmap.hpp): a
// glyph measured wrongly would shift every glyph after it, off the
// rectangles meant to remove them.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "cos/object.hpp"
#include "pdf/extract/font_cmap.hpp"
#include "pdf/find/widths.hpp"
#include "pdf/redact/lookup.hpp"
#include "pdf/redact/redact_error.hpp"
#include "pdf/redact/stream_data.hpp"

namespace folivant::pdf::redact {

struct RFont {
    find::FontWidths widths;
    // A composite font's codes; null for a simple font (one byte a code).
    std::shared_ptr<const extract::CidCodes> cids;
    // Writes downwards (a composite font whose CMap has writing mode 1):
    // its glyphs are not measured.
    bool vertical = false;
    // A composite font whose CMap cannot be read: the refusal that names
    // it. Its glyphs are not measured.
    std::optional<RedactError> unreadable;

    // The width of a code: a composite font's by the CID its CMap gives it.
    double width(std::uint32_t code) const { return widths.width(cids != nullptr ? cids->cid(code) : code); }
};

// The fonts of a page's resources (null: none), each read on first use.
class PageFonts {
public:
    // Width-table entries the fonts one page uses may hold together, the
    // elements of their /W arrays and their CMaps' entries counted too: 64
    // composite fonts that each give every two-byte code a width, at most
    // 32 MiB. A page using more is refused rather than measured wrongly.
    static constexpr std::size_t max_entries = std::size_t{1} << 22;

    // `cmaps` reads the CMaps and keeps the predefined ones.
    PageFonts(const Objects& objects, const cos::object::Dict* resources, extract::FontCMaps& cmaps)
        : objects_(objects), resources_(resources), decoder_(objects), cmaps_(cmaps) {}

    // The font a resource name gives; null when it names no font
    // dictionary. Fails past max_entries.
    std::expected<const RFont*, RedactError> get(const std::string& name);
    // The font of a graphics state's /Font entry (its first element, as
    // stored), which `named` names in refusals.
    std::expected<const RFont*, RedactError> get(const cos::object::Object& entry, std::string_view named);

private:
    using CMapCodes = std::expected<std::shared_ptr<const extract::CidCodes>, std::string>;

    // A composite font's codes (extract::FontCMaps::codes).
    CMapCodes cmap_codes(const cos::object::Dict& font, const find::Resolve& resolve);

    const Objects& objects_;
    const cos::object::Dict* resources_;
    StreamDecoder decoder_;  // embedded CMaps
    extract::FontCMaps& cmaps_;
    std::map<const cos::object::Dict*, RFont> fonts_;
    // Embedded CMaps by the stream an /Encoding leads to: fonts sharing one
    // read it once, rather than each decoding it again.
    std::map<const cos::object::Object*, CMapCodes> embedded_;
    std::size_t entries_ = 0;
};

}  // namespace folivant::pdf::redact
