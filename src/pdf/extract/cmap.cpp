#include "pdf/extract/cmap.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "cos/utf8.hpp"
#include "parser/lexer.hpp"
#include "pdf/extract/span_map.hpp"

namespace folivant::pdf::extract {

namespace {

using parser::lexer::Lexer;
using parser::lexer::Token;

constexpr std::uint32_t top_code = 0xFFFFFFFF;

// The big-endian number of a string's bytes; only the last four count.
std::uint32_t code_value(std::string_view bytes) {
    std::uint32_t value = 0;
    for (const char c : bytes) value = (value << 8) | static_cast<std::uint8_t>(c);
    return value;
}

// The next token when it is a string of at most `most` bytes.
std::optional<std::string> next_string(Lexer& lexer, std::size_t most = std::string::npos) {
    auto token = lexer.next_token();
    if (!token || token->kind != Token::Kind::Str || token->bytes.size() > most) return std::nullopt;
    return std::move(token->bytes);
}

bool is_scalar(std::uint64_t v) { return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF); }

// Codes from a first one up to `last`, mapped alike: onto consecutive
// scalar values (a range with a string destination), or one code onto a
// text.
struct Span {
    std::uint32_t last = 0;
    bool counting = false;
    std::int64_t offset = 0;  // counting: the value of code c is c + offset
    std::string text;

    static Span counting_from(std::int64_t offset) {
        Span span;
        span.counting = true;
        span.offset = offset;
        return span;
    }
    static Span of_text(std::string text) {
        Span span;
        span.text = std::move(text);
        return span;
    }
};

// The text mappings of a CMap. The two-byte code space, the codes the
// interpreters read, is always held whole; codes above it only up to
// max_wide_codes, after which further ones are dropped. Every code is
// written out once, at the end.
class TextSpans {
public:
    void assign(std::uint32_t first, std::uint32_t last, Span span) { spans_.assign(first, last, std::move(span)); }

    CodeMap map() && {
        CodeMap map;
        each([&](std::uint32_t code, std::string text) { map.emplace_hint(map.end(), code, std::move(text)); });
        return map;
    }

    CodeTexts texts() && {
        std::size_t count = 0;
        for (const auto& [first, span] : spans_.spans()) count += std::size_t{span.last} - first + 1;
        std::vector<std::uint32_t> codes;
        std::vector<std::string> texts;
        codes.reserve(count);
        texts.reserve(count);
        each([&](std::uint32_t code, std::string text) {
            codes.push_back(code);
            texts.push_back(std::move(text));
        });
        return CodeTexts(std::move(codes), std::move(texts));
    }

private:
    // Calls `take(code, text)` for every code held, ascending; the texts
    // are moved out.
    template <typename Take>
    void each(Take&& take) {
        for (auto& [first, span] : spans_.spans()) {
            if (!span.counting) {
                take(first, std::move(span.text));
                continue;
            }
            for (std::uint64_t code = first; code <= span.last; ++code) {
                const auto value = static_cast<std::uint64_t>(static_cast<std::int64_t>(code) + span.offset);
                std::string text;
                if (is_scalar(value)) cos::utf8::append_utf8(text, static_cast<char32_t>(value));
                take(static_cast<std::uint32_t>(code), std::move(text));
            }
        }
    }

    SpanMap<Span> spans_{max_wide_codes};
};

class CmapReader {
public:
    explicit CmapReader(cos::ByteView data) : lexer_{data, 0} {}

    TextSpans read() && {
        while (auto token = lexer_.next_token()) {
            if (token->is_keyword("beginbfchar")) read_chars();
            else if (token->is_keyword("beginbfrange")) read_ranges();
        }
        return std::move(spans_);
    }

private:
    void map_text(std::uint32_t code, std::string text) { spans_.assign(code, code, Span::of_text(std::move(text))); }

    void read_chars() {
        while (true) {
            const auto source = next_string(lexer_);
            if (!source) return;
            const auto destination = next_string(lexer_);
            if (!destination) return;
            map_text(code_value(*source), utf16be_string(*destination));
        }
    }

    void read_ranges() {
        while (true) {
            const auto lo_text = next_string(lexer_);
            if (!lo_text) return;
            const auto hi_text = next_string(lexer_);
            if (!hi_text) return;
            const std::uint32_t lo = code_value(*lo_text);
            const std::uint32_t hi = code_value(*hi_text);
            auto destination = lexer_.next_token();
            if (!destination) return;
            if (destination->kind == Token::Kind::Str) {
                map_counting(lo, hi, code_value(destination->bytes));
            } else if (destination->kind == Token::Kind::ArrayOpen) {
                map_listed(lo);
            } else {
                return;
            }
        }
    }

    // lo..hi onto consecutive scalar values from `first`; values that are
    // not scalar values give empty texts.
    void map_counting(std::uint32_t lo, std::uint32_t hi, std::uint32_t first) {
        if (lo > hi) return;
        const auto last =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(hi, std::uint64_t{lo} + max_range_codes - 1));
        spans_.assign(lo, last, Span::counting_from(std::int64_t{first} - std::int64_t{lo}));
    }

