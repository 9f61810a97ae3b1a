#pragma once
// The text interpreter of search and extraction: runs a page's content
// with the full text state and the current transformation matrix, and
// lists every shown character with its box on the page, leaving out those
// that lie wholly outside the page's crop box. It paints nothing and
// ignores paths, colours, clipping, images and marked content.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/reader/reader.hpp"
#include "parser/reader/stream_reads.hpp"
#include "pdf/extract/font_info.hpp"
#include "pdf/extract/operand.hpp"
#include "pdf/extract/page_work.hpp"
#include "pdf/extract/value_widgets.hpp"
#include "pdf/find/font.hpp"
#include "pdf/find/matrix.hpp"
#include "pdf/find/saved_states.hpp"

namespace folivant::pdf::find {

using Op = extract::Operand;

// One shown character and its axis-aligned box in page space.
struct Glyph {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    char32_t ch = 0;
};

// Where one shown code lies: the glyph matrix, from the code's glyph space
// (its width along x, the baseline at y 0 from its horizontal origin, the
// size 1) to page space, the code's width, and how far the font reaches
// below and above the baseline (find/widths.hpp, Extent).
struct GlyphPlace {
    Matrix matrix;
    double width = 0;
    double descent = -0.2;
    double ascent = 0.8;

    // The box of a character of the code: the corners (0, descent),
    // (width, descent), (width, ascent), (0, ascent) mapped to the page,
    // their smallest and largest x and y (NaN ignored).
    Glyph box(char32_t ch) const;
};

// The line the codes of one string land on, for a sink that follows the
// flow of the text: the page point the string starts from (NaN where that
// is not known), the unit vector along which its glyphs advance, and its
// font size as the page shows it (the font's em across the line).
struct Baseline {
    double x = 0, y = 0;
    double dx = 1, dy = 0;
    double size = 0;
};

// The text of one code and where it lands on its string's baseline: how
// far along it from the string's start its glyph starts, and how far its
// own advance reaches, without character or word spacing (page units).
struct Landed {
    std::string_view text;
    double along = 0;
    double advance = 0;
};

// A sink that follows the flow takes at most this many codes at a time.
inline constexpr std::size_t max_landed = 64;

// Takes the characters a page shows, in the order shown.
class GlyphSink {
public:
    virtual ~GlyphSink() = default;
    virtual void take(char32_t ch, const GlyphPlace& place) = 0;
    // True once the sink wants nothing more: the reading stops.
    virtual bool full() const { return false; }

    // A sink that follows the flow of the text (extraction) takes each
    // code's text whole with where it lands, reads text whose place is
    // lost (after a Q returned to a state let go) rather than refuse it,
    // and hears of annotations' appearances, whose text is not placed on
    // the page. The others hear none of it.
    virtual bool follows_flow() const { return false; }
    // Codes of one string, in order, each with text, and the baseline
    // they land on; at most max_landed at a time.
    virtual void take_landed(const Baseline& /*line*/, std::span<const Landed> /*codes*/) {}
    // An annotation's appearance (or a field's value) about to be read:
    // its text stands apart from what came before.
    virtual void appearance() {}
};

// The crop box of a page (x0 y0 x1 y1, within its media box) in default
// user space, the space glyphs are placed in.
using PageBox = std::array<double, 4>;

// The page's crop box; none for a page without a usable media box (one
// with area), whose text is then all read.
std::optional<PageBox> page_box(const parser::reader::PdfReader& reader, const cos::object::Dict& page);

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
    bool lost = false;       // restored from a level let go: placing is unknown
};

// A page that shows this many characters is refused: the rest of its text
// is not read (a ToUnicode map can turn one byte into many characters).
// As many as the text extraction gives of a page (extract::max_page_text
// bytes), so that search reads every page extraction reads.
inline constexpr std::size_t max_page_glyphs = std::size_t{1} << 26;
// The pages one reader reads show at most this many characters together;
// the page that would pass it is refused (pages sharing one amplifying
// content must not keep a search busy without end).
inline constexpr std::size_t max_call_glyphs = std::size_t{1} << 30;

