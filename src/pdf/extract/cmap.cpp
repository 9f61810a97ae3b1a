#include "pdf/extract/cmap.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "cos/utf8.hpp"
#include "parser/lexer.hpp"

namespace folivant::pdf::extract {

namespace {

using parser::lexer::Lexer;
using parser::lexer::Token;

// The big-endian number of a string's bytes; only the last four count.
std::uint32_t code_value(std::string_view bytes) {
    std::uint32_t value = 0;
    for (const char c : bytes) value = (value << 8) | static_cast<std::uint8_t>(c);
    return value;
}

bool is_scalar(std::uint32_t v) { return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF); }

class CmapReader {
public:
    explicit CmapReader(cos::ByteView data) : lexer_{data, 0} {}

    CodeMap read() {
        while (auto token = lexer_.next_token()) {
            if (token->is_keyword("beginbfchar")) read_chars();
            else if (token->is_keyword("beginbfrange")) read_ranges();
        }
        return std::move(map_);
    }

private:
    std::optional<std::string> next_string() {
        auto token = lexer_.next_token();
        if (!token || token->kind != Token::Kind::Str) return std::nullopt;
        return std::move(token->bytes);
    }

    void insert(std::uint32_t code, std::string text) {
        if (auto it = map_.find(code); it != map_.end()) {
            it->second = std::move(text);
        } else if (map_.size() < max_cmap_entries) {
            map_.emplace(code, std::move(text));
        }
    }

    void read_chars() {
        while (true) {
            const auto source = next_string();
            if (!source) return;
            const auto destination = next_string();
            if (!destination) return;
            insert(code_value(*source), utf16be_string(*destination));
        }
    }

    void read_ranges() {
        while (true) {
            const auto lo_text = next_string();
            if (!lo_text) return;
            const auto hi_text = next_string();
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

    // lo..hi onto consecutive scalar values from `first`.
    void map_counting(std::uint32_t lo, std::uint32_t hi, std::uint32_t first) {
        if (lo > hi) return;
        const std::uint64_t count = std::min<std::uint64_t>(std::uint64_t{hi} - lo + 1, max_range_codes);
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t value = std::uint64_t{first} + i;
            std::string text;
            if (value <= 0xFFFFFFFF && is_scalar(static_cast<std::uint32_t>(value))) {
                cos::utf8::append_utf8(text, static_cast<char32_t>(value));
            }
            insert(static_cast<std::uint32_t>(lo + i), std::move(text));
        }
    }

    // lo, lo + 1, ... onto the strings of an array, up to its first
    // non-string token (consumed). The code counter stops at the largest
    // code.
    void map_listed(std::uint32_t lo) {
        std::uint64_t code = lo;
        while (auto text = next_string()) {
            if (code <= 0xFFFFFFFF) insert(static_cast<std::uint32_t>(code), utf16be_string(*text));
            ++code;
        }
    }

    Lexer lexer_;
    CodeMap map_;
};

}  // namespace

CodeMap parse_cmap(cos::ByteView data) { return CmapReader(data).read(); }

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
