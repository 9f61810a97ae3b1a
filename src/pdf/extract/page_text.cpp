#include "pdf/extract/page_text.hpp"

#include <array>
#include <cstring>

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
    // The codes of a batch are parted first, with nothing written
    // meanwhile, then their text gathered in a local buffer and written
    // at once: every byte written to the text may alias what the parts are
    // measured from, which would then be read again after each.
    void take_landed(const find::Baseline& line, std::span<const find::Landed> codes) override {
        std::array<Break, find::max_landed> parts;
        breaks_.string(line, codes, parts.data());
        bool any = !out_.empty();
        char last = any ? out_.back() : '\0';
        std::array<char, 512> gathered;
        std::size_t n = 0;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            if (out_.size() + n >= max_page_text) break;
            const std::string_view text = codes[i].text;
            if (n + 1 + text.size() > gathered.size()) {
                out_.append(gathered.data(), n);
                n = 0;
            }
            if (parts[i] == Break::line) {
                gathered[n++] = '\n';
            } else if ((parts[i] == Break::space || apart_) && any && !white(last) && !white(text[0])) {
                gathered[n++] = ' ';
            }
            apart_ = false;
            if (text.size() == 1) {
                gathered[n++] = text[0];
            } else if (n + text.size() <= gathered.size()) {
                std::memcpy(gathered.data() + n, text.data(), text.size());
                n += text.size();
            } else {
                out_.append(gathered.data(), n);
                n = 0;
                out_ += text;
            }
            last = text.back();
            any = true;
        }
        out_.append(gathered.data(), n);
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
