/*
 * Turns font programs and /CIDSet data into bit vectors indexed by CID, so the two can be compared
 * and a /CIDSet rebuilt. listed_cids and cidset_data decode and encode the /CIDSet form, eight
 * CIDs a byte, most significant bit first. same_cids skips CID 0.
 */
#include "pdf/edit/font_cids.hpp"

#include <algorithm>

#include "fonts/cff.hpp"
#include "fonts/sfnt.hpp"

namespace folivant::pdf::edit {

namespace {

// Two-byte CIDs: a map longer than this lists no further CID.
constexpr std::size_t cid_limit = 0x10000;

std::optional<std::size_t> glyph_count(const fonts::sfnt::Directory& directory) {
    const auto maxp = directory.table(fonts::sfnt::tag("maxp"));
    // The glyph count is the two-byte value at offset 4 of maxp, so the table needs at least 6
    // bytes.
    if (!maxp || maxp->size() < 6) return std::nullopt;
    return fonts::sfnt::u16(*maxp, 4);
}

}  // namespace

std::optional<CidBits> truetype_cids(cos::ByteView program, std::optional<cos::ByteView> cid_to_gid) {
    const auto directory = fonts::sfnt::Directory::parse(program, 0);
    if (!directory) return std::nullopt;
    const auto glyphs = glyph_count(*directory);
    if (!glyphs || *glyphs == 0) return std::nullopt;
    // Identity map: 300 glyphs give CIDs 0 to 299.
    if (!cid_to_gid) return CidBits(*glyphs, true);
    // One two-byte entry per CID, so a 10-byte map covers CIDs 0 to 4. A CID is held when its
    // glyph index is below the glyph count.
    CidBits cids(std::min(cid_to_gid->size() / 2, cid_limit));
    for (std::size_t cid = 0; cid < cids.size(); ++cid) cids[cid] = fonts::sfnt::u16(*cid_to_gid, 2 * cid) < *glyphs;
    return cids;
}

std::optional<CidBits> cff_cids(cos::ByteView program) {
    cos::ByteView table = program;
    // A program that parses as sfnt must carry a CFF table; otherwise the bytes are read as a bare
    // CFF.
    if (const auto directory = fonts::sfnt::Directory::parse(program, 0)) {
        const auto cff = directory->table(fonts::sfnt::tag("CFF "));
        if (!cff) return std::nullopt;
        table = *cff;
    }
    const auto by_glyph = fonts::cff::glyph_cids(table);
    if (!by_glyph) return std::nullopt;
    CidBits cids;
    for (const std::uint16_t cid : *by_glyph) {
        // Grows to fit each CID as it comes, so the size ends one past the largest.
        if (cid >= cids.size()) cids.resize(std::size_t{cid} + 1);
        cids[cid] = true;
    }
    return cids;
}

CidBits listed_cids(cos::ByteView cidset) {
    CidBits cids(std::min(cidset.size() * 8, cid_limit));
    // A byte 0xA0 lists CIDs 0 and 2.
    for (std::size_t cid = 0; cid < cids.size(); ++cid) cids[cid] = (cidset[cid / 8] & (0x80 >> (cid % 8))) != 0;
    return cids;
}

bool same_cids(const CidBits& a, const CidBits& b) {
    const std::size_t size = std::max(a.size(), b.size());
    // Starts at 1, so the sets may differ at CID 0.
    for (std::size_t cid = 1; cid < size; ++cid) {
        const bool in_a = cid < a.size() && a[cid];
        const bool in_b = cid < b.size() && b[cid];
        if (in_a != in_b) return false;
    }
    return true;
}

cos::Bytes cidset_data(const CidBits& cids) {
    std::size_t highest = 0;
    for (std::size_t cid = 0; cid < cids.size(); ++cid) {
        if (cids[cid]) highest = cid;
    }
    // Only as long as the highest set CID needs. CIDs {3, 9} give two bytes, 0x90 and 0x40; an
    // empty set gives the single byte 0x80.
    cos::Bytes bits(highest / 8 + 1, 0);
    bits[0] = 0x80;
    for (std::size_t cid = 0; cid <= highest && cid < cids.size(); ++cid) {
        if (cids[cid]) bits[cid / 8] |= static_cast<std::uint8_t>(0x80 >> (cid % 8));
    }
    return bits;
}

}  // namespace folivant::pdf::edit
