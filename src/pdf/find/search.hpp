#pragma once
// Text search: every occurrence of a needle among the characters a page
// shows, with the box the matched characters cover.

#include <cstddef>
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

// The starts of the non-overlapping occurrences of needle in haystack,
// leftmost first (a match resumes the scan behind it). Linear time.
std::vector<std::size_t> occurrences(std::u32string_view haystack, std::u32string_view needle);

// One search reports at most this many hits; the page of one more is
// refused (a one-character needle on many pages sharing one amplifying
// content must not exhaust memory).
inline constexpr std::size_t max_hits = std::size_t{1} << 22;

// Searches page after page of one document.
class TextFinder {
public:
    TextFinder(const parser::reader::PdfReader& reader, std::string_view needle, bool case_sensitive);

    // Appends the hits on one page; an empty needle finds nothing. Fails as
    // GlyphReader::page_glyphs does, and when the list would pass max_hits.
    std::expected<void, parser::reader::Refusal> find_on_page(const cos::object::Dict& page, std::size_t index,
                                                              std::vector<TextHit>& hits);

private:
    GlyphReader glyphs_;
    std::u32string needle_;
    bool case_sensitive_;
    CharLowerer lower_;
};

// One page on its own.
std::expected<void, parser::reader::Refusal> find_on_page(const parser::reader::PdfReader& reader,
                                                          const cos::object::Dict& page, std::size_t index,
                                                          std::string_view needle, bool case_sensitive,
                                                          std::vector<TextHit>& hits);

}  // namespace folivant::pdf::find
