#pragma once
// Tokens cut where the tokeniser cuts them, without building tokens or
// objects: what the extent scans read values and content with.

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cos/bytes.hpp"
#include "pdf/verify/string_closes.hpp"
#include "pdf/verify/value_scan.hpp"

namespace folivant::pdf::verify::cutting {

// The tokeniser's byte classes, in a table the cutter's loops inline; and
// the vertical tab, a blank for some readers and part of a word for others.
enum ByteClass : std::uint8_t { Regular = 0, Blank = 1, Delimiter = 2, Odd = 3 };

constexpr std::array<std::uint8_t, 256> make_classes() {
    std::array<std::uint8_t, 256> table{};
    for (const std::uint8_t b : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) table[b] = Blank;
    table[0x0B] = Odd;
    for (const char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'}) table[static_cast<std::uint8_t>(c)] = Delimiter;
    return table;
}

inline constexpr std::array<std::uint8_t, 256> classes = make_classes();

inline bool is_blank(std::uint8_t b) { return classes[b] == Blank; }
inline bool is_regular(std::uint8_t b) { return classes[b] == Regular; }
inline bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }

enum class Kind : std::uint8_t { Open, Close, DictOpen, DictClose, Name, Number, Keyword, String };

struct Token {
    Kind kind;
    std::size_t begin;
    std::size_t end;
};

// Cuts tokens where the tokeniser does, skipping what it skips.
class Cutter {
public:
    Cutter(cos::ByteView data, std::size_t pos) : data_(data), pos_(pos) {}

    std::size_t pos() const { return pos_; }
    void seek(std::size_t pos) { pos_ = pos; }
    // A vertical tab was skipped as a blank.
    bool odd() const { return odd_; }
    // The parentheses the last literal string left open when it ran into
    // the end of the data; 0 when it closed.
    std::uint64_t string_open() const { return string_open_; }

    // Where strings of the file `data` is (or begins) close, for strings
    // that run long: looked up there rather than read through.
    void use_closes(const StringCloses* closes) { closes_ = closes; }
    // The bytes passed by such look-ups rather than read.
    std::size_t looked_past() const { return looked_past_; }

    std::optional<Token> next() {
        const std::size_t n = data_.size();
        for (;;) {
            skip_blanks_and_comments();
            if (pos_ >= n) return std::nullopt;
            const std::size_t begin = pos_;
            const std::uint8_t b = data_[pos_];
            const bool has_next = pos_ + 1 < n;
            switch (b) {
                case '(': string(); return Token{Kind::String, begin, pos_};
                case '<':
                    if (has_next && data_[pos_ + 1] == '<') {
                        pos_ += 2;
                        return Token{Kind::DictOpen, begin, pos_};
                    }
                    while (pos_ < n && data_[pos_] != '>') ++pos_;
                    if (pos_ < n) ++pos_;
                    return Token{Kind::String, begin, pos_};
                case '>':
                    if (has_next && data_[pos_ + 1] == '>') {
                        pos_ += 2;
                        return Token{Kind::DictClose, begin, pos_};
                    }
                    ++pos_;
                    continue;
                case ')':
                case '{':
                case '}': ++pos_; continue;
                case '[': ++pos_; return Token{Kind::Open, begin, pos_};
                case ']': ++pos_; return Token{Kind::Close, begin, pos_};
                case '/':
                    ++pos_;
                    regular_run();
                    return Token{Kind::Name, begin, pos_};
                default: break;
            }
            if (is_digit(b) || b == '.' || b == '+' || b == '-') {
                if (b == '+' || b == '-') ++pos_;
                while (pos_ < n && (is_digit(data_[pos_]) || data_[pos_] == '.')) ++pos_;
                return Token{Kind::Number, begin, pos_};
            }
            regular_run();
            return Token{Kind::Keyword, begin, pos_};
        }
    }

    std::string_view text(const Token& token) const {
        return cos::as_text(data_.subspan(token.begin, token.end - token.begin));
    }

    bool is_keyword(const Token& token, std::string_view word) const {
        return token.kind == Kind::Keyword && text(token) == word;
    }

    // The integer a number token holds, as the tokeniser reads it.
    std::optional<std::int64_t> integer(const Token& token) const {
        if (token.kind != Kind::Number) return std::nullopt;
        std::string_view digits = text(token);
        if (digits.find('.') != std::string_view::npos || digits == "+" || digits == "-") return std::nullopt;
        if (digits.front() == '+') digits.remove_prefix(1);
        std::int64_t value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        return value;
    }

    // The stream length a number token gives: an integer as it is, a real
    // cut to its integer part (readers that take a real length read that
    // far), anything negative or unreadable any length at all.
    std::int64_t length(const Token& token) const {
        if (const auto value = integer(token)) return *value < 0 ? any_length : *value;
        std::string_view digits = text(token);
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        double value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // Not past 2^62, where the integer part no longer fits.
        if (ec != std::errc() || end != digits.data() + digits.size() || !(value >= 0 && value < 0x1p62)) {
            return any_length;
        }
        return static_cast<std::int64_t>(value);
    }

    // A name token's name, #xx escapes decoded as the tokeniser does.
    std::string name(const Token& token) const {
        const std::string_view raw = text(token).substr(1);
        return raw.find('#') != std::string_view::npos ? decode_name(token) : std::string(raw);
    }

private:
    void skip_blanks_and_comments() {
        const std::size_t n = data_.size();
        while (pos_ < n) {
            const std::uint8_t b = data_[pos_];
            if (is_blank(b)) {
                ++pos_;
            } else if (classes[b] == Odd) {
                odd_ = true;
                ++pos_;
            } else if (b == '%') {
                while (pos_ < n && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
                if (pos_ < n) ++pos_;
            } else {
                return;
            }
        }
    }

    std::string decode_name(const Token& token) const {
        const auto hex = [&](std::size_t at) -> int {
            const std::uint8_t c = data_[at];
            if (is_digit(c)) return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        std::string out;
        for (std::size_t p = token.begin + 1; p < token.end; ++p) {
            if (data_[p] == '#' && p + 2 < data_.size() && hex(p + 1) >= 0 && hex(p + 2) >= 0) {
                out += static_cast<char>(hex(p + 1) << 4 | hex(p + 2));
                p += 2;
            } else {
                out += static_cast<char>(data_[p]);
            }
        }
        return out;
    }

    void regular_run() {
        while (pos_ < data_.size() && is_regular(data_[pos_])) ++pos_;
    }

    // A literal string: balanced parentheses, a backslash taking the next
    // byte along.
    void string() {
        constexpr std::size_t long_string = 4096;
        const std::size_t n = data_.size();
        std::uint64_t depth = 1;
        const std::size_t start = ++pos_;
        while (pos_ < n) {
            if (closes_ != nullptr && pos_ - start > long_string) {
                const auto close = closes_->close_of(start);
                const std::size_t from = pos_;
                pos_ = close && *close <= n ? static_cast<std::size_t>(*close) : n;
                looked_past_ += pos_ - from;
                if (pos_ == n && !(close && *close == n)) string_open_ = depth;
                return;
            }
            const std::uint8_t b = data_[pos_++];
            if (b == '(') {
                ++depth;
            } else if (b == ')') {
                if (--depth == 0) return;
            } else if (b == '\\') {
                if (pos_ < n) ++pos_;
            }
        }
        string_open_ = depth;
    }

    cos::ByteView data_;
    std::size_t pos_;
    bool odd_ = false;
    std::uint64_t string_open_ = 0;
    const StringCloses* closes_ = nullptr;
    std::size_t looked_past_ = 0;
};

}  // namespace folivant::pdf::verify::cutting
