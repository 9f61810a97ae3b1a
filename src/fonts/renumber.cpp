/*
 * Reorders the glyphs of a single-face sfnt font. reorder_glyphs parses the directory and inverts
 * old_at into new_id. It then rebuilds glyf and loca (or hands CFF to cff::renumber) and hmtx,
 * copies every other table, and patches head and hhea to match. reorder_glyf copies each glyph's
 * bytes in the new order, rewrites composite component ids through new_id, and writes long loca
 * offsets; reorder_hmtx writes one long metric per glyph. The rebuilt tables are pushed before the
 * copy loop so that loop can skip their tags, and sfnt::build then sorts and checksums the result.
 */
#include "fonts/renumber.hpp"

#include <algorithm>
#include <vector>

#include "fonts/cff.hpp"
#include "fonts/sfnt.hpp"
#include "fonts/tables.hpp"

namespace folivant::fonts::renumber {

namespace {

using sfnt::i16;
using sfnt::tag;
using sfnt::u16;
using sfnt::u32;

// Also returned for inputs this code rejects itself, such as an old_at that is not a permutation.
const std::string kMalformed = "malformed font";

// Component record flags of composite glyphs.
constexpr std::uint16_t kArgsAreWords = 0x0001;
constexpr std::uint16_t kHaveScale = 0x0008;
constexpr std::uint16_t kMoreComponents = 0x0020;
constexpr std::uint16_t kHaveXYScale = 0x0040;
constexpr std::uint16_t kHaveTwoByTwo = 0x0080;

// Rewrites the component glyph ids of one composite glyph in place.
bool renumber_components(cos::Bytes& glyph, std::span<const std::uint16_t> new_id) {
    std::size_t at = 10;  // past numberOfContours and the bounding box
    while (true) {
        // The flags and glyph id of each record must lie inside the glyph; a truncated record
        // fails.
        if (at + 4 > glyph.size()) return false;
        const std::uint16_t flags = u16(glyph, at);
        const std::uint16_t component = u16(glyph, at + 2);
        // A component id outside the font makes the glyph malformed.
        if (component >= new_id.size()) return false;
        sfnt::set_u16(glyph, at + 2, new_id[component]);
        // A record is flags, glyph id, two arguments of a byte or a word each, then an optional
        // scale of 2, 4 or 8 bytes. For example, flags 0x0029 (words, scale, more) at 10 move the
        // cursor to 10 + 4 + 4 + 2 = 20.
        at += 4 + ((flags & kArgsAreWords) ? 4 : 2);
        if (flags & kHaveScale) at += 2;
        else if (flags & kHaveXYScale) at += 4;
        else if (flags & kHaveTwoByTwo) at += 8;
        // Bytes after the last record are left untouched; the final check catches a last record
        // whose arguments or scale run past the end.
        if (!(flags & kMoreComponents)) return at <= glyph.size();
    }
}

// The rebuilt tables; loca always holds 32-bit offsets, which is why head's indexToLocFormat is
// set to 1 when copied.
struct Outlines {
    cos::Bytes glyf;
    cos::Bytes loca;  // long offsets
};

std::expected<Outlines, std::string> reorder_glyf(cos::ByteView glyf, cos::ByteView loca,
                                                  bool long_loca,
                                                  std::span<const std::uint16_t> old_at,
                                                  std::span<const std::uint16_t> new_id) {
    const std::size_t glyphs = old_at.size();
    const std::size_t entry = long_loca ? 4 : 2;
    // loca needs numGlyphs + 1 entries, since glyph g spans offset(g) to offset(g + 1).
    if (loca.size() < (glyphs + 1) * entry) return std::unexpected(kMalformed);
    const auto offset = [&](std::size_t g) -> std::size_t {
        // Short loca stores offsets halved, so an entry of 6 means byte 12.
        return long_loca ? u32(loca, g * 4) : std::size_t(u16(loca, g * 2)) * 2;
    };
    Outlines out;
    // The first loca entry is 0; each later one is the end of the glyph just written.
    sfnt::put_u32(out.loca, 0);
    for (std::uint16_t old : old_at) {
        const std::size_t start = offset(old), end = offset(old + 1u);
        if (start > end || end > glyf.size()) return std::unexpected(kMalformed);
        cos::Bytes glyph(glyf.begin() + start, glyf.begin() + end);
        // A negative numberOfContours marks a composite; glyphs shorter than 2 bytes, empty ones
        // included, are copied unchanged.
        if (glyph.size() >= 2 && i16(glyph, 0) < 0 && !renumber_components(glyph, new_id)) {
            return std::unexpected(kMalformed);
        }
        // Pads each glyph to four bytes (13 become 16), so every offset stays aligned.
        glyph.resize((glyph.size() + 3) & ~std::size_t(3), 0);
        cos::append(out.glyf, glyph);
        // Offsets must fit the 32-bit loca entries.
        if (out.glyf.size() > 0xFFFFFFFFu) return std::unexpected("overflow occurred");
        sfnt::put_u32(out.loca, static_cast<std::uint32_t>(out.glyf.size()));
    }
    return out;
}

// Every glyph gets a long metric, in the new order.
std::expected<cos::Bytes, std::string> reorder_hmtx(cos::ByteView hmtx, std::uint16_t long_metrics,
                                                    std::span<const std::uint16_t> old_at) {
    // At least one long metric is needed because glyphs past them reuse the last one's advance.
    if (long_metrics == 0 || hmtx.size() / 4 < long_metrics) return std::unexpected(kMalformed);
    // The number of left side bearings stored after the long metrics: with 20 bytes and 3 long
    // metrics, that is 10 - 6 = 4.
    const std::size_t bearings = hmtx.size() / 2 - std::size_t(long_metrics) * 2;
    cos::Bytes out;
    for (std::uint16_t old : old_at) {
        // Glyph 5 with 3 long metrics takes the advance of metric 2 and its bearing from byte 12 +
        // (5 - 3) * 2 = 16; a bearing beyond the stored ones is 0.
        const std::size_t metric = std::min<std::size_t>(old, long_metrics - 1u);
        std::int16_t lsb = 0;
        if (old < long_metrics) {
            lsb = i16(hmtx, std::size_t(old) * 4 + 2);
        } else if (std::size_t(old - long_metrics) < bearings) {
            lsb = i16(hmtx, std::size_t(long_metrics) * 4 + std::size_t(old - long_metrics) * 2);
        }
        sfnt::put_u16(out, u16(hmtx, metric * 4));
        sfnt::put_u16(out, static_cast<std::uint16_t>(lsb));
    }
    return out;
}

}  // namespace

std::expected<cos::Bytes, std::string> reorder_glyphs(cos::ByteView program,
                                                      std::span<const std::uint16_t> old_at) {
    const auto dir = sfnt::Directory::parse(program, 0);
    if (!dir) return std::unexpected(kMalformed);
    const auto head = tables::read_head(*dir);
    const auto hhea = tables::read_hhea(*dir);
    const auto glyph_count = tables::read_num_glyphs(*dir);
    // The permutation must have exactly numGlyphs entries.
    if (!head || !hhea || !glyph_count || *glyph_count != old_at.size()) {
        return std::unexpected(kMalformed);
    }
    // new_id inverts old_at; 0xFFFF marks an old id not yet given a new one, so duplicates and
    // out-of-range ids are caught.
    std::vector<std::uint16_t> new_id(old_at.size(), 0xFFFF);
    for (std::size_t j = 0; j < old_at.size(); ++j) {
        if (old_at[j] >= new_id.size() || new_id[old_at[j]] != 0xFFFF) {
            return std::unexpected(kMalformed);
        }
        new_id[old_at[j]] = static_cast<std::uint16_t>(j);
    }

    std::vector<sfnt::Table> tables;
    const auto glyf = dir->table(tag("glyf"));
    const auto loca = dir->table(tag("loca"));
    // With both glyf and loca, the TrueType outlines are rebuilt; otherwise a CFF table, if any,
    // is renumbered, and a font with neither has no outlines rewritten.
    if (glyf && loca) {
        auto outlines = reorder_glyf(*glyf, *loca, head->index_to_loc_format == 1, old_at, new_id);
        if (!outlines) return std::unexpected(outlines.error());
        tables.push_back({tag("glyf"), std::move(outlines->glyf)});
        tables.push_back({tag("loca"), std::move(outlines->loca)});
    } else if (const auto cff = dir->table(tag("CFF "))) {
        auto table = cff::renumber(*cff, old_at);
        if (!table) return std::unexpected(table.error());
        tables.push_back({tag("CFF "), std::move(*table)});
    }
    // hmtx is rebuilt whenever present, using hhea's numberOfHMetrics.
    if (const auto hmtx = dir->table(tag("hmtx"))) {
        auto table = reorder_hmtx(*hmtx, hhea->long_metrics, old_at);
        if (!table) return std::unexpected(table.error());
        tables.push_back({tag("hmtx"), std::move(*table)});
    }

    const bool rebuilt_glyf = glyf && loca;
    const bool rebuilt_hmtx = dir->has(tag("hmtx"));
    // Copies every table not rebuilt above; a tag listed twice is copied once, because its first
    // copy marks it seen.
    for (const sfnt::TableRecord& record : dir->records()) {
        const bool seen = std::any_of(tables.begin(), tables.end(),
                                      [&](const sfnt::Table& t) { return t.tag == record.tag; });
        if (seen) continue;
        const auto data = dir->table(record.tag);
        // A record pointing outside the file fails the whole reorder.
        if (!data) return std::unexpected(kMalformed);
        cos::Bytes copy(data->begin(), data->end());
        // head's field at 50 becomes 1 to match the 32-bit offsets reorder_glyf wrote.
        if (record.tag == tag("head") && rebuilt_glyf) sfnt::set_u16(copy, 50, 1);  // long loca
        if (record.tag == tag("hhea") && rebuilt_hmtx) {
            // hhea's field at 34, numberOfHMetrics, becomes the glyph count, since reorder_hmtx
            // wrote a long metric for every glyph.
            sfnt::set_u16(copy, 34, static_cast<std::uint16_t>(old_at.size()));
        }
        tables.push_back({record.tag, std::move(copy)});
    }
    return sfnt::build(dir->sfnt_version(), std::move(tables));
}

}  // namespace folivant::fonts::renumber
