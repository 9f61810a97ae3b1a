#pragma once
// Text search: every occurrence of a needle among the characters a page
// shows, with the box the matched characters cover.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "cos/object.hpp"
#include "parser/reader/reader.hpp"
#include "pdf/find/case_fold.hpp"
#include "pdf/find/glyphs.hpp"

namespace folivant::pdf::find {

struct TextHit {
    std::string text;  // the matched characters as shown
    std::size_t page = 0;
    double x = 0, y = 0;           // lower-left corner of the union of the glyph boxes
    double width = 0, height = 0;  // never negative
};

// Finds a needle in characters taken one at a time: the leftmost
// occurrence first, the scan resuming behind each (occurrences do not
// overlap). Knuth-Morris-Pratt: linear time, whatever the characters.
class NeedleScan {
public:
    explicit NeedleScan(std::u32string needle);

    // Takes the next character; true when it ends an occurrence. With
    // `may_end` false an occurrence ending here is passed by: the scan
    // goes on as if the needle had not matched there.
    bool next(char32_t c, bool may_end = true);
    // Starts afresh, as at the start of a text.
    void restart() { matched_ = 0; }
    std::size_t size() const { return needle_.size(); }

private:
    std::u32string needle_;
    std::vector<std::size_t> border_;  // per prefix length - 1: its longest proper border
    std::size_t matched_ = 0;
};

// The starts of the non-overlapping occurrences of needle in haystack,
// leftmost first (a match resumes the scan behind it). Linear time.
std::vector<std::size_t> occurrences(std::u32string_view haystack, std::u32string_view needle);

// One search reports at most this many hits; the page of one more is
// refused (a one-character needle on many pages sharing one amplifying
// content must not exhaust memory).
inline constexpr std::size_t max_hits = std::size_t{1} << 22;

// Searches page after page of one document. The characters of a page are
// matched as they are shown: only the last needle's length of them is
// kept, so that memory does not grow with the page's text. Ignoring case,
// the page's characters and the needle are folded alike (CaseFolder),
// and an occurrence must begin and end with whole characters as shown, so
// that its text is what the page shows and it covers their boxes.
class TextFinder {
public:
    TextFinder(const parser::reader::PdfReader& reader, std::string_view needle, bool case_sensitive);

    // Appends the hits on one page; an empty needle finds nothing. Fails as
    // GlyphReader::page_glyphs does, and when the list would pass max_hits
    // (the page's hits found so far may then have been appended).
    std::expected<void, parser::reader::Refusal> find_on_page(const cos::object::Dict& page, std::size_t index,
                                                              std::vector<TextHit>& hits);

private:
    class PageScan;
    // A character taken, and where it is shown.
    struct Shown {
        char32_t ch = 0;
        GlyphPlace place;
    };
    // A character matched: one of the folding of the shown character
    // `shown` (counted from the page's first), maybe its first.
    struct Matched {
        std::uint64_t shown = 0;
        bool first = false;
    };

    GlyphReader glyphs_;
    bool case_sensitive_;
    CaseFolder fold_;
    NeedleScan scan_;
    // The last needle's length of characters taken and matched, in rings:
    // an occurrence covers no more shown characters than it matches.
    std::vector<Shown> shown_;
    std::vector<Matched> matched_;
};

// One page on its own.
std::expected<void, parser::reader::Refusal> find_on_page(const parser::reader::PdfReader& reader,
                                                          const cos::object::Dict& page, std::size_t index,
                                                          std::string_view needle, bool case_sensitive,
                                                          std::vector<TextHit>& hits);

}  // namespace folivant::pdf::find
