#pragma once
// The text-search interpreter: runs a page's content with the full text
// state and the current transformation matrix, and lists every shown
// character with its box on the page. It paints nothing and ignores paths,
// colours, clipping, images and marked content.

#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>
#include <vector>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/reader/reader.hpp"
#include "parser/reader/stream_reads.hpp"
#include "pdf/extract/font_info.hpp"
#include "pdf/extract/operand.hpp"
#include "pdf/extract/page_work.hpp"
#include "pdf/find/font.hpp"
#include "pdf/find/matrix.hpp"

namespace folivant::pdf::find {

using Op = extract::Operand;

// One shown character and its axis-aligned box in page space.
struct Glyph {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    char32_t ch = 0;
};

// What q saves and Q restores.
struct FState {
    std::shared_ptr<const FFont> font;  // null: none usable, the run reads Windows-1252
    Matrix ctm;
    double font_size = 0;    // Tfs
    double char_spacing = 0; // Tc
    double word_spacing = 0; // Tw
    double horiz_scale = 1;  // Th, a factor
    double leading = 0;      // TL
    double rise = 0;         // Ts
};

// Shows one string with the state's font, appending a glyph per character
// and moving the text matrix past each code. Without a font nothing happens.
void show(const FState& state, Matrix& text_matrix, std::string_view bytes, std::vector<Glyph>& glyphs);

// A page that shows this many glyphs is refused: the rest of its text is
// not read (a ToUnicode map can turn one byte into many characters).
inline constexpr std::size_t max_page_glyphs = std::size_t{1} << 22;

// q nests this deep; further q and their Q change nothing.
inline constexpr std::size_t max_saved_states = std::size_t{1} << 12;

// Lists the glyphs of page after page of one document, building each font
// once.
class GlyphReader {
public:
    explicit GlyphReader(const parser::reader::PdfReader& reader)
        : reader_(reader), reads_(reader), to_unicode_(reads_) {}

    // The glyphs of a page's content (its resources inherited through the
    // page tree), appended in the order shown. Annotations are not read.
    // Fails when a stream it needs is refused for a limit
    // (parser/reader/stream_reads.hpp) or the page shows max_page_glyphs;
    // every later page then fails the same way.
    std::expected<void, parser::reader::Refusal> page_glyphs(const cos::object::Dict& page,
                                                             std::vector<Glyph>& glyphs);

    // Interprets content with these resources (null: none), starting from
    // ctm at a nesting depth (0 the page, one more for each form).
    void run_content(extract::PageWork& work, cos::ByteView content, const cos::object::Dict* resources,
                     const Matrix& ctm, std::uint32_t depth, std::vector<Glyph>& glyphs);

private:
    friend class GlyphRun;

    const parser::reader::PdfReader& reader_;
    parser::reader::StreamReads reads_;
    extract::FontCache<FFont> fonts_;
    extract::ToUnicodeMaps to_unicode_;
    // The font of text shown before any Tf, or after one naming no font
    // dictionary of the resources; made on first use.
    std::shared_ptr<const FFont> no_font_;
};

}  // namespace folivant::pdf::find
