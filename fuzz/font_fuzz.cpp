// Font loading, shaping and subsetting on arbitrary bytes. The first bytes
// pick the glyphs to subset; a subset that loads must load again, and its
// CFF table (if any) must survive being made CID-keyed or fail cleanly.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fonts/cff.hpp"
#include "fonts/font.hpp"
#include "fonts/sfnt.hpp"
#include "fonts/shape.hpp"

using folivant::fonts::font::Font;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint16_t pick_a = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    const std::uint16_t pick_b = static_cast<std::uint16_t>(data[2] << 8 | data[3]);
    auto font = Font::from_bytes(folivant::cos::Bytes(data + 4, data + size));
    if (!font) return 0;

    const auto glyphs = folivant::fonts::shape::shape(*font, "Office \xC3\xA9 AVA \xF0\x9F\x98\x80", false);
    std::vector<std::uint16_t> wanted{pick_a, pick_b, 3, 1};
    for (const auto& g : glyphs) {
        wanted.push_back(g.glyph_id);
        (void)font->advance(g.glyph_id);
    }
    (void)font->advance(pick_a);

    const auto subset = font->subset(wanted);
    if (!subset) return 0;
    const auto again = Font::from_bytes(subset->data);
    if (!again || again->num_glyphs < subset->glyph_count) std::abort();
    for (const auto& [new_id, old_id] : subset->new_to_old) {
        if (subset->old_to_new.at(old_id) != new_id) std::abort();
    }
    const auto dir = folivant::fonts::sfnt::Directory::parse(subset->data, 0);
    const auto cff = dir ? dir->table(folivant::fonts::sfnt::tag("CFF ")) : std::nullopt;
    if (cff) (void)folivant::fonts::cff::to_cid_keyed(*cff);
    return 0;
}
