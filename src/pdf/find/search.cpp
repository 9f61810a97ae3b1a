#include "pdf/find/search.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "cos/utf8.hpp"

namespace folivant::pdf::find {

namespace {

// A running extreme that ignores NaN.
void lower_to(double& bound, double v) {
    if (!std::isnan(v)) bound = std::min(bound, v);
}
void raise_to(double& bound, double v) {
    if (!std::isnan(v)) bound = std::max(bound, v);
}

// A size that is not greater than 0 (or NaN) is 0.
double size_or_zero(double v) { return v > 0 ? v : 0.0; }

}  // namespace

std::vector<std::size_t> occurrences(std::u32string_view haystack, std::u32string_view needle) {
    std::vector<std::size_t> starts;
    const std::size_t n = needle.size();
    if (n == 0 || n > haystack.size()) return starts;
    // Knuth-Morris-Pratt: the same leftmost, non-overlapping matches as a
    // window compared at each position, without its quadratic worst case.
    std::vector<std::size_t> border(n, 0);
    for (std::size_t i = 1, k = 0; i < n; ++i) {
        while (k > 0 && needle[i] != needle[k]) k = border[k - 1];
        if (needle[i] == needle[k]) ++k;
        border[i] = k;
    }
    std::size_t matched = 0;
    for (std::size_t i = 0; i < haystack.size(); ++i) {
        while (matched > 0 && haystack[i] != needle[matched]) matched = border[matched - 1];
        if (haystack[i] == needle[matched]) ++matched;
        if (matched == n) {
            starts.push_back(i + 1 - n);
            matched = 0;
        }
    }
    return starts;
}

TextFinder::TextFinder(const parser::reader::PdfReader& reader, std::string_view needle, bool case_sensitive)
    : glyphs_(reader), needle_(case_sensitive ? decode_utf8(needle) : lower_text(needle)),
      case_sensitive_(case_sensitive) {}

std::expected<void, parser::reader::Refusal> TextFinder::find_on_page(const cos::object::Dict& page,
                                                                      std::size_t index, std::vector<TextHit>& hits) {
    if (needle_.empty()) return {};
    std::vector<Glyph> glyphs;
    if (auto read = glyphs_.page_glyphs(page, glyphs); !read) return read;
    std::u32string haystack;
    haystack.reserve(glyphs.size());
    for (const Glyph& g : glyphs) haystack.push_back(case_sensitive_ ? g.ch : lower_(g.ch));

    constexpr double inf = std::numeric_limits<double>::infinity();
    for (const std::size_t start : occurrences(haystack, needle_)) {
        if (hits.size() >= max_hits) {
            return std::unexpected(parser::reader::Refusal{
                "", {}, "its matches pass the " + std::to_string(max_hits) + " one search may report", {}});
        }
        TextHit hit;
        hit.page = index;
        double x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
        for (std::size_t i = start; i < start + needle_.size(); ++i) {
            const Glyph& g = glyphs[i];
            cos::utf8::append_utf8(hit.text, g.ch);
            lower_to(x0, g.x0);
            lower_to(y0, g.y0);
            raise_to(x1, g.x1);
            raise_to(y1, g.y1);
        }
        if (x0 == inf || y0 == inf) continue;  // no glyph with a box
        hit.x = x0;
        hit.y = y0;
        hit.width = size_or_zero(x1 - x0);
        hit.height = size_or_zero(y1 - y0);
        hits.push_back(std::move(hit));
    }
    return {};
}

std::expected<void, parser::reader::Refusal> find_on_page(const parser::reader::PdfReader& reader,
                                                          const cos::object::Dict& page, std::size_t index,
                                                          std::string_view needle, bool case_sensitive,
                                                          std::vector<TextHit>& hits) {
    return TextFinder(reader, needle, case_sensitive).find_on_page(page, index, hits);
}

}  // namespace folivant::pdf::find
