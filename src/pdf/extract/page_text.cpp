#include "pdf/extract/page_text.hpp"

#include "pdf/extract/text_breaks.hpp"

namespace folivant::pdf::extract {

using cos::object::Dict;

namespace {

bool white(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// The text of a page in the order shown, parted into lines and words where
// its glyphs land (extract/text_breaks.hpp), then that of its annotations'
// appearances, each parted from what came before by a space.
class TextFlow final : public find::GlyphSink {
public:
    explicit TextFlow(std::string& out) : out_(out) {}

    void take(char32_t, const find::GlyphPlace&) override {}
    bool full() const override { return out_.size() >= max_page_text; }
    bool follows_flow() const override { return true; }
    void baseline(const find::Baseline& line) override { breaks_.baseline(line); }
    void take_text(std::string_view text, const find::Landing& at) override {
        if (out_.size() >= max_page_text) return;
        const Break gap = breaks_.next(at);
        if (gap == Break::line) {
            out_.push_back('\n');
        } else if ((gap == Break::space || apart_) && !out_.empty() && !white(out_.back()) && !white(text[0])) {
            out_.push_back(' ');
        }
        apart_ = false;
        out_ += text;
    }
    // A space parts an appearance's text from the text before it; it is
    // written only once the appearance shows some.
    void appearance() override {
        apart_ = true;
        breaks_.restart();
    }

private:
    std::string& out_;
    TextBreaks breaks_;
    bool apart_ = false;  // an appearance began since the last text written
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
