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

bool NeedleScan::next(char32_t c) {
    if (needle_.empty()) return false;
    while (matched_ > 0 && c != needle_[matched_]) matched_ = border_[matched_ - 1];
    if (c == needle_[matched_]) ++matched_;
    if (matched_ < needle_.size()) return false;
    matched_ = 0;
    return true;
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
// scan, and the last needle's length of them are kept with their places,
// for the text and the box of a hit.
class TextFinder::PageScan final : public GlyphSink {
public:
    PageScan(TextFinder& finder, std::size_t page, std::vector<TextHit>& hits)
        : finder_(finder), page_(page), hits_(hits), window_(finder.window_) {
        finder_.scan_.restart();
    }

    void take(char32_t ch, const GlyphPlace& place) override {
        window_[taken_ % window_.size()] = {ch, place};
        ++taken_;
        if (finder_.scan_.next(finder_.case_sensitive_ ? ch : finder_.lower_(ch))) hit();
    }

    bool full() const override { return overflow_; }
    // A hit was found past max_hits.
    bool overflow() const { return overflow_; }

private:
    // The last window_.size() characters taken are an occurrence.
    void hit() {
        if (hits_.size() >= max_hits) {
            overflow_ = true;
            return;
        }
        constexpr double inf = std::numeric_limits<double>::infinity();
        TextHit hit;
        hit.page = page_;
        double x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
        for (std::size_t i = taken_ - window_.size(); i < taken_; ++i) {
            const Shown& shown = window_[i % window_.size()];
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
    std::vector<Shown>& window_;
    std::size_t taken_ = 0;
    bool overflow_ = false;
};

TextFinder::TextFinder(const parser::reader::PdfReader& reader, std::string_view needle, bool case_sensitive)
    : glyphs_(reader), scan_(case_sensitive ? decode_utf8(needle) : lower_text(needle)),
      case_sensitive_(case_sensitive), window_(scan_.size()) {}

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
