#include "pdf/find/search.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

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

NeedleScan::NeedleScan(std::u32string needle) : needle_(std::move(needle)), border_(needle_.size(), 0) {
    for (std::size_t i = 1, k = 0; i < needle_.size(); ++i) {
        while (k > 0 && needle_[i] != needle_[k]) k = border_[k - 1];
        if (needle_[i] == needle_[k]) ++k;
        border_[i] = k;
    }
}

bool NeedleScan::next(char32_t c, bool may_end) {
    if (needle_.empty()) return false;
    while (matched_ > 0 && c != needle_[matched_]) matched_ = border_[matched_ - 1];
    if (c == needle_[matched_]) ++matched_;
    if (matched_ < needle_.size()) return false;
    // Passed by, the longest border of the needle may still begin another.
    matched_ = may_end ? 0 : border_[matched_ - 1];
    return may_end;
}

std::vector<std::size_t> occurrences(std::u32string_view haystack, std::u32string_view needle) {
    std::vector<std::size_t> starts;
    NeedleScan scan{std::u32string(needle)};
    for (std::size_t i = 0; i < haystack.size(); ++i) {
        if (scan.next(haystack[i])) starts.push_back(i + 1 - needle.size());
    }
    return starts;
}

// The scan of one page: each character shown goes through the needle
// scan (folded, when case is ignored), and the last needle's length of
// them are kept with their places, for the text and the box of a hit.
class TextFinder::PageScan final : public GlyphSink {
public:
    PageScan(TextFinder& finder, std::size_t page, std::vector<TextHit>& hits)
        : finder_(finder), page_(page), hits_(hits), shown_(finder.shown_), matched_(finder.matched_) {
        finder_.scan_.restart();
    }

    void take(char32_t ch, const GlyphPlace& place) override {
        shown_[taken_ % shown_.size()] = {ch, place};
        const std::uint64_t index = taken_++;
        if (finder_.case_sensitive_) {
            match(ch, index, true, true);
            return;
        }
        const Folded folded = finder_.fold_(ch);
        for (std::size_t i = 0; i < folded.size; ++i) match(folded.chars[i], index, i == 0, i + 1 == folded.size);
    }

    bool full() const override { return overflow_; }
    // A hit was found past max_hits.
    bool overflow() const { return overflow_; }

private:
    // One character of the folding of shown character `index`: an
    // occurrence may end with it only where that folding ends and the
    // occurrence's first character begins one.
    void match(char32_t c, std::uint64_t index, bool first, bool last) {
        const std::size_t n = matched_.size();
        matched_[matched_taken_ % n] = {index, first};
        ++matched_taken_;
        const bool whole = last && matched_taken_ >= n && matched_[(matched_taken_ - n) % n].first;
        if (finder_.scan_.next(c, whole)) hit(matched_[(matched_taken_ - n) % n].shown);
    }

    // The shown characters from `from` to the last taken are an
    // occurrence.
    void hit(std::uint64_t from) {
        if (hits_.size() >= max_hits) {
            overflow_ = true;
            return;
        }
        constexpr double inf = std::numeric_limits<double>::infinity();
        TextHit hit;
        hit.page = page_;
        double x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
        for (std::uint64_t i = from; i < taken_; ++i) {
            const Shown& shown = shown_[i % shown_.size()];
            const Glyph g = shown.place.box(shown.ch);
            cos::utf8::append_utf8(hit.text, g.ch);
            lower_to(x0, g.x0);
            lower_to(y0, g.y0);
            raise_to(x1, g.x1);
            raise_to(y1, g.y1);
        }
        if (x0 == inf || y0 == inf) return;  // no glyph with a box
        hit.x = x0;
        hit.y = y0;
        hit.width = size_or_zero(x1 - x0);
        hit.height = size_or_zero(y1 - y0);
        hits_.push_back(std::move(hit));
    }

    TextFinder& finder_;
    std::size_t page_;
    std::vector<TextHit>& hits_;
    std::vector<Shown>& shown_;
    std::vector<Matched>& matched_;
    std::uint64_t taken_ = 0;          // shown characters
    std::uint64_t matched_taken_ = 0;  // characters they folded to
    bool overflow_ = false;
};

TextFinder::TextFinder(const parser::reader::PdfReader& reader, std::string_view needle, bool case_sensitive)
    : glyphs_(reader), case_sensitive_(case_sensitive),
      scan_(case_sensitive ? decode_utf8(needle) : fold_.fold(decode_utf8(needle))), shown_(scan_.size()),
      matched_(scan_.size()) {}

std::expected<void, parser::reader::Refusal> TextFinder::find_on_page(const cos::object::Dict& page,
                                                                      std::size_t index, std::vector<TextHit>& hits) {
    if (scan_.size() == 0) return {};
    PageScan scan(*this, index, hits);
    if (auto read = glyphs_.page_glyphs(page, scan); !read) return read;
    if (scan.overflow()) {
        return std::unexpected(parser::reader::Refusal{
            "", {}, "its matches pass the " + std::to_string(max_hits) + " one search may report", {}});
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
