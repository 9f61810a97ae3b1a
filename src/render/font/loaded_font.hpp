#pragma once
// A PDF font made ready for painting: the program that supplies outlines,
// the way from a shown code to a glyph, and each code's width. Composite
// fonts take codes as their CMap splits them and numbers them with CIDs,
// Type3 fonts draw content procedures, every other font is a simple font
// of one-byte codes. Built once per font and page render, then shared and
// never changed (but for its cache of outlines).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/reader/reader.hpp"
#include "parser/reader/stream_reads.hpp"
#include "pdf/extract/font_cmap.hpp"
#include "pdf/find/widths.hpp"
#include "render/canvas/matrix.hpp"
#include "render/canvas/path.hpp"
#include "render/font/program.hpp"

namespace folivant::render::font {

// Codes of composite fonts are two bytes: every CID has a slot.
inline constexpr std::size_t cid_count = 65536;

struct Type3 {
    const cos::object::Dict* resources = nullptr;  // the reader's; none: the showing content's
    // The CharProcs entry (the reader's, as stored) of each code's glyph;
    // its procedure is read when the glyph is first drawn.
    std::array<const cos::object::Object*, 256> char_procs{};
    std::array<float, 256> widths{};  // in text space per unit of font size
    canvas::Matrix font_matrix{0.001f, 0, 0, 0.001f, 0, 0};
    // FontBBox (llx, lly, urx, ury, ordered) when it holds an area: the box
    // of a glyph whose d1 gives none.
    std::optional<std::array<float, 4>> font_box;
};

class LoadedFont {
public:
    // None for a composite font without a descendant font, a Type3 font
    // without CharProcs, or when FreeType cannot open even the stored font.
    // Its streams (program, CIDToGIDMap, CMap) are read through `reads`, its
    // CMap through `cmaps`.
    static std::optional<LoadedFont> load(parser::reader::StreamReads& reads, pdf::extract::FontCMaps& cmaps,
                                          const std::shared_ptr<FT_LibraryRec_>& library, const cos::object::Dict& font);

    std::shared_ptr<const Program> program;  // none for Type3 fonts
    std::optional<std::vector<std::uint16_t>> cid_to_gid;
    std::optional<Type3> type3;
    // Composite fonts: how codes split and which CID each is, by the
    // font's CMap (Identity-H when it cannot be read); null for other fonts.
    std::shared_ptr<const pdf::extract::CidCodes> cids;
    // Composite fonts: the width of each CID up to the highest one W gives
    // (at most cid_count), read as search reads it (pdf/find/widths.hpp);
    // CIDs W leaves out take default_width.
    std::vector<float> cid_widths;
    // Composite fonts whose CMap writes downwards: how their glyphs stand
    // in the column and advance down it, read as search reads it.
    std::optional<pdf::find::VerticalMetrics> column;
    std::optional<std::array<std::uint16_t, 256>> code_to_gid;
    std::optional<std::array<float, 256>> code_widths;
    float units_per_em = 1000;
    float default_width = 0.5f;

    // The glyph's outline in font units, read once and shared; none when
    // the glyph has no outline.
    std::shared_ptr<const canvas::Path> outline(std::uint16_t glyph) const;

private:
    mutable std::unordered_map<std::uint16_t, std::shared_ptr<const canvas::Path>> outlines_;
};

}  // namespace folivant::render::font