// Why content showing text or drawing a form from a lost state
// (find/saved_states.hpp) is refused.
std::string state_let_go();

// The characters of one page on their way to a sink, counted against the
// page's and the call's limits.
class ShownChars {
public:
    ShownChars(GlyphSink& sink, std::size_t limit) : sink_(sink), limit_(limit) {}

    void take(char32_t ch, const GlyphPlace& place) {
        ++count_;
        sink_.take(ch, place);
    }
    // Codes of one string, each text whole, to a sink that follows the
    // flow (each code counted).
    void take_landed(const Baseline& line, std::span<const Landed> codes) {
        count_ += codes.size();
        sink_.take_landed(line, codes);
    }
    GlyphSink& sink() const { return sink_; }
    // The limit is not reached yet.
    bool room() const { return count_ < limit_; }
    // The limit is reached, or the sink wants no more.
    bool full() const { return !room() || sink_.full(); }
    std::size_t count() const { return count_; }

    // The text of one code, character by character.
    void take_chars(std::string_view text, const GlyphPlace& place);

private:
    GlyphSink& sink_;
    std::size_t limit_;
    std::size_t count_ = 0;
};

// Reads the characters of page after page of one document, building each
// font once.
class GlyphReader {
public:
    explicit GlyphReader(const parser::reader::PdfReader& reader)
        : reader_(reader), reads_(reader), to_unicode_(reads_), values_(reader) {}

    // Hands the characters of a page's content (its resources inherited
    // through the page tree) to the sink in the order shown, then those of
    // the form fields without an appearance that show their values
    // (extract/value_widgets.hpp). No other annotation is read. Fails when
    // a stream it needs is refused for a limit
    // (parser/reader/stream_reads.hpp, OperandStack::max_held), a stream
    // places text or a form from a lost state (find/saved_states.hpp), or
    // the page shows max_page_glyphs, or the pages max_call_glyphs
    // together; every later page then fails the same way. A sink that is
    // full stops the page without a failure.
    std::expected<void, parser::reader::Refusal> page_glyphs(const cos::object::Dict& page, GlyphSink& sink);

    // The same, each character with its box appended to `glyphs`.
    std::expected<void, parser::reader::Refusal> page_glyphs(const cos::object::Dict& page,
                                                             std::vector<Glyph>& glyphs);

    // Hands the text of a page to a sink that follows the flow: its
    // content's, then that of its annotations' normal appearances (or, for
    // a form field without one, what its value draws), which are not
    // placed (their text is all read). Fails when a stream it needs
    // is refused for a limit; every later page then fails the same way. No
    // limit of characters holds: the sink bounds what it takes by full().
    std::expected<void, parser::reader::Refusal> page_flow(const cos::object::Dict& page, GlyphSink& sink);

    // Interprets content (the data of the stream `role` names) with these
    // resources (null: none), starting from ctm at a nesting depth (0 the
    // page, one more for each form); glyphs wholly outside `page` (null:
    // none) are left out.
    void run_content(extract::PageWork& work, cos::ByteView content, const parser::reader::StreamRole& role,
                     const cos::object::Dict* resources, const Matrix& ctm, std::uint32_t depth, ShownChars& shown,
                     const PageBox* page);

    // The reads of the call, for refusals a reader adds.
    parser::reader::StreamReads& reads() { return reads_; }

private:
    friend class GlyphRun;
    void annotations(extract::PageWork& work, const cos::object::Dict& page, ShownChars& shown);

    const parser::reader::PdfReader& reader_;
    parser::reader::StreamReads reads_;
    extract::FontCache<FFont> fonts_;
    extract::ToUnicodeMaps to_unicode_;
    extract::KeptStreams kept_;
    extract::ValueWidgets values_;
    // The font of text shown before any Tf, or after one naming no font
    // dictionary of the resources; made on first use.
    std::shared_ptr<const FFont> no_font_;
    std::size_t shown_ = 0;  // characters of the pages read so far
    SavedStates<FState> saved_;  // of the runs under way
};

}  // namespace folivant::pdf::find
