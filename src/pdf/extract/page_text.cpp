#include "pdf/extract/page_text.hpp"

#include <cmath>
#include <optional>
#include <vector>

namespace folivant::pdf::extract {

using cos::object::Dict;

namespace {

// The text of a page as its runs show it, with the line feeds and spaces
// their operators suggest. Each run (the page's, a form's, an
// appearance's) keeps its own hints: nothing of them passes into a nested
// run or back.
class TextFlow final : public find::GlyphSink {
public:
    explicit TextFlow(std::string& out) : out_(out) {}

    void take(char32_t, const find::GlyphPlace&) override {}
    bool full() const override { return out_.size() >= max_page_text; }
    bool follows_flow() const override { return true; }
    void take_text(std::string_view text) override {
        if (out_.size() < max_page_text && !text.empty()) {
            separate();
            out_ += text;
        }
    }
    void take_codes(std::string_view bytes, const FontCodes& codes) override {
        codes.each_code(bytes, [&](std::uint32_t code, std::size_t) {
            if (out_.size() >= max_page_text) return;
            const auto text = codes.text(code);
            if (text.empty()) return;
            separate();
            out_ += text;
        });
    }
    void adjustment(double n) override {
        if (n < -100) push(' ');
    }
    // A space parts a form's text from the text before it; it is written
    // only once more text follows, so that forms drawing none (a plot's
    // markers) add nothing.
    void nested() override {
        if (!out_.empty()) separated_ = true;
    }
    void run_begins() override { runs_.emplace_back(); }
    void run_ends() override { runs_.pop_back(); }

    void before(std::string_view op, const OperandStack& operands) override {
        Run& run = runs_.back();
        if (op == "Tj") {
            if (operands.string(0) != nullptr) run.shown = true;
        } else if (op == "TJ") {
            if (operands.array(0) != nullptr) run.shown = true;
        } else if (op == "Td" || op == "TD") {
            const auto ty = operands.number(0);
            if (ty && *ty != 0 && run.shown) line_feed(run);  // NaN counts as a move
        } else if (op == "T*") {
            line_feed(run);
        } else if (op == "Tm") {
            const auto f = operands.number(0);
            if (!f) return;
            if (run.previous_f && std::fabs(*run.previous_f - *f) > 0.5 && run.shown) line_feed(run);
            run.previous_f = *f;
        } else if (op == "'" || op == "\"") {
            line_feed(run);
            if (operands.string(0) != nullptr) run.shown = true;
        }
    }

private:
    struct Run {
        bool shown = false;
        std::optional<double> previous_f;
    };

    void line_feed(Run& run) {
        push('\n');
        run.shown = false;
    }

    void push(char c) {
        separate();
        out_.push_back(c);
    }

    void separate() {
        if (!separated_) return;
        separated_ = false;
        out_.push_back(' ');
    }

    std::string& out_;
    std::vector<Run> runs_;
    bool separated_ = false;  // a form ran since the last text written
};

}  // namespace

std::expected<std::string, parser::reader::Refusal> TextExtractor::page_text(const Dict& page) {
    std::string out;
    TextFlow flow(out);
    if (auto read = glyphs_.page_flow(page, flow); !read) return std::unexpected(read.error());
    auto& reads = glyphs_.reads();
    if (out.size() >= max_page_text) {
        reads.refuse({"", {}, "its text reaches the " + std::to_string(max_page_text) + " bytes one page may give", {}});
    } else if (out.size() > max_document_text - produced_) {
        reads.refuse({"", {}, "with it the text of the pages passes the " + std::to_string(max_document_text) +
                                  " bytes one call may give", {}});
    }
    if (reads.refused()) return std::unexpected(*reads.refusal());
    produced_ += out.size();
    return out;
}

std::expected<std::string, parser::reader::Refusal> page_text(const parser::reader::PdfReader& reader,
                                                              const Dict& page) {
    return TextExtractor(reader).page_text(page);
}

}  // namespace folivant::pdf::extract