    // lo, lo + 1, ... onto the strings of an array, up to its first
    // non-string token (consumed). The code counter stops at the largest
    // code.
    void map_listed(std::uint32_t lo) {
        std::uint64_t code = lo;
        while (auto text = next_string(lexer_)) {
            if (code <= top_code) map_text(static_cast<std::uint32_t>(code), utf16be_string(*text));
            ++code;
        }
    }

    Lexer lexer_;
    TextSpans spans_;
};

// The blocks of a CMap that encodes a composite font.
class CidReader {
public:
    explicit CidReader(cos::ByteView data) : lexer_{data, 0} {}

    CidProgram read() && {
        std::string name;  // the name just read; empty after any other token
        while (auto token = lexer_.next_token()) {
            if (token->is_keyword("begincodespacerange")) read_code_space();
            else if (token->is_keyword("begincidrange")) read_mappings(program_.cids, true, true);
            else if (token->is_keyword("begincidchar")) read_mappings(program_.cids, false, true);
            else if (token->is_keyword("beginnotdefrange")) read_mappings(program_.notdefs, true, false);
            else if (token->is_keyword("usecmap")) program_.uses = name;
            else if (token->kind == Token::Kind::Integer && name == "WMode") program_.wmode = token->integer;
            name = token->kind == Token::Kind::Name ? std::move(token->bytes) : std::string();
        }
        return std::move(program_);
    }

private:
    // A code of one to four bytes.
    std::optional<std::string> next_code() {
        auto code = next_string(lexer_, 4);
        if (code && code->empty()) return std::nullopt;
        return code;
    }

    void read_code_space() {
        while (true) {
            const auto low = next_code();
            if (!low) return;
            const auto high = next_code();
            if (!high) return;
            if (low->size() != high->size()) continue;
            CodeRange range;
            range.bytes = static_cast<std::uint8_t>(low->size());
            for (std::size_t i = 0; i < low->size(); ++i) {
                range.low[i] = static_cast<std::uint8_t>((*low)[i]);
                range.high[i] = static_cast<std::uint8_t>((*high)[i]);
            }
            program_.code_space.push_back(range);
        }
    }

    // Ranges (two codes) or single codes, each followed by a CID.
    void read_mappings(std::vector<CidMapping>& out, bool ranges, bool counting) {
        while (true) {
            const auto first = next_code();
            if (!first) return;
            std::optional<std::string> last = first;
            if (ranges && !(last = next_code())) return;
            const auto cid = lexer_.next_token();
            if (!cid || cid->kind != Token::Kind::Integer) return;
            const std::uint32_t lo = code_value(*first);
            const std::uint32_t hi = code_value(*last);
            if (lo > hi || cid->integer < 0 || cid->integer > top_code) continue;
            out.push_back({lo, hi, static_cast<std::uint32_t>(cid->integer), counting});
        }
    }

    Lexer lexer_;
    CidProgram program_;
};

}  // namespace

CodeTexts::CodeTexts(std::vector<std::uint32_t> codes, std::vector<std::string> texts)
    : codes_(std::move(codes)), texts_(std::move(texts)) {
    // A table at most four times as long as the map and within the
    // two-byte codes.
    if (codes_.empty() || codes_.back() > 0xFFFF || codes_.back() / 4 >= codes_.size()) return;
    dense_.assign(std::size_t{codes_.back()} + 1, 0);
    for (std::size_t i = 0; i < codes_.size(); ++i) dense_[codes_[i]] = static_cast<std::uint32_t>(i + 1);
}

const std::string* CodeTexts::search(std::uint32_t code) const {
    const auto it = std::lower_bound(codes_.begin(), codes_.end(), code);
    if (it == codes_.end() || *it != code) return nullptr;
    return &texts_[static_cast<std::size_t>(it - codes_.begin())];
}

CodeMap parse_cmap(cos::ByteView data) { return CmapReader(data).read().map(); }

CodeTexts cmap_texts(cos::ByteView data) { return CmapReader(data).read().texts(); }

CidProgram parse_cid_cmap(cos::ByteView data) { return CidReader(data).read(); }

std::string utf16be_string(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto unit_at = [&](std::size_t i) -> std::uint32_t {
        const auto hi = static_cast<std::uint8_t>(bytes[i]);
        if (i + 1 >= bytes.size()) return hi;  // an odd last byte
        return (std::uint32_t{hi} << 8) | static_cast<std::uint8_t>(bytes[i + 1]);
    };
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint32_t unit = unit_at(i);
        i += 2;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i < bytes.size()) {
                const std::uint32_t low = unit_at(i);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    i += 2;
                    cos::utf8::append_utf8(out, static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                    continue;
                }
            }
            cos::utf8::append_utf8(out, U'\uFFFD');
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            cos::utf8::append_utf8(out, U'\uFFFD');
        } else {
            cos::utf8::append_utf8(out, static_cast<char32_t>(unit));
        }
    }
    return out;
}

}  // namespace folivant::pdf::extract
