#include "pdf/verify/value_scan.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>

#include "pdf/verify/filter_ends.hpp"

namespace folivant::pdf::verify {

namespace {

// Blanks counted after `stream` at most, for a reader that skips them all.
constexpr std::size_t max_blanks = 256;
// /Filter entries noted in one dictionary (only a hostile one has more).
constexpr std::size_t max_filters = 4;

// The tokeniser's byte classes, in a table this file's loops inline; and
// the vertical tab, a blank for some readers and part of a word for others.
enum ByteClass : std::uint8_t { Regular = 0, Blank = 1, Delimiter = 2, Odd = 3 };

constexpr std::array<std::uint8_t, 256> make_classes() {
    std::array<std::uint8_t, 256> table{};
    for (const std::uint8_t b : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) table[b] = Blank;
    table[0x0B] = Odd;
    for (const char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'}) table[static_cast<std::uint8_t>(c)] = Delimiter;
    return table;
}

constexpr std::array<std::uint8_t, 256> classes = make_classes();

bool is_blank(std::uint8_t b) { return classes[b] == Blank; }
bool is_regular(std::uint8_t b) { return classes[b] == Regular; }
bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }

enum class Kind : std::uint8_t { Open, Close, DictOpen, DictClose, Name, Number, Keyword, String };

// The entries of the outermost dictionary that decide where a stream ends
// and which sections a file names.
enum class Noted : std::uint8_t { None, Length, Link, Filter };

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

    // Which of the entries that matter a name token names: Length, Prev,
    // XRefStm, Filter, or none.
    Noted noted(const Token& token) const {
        const std::string raw = name(token);
        if (raw == "Length") return Noted::Length;
        if (raw == "Prev" || raw == "XRefStm") return Noted::Link;
        if (raw == "Filter") return Noted::Filter;
        return Noted::None;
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
        const std::size_t n = data_.size();
        std::uint64_t depth = 1;
        ++pos_;
        while (pos_ < n) {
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
};

// After an integer, `gen R` makes it a reference; otherwise the cutter is
// left where it was.
bool reference_follows(Cutter& cutter) {
    const std::size_t at = cutter.pos();
    const auto gen = cutter.next();
    const auto r = gen && cutter.integer(*gen) ? cutter.next() : std::nullopt;
    if (r && cutter.is_keyword(*r, "R")) return true;
    cutter.seek(at);
    return false;
}

std::optional<std::uint32_t> object_number(std::int64_t value) {
    if (value < 0 || value > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// Notes an entry of the outermost dictionary whose value is the integer
// `value` (a reference when `gen R` follows; a direct length as length()
// gives it).
void note_entry(Noted key, std::int64_t value, bool reference, ValueScan& out) {
    if (key == Noted::Length) {
        if (!reference) {
            out.lengths.push_back(value);
        } else if (const auto num = object_number(value)) {
            out.length_refs.push_back(*num);
        } else {
            out.length_unreadable = true;
        }
    } else if (!reference) {
        out.links.push_back(value);
    }
}

// A /Filter entry whose value is `value`: a name, or an array that begins
// with one, names a filter; anything else (an empty array, null, a
// reference) may leave the data to be read straight from the file.
void note_filter(Cutter& cutter, const Token& value, bool& unnamed_filter, ValueScan& out) {
    std::optional<Token> first = value;
    if (value.kind == Kind::Open) {
        const std::size_t at = cutter.pos();
        first = cutter.next();
        cutter.seek(at);
    }
    const bool named = first && first->kind == Kind::Name;
    if (named) {
        std::string name = cutter.name(*first);
        if (std::find(out.filters.begin(), out.filters.end(), name) == out.filters.end()) {
            out.filters.push_back(std::move(name));
        }
        // Too many to tell which a reader takes: no length can be trusted.
        out.length_unreadable = out.length_unreadable || out.filters.size() > max_filters;
    }
    unnamed_filter = unnamed_filter || !named;
    out.raw = unnamed_filter;
}

// What an inline image's dictionary says of the size of its data.
struct ImageSize {
    std::optional<std::int64_t> width, height, bits;
    std::optional<std::int64_t> components;
    std::optional<bool> mask;
    std::optional<std::string> filter;  // the first one
    bool doubt = false;  // a key twice, a length, a colour space only resources name...

    template <typename T>
    void set(std::optional<T>& field, std::optional<T> value) {
        doubt = doubt || field.has_value() || !value;
        field = value;
    }

    // The bytes of the samples, rows padded to whole bytes.
    std::optional<std::uint64_t> bytes() const {
        std::int64_t per_pixel = 0;
        if (mask.value_or(false)) {
            if (components || bits.value_or(1) != 1) return std::nullopt;
            per_pixel = 1;
        } else {
            const std::int64_t b = bits.value_or(0);
            if (!components || !(b == 1 || b == 2 || b == 4 || b == 8 || b == 16)) return std::nullopt;
            per_pixel = *components * b;
        }
        constexpr std::int64_t max_side = std::int64_t{1} << 24;
        if (doubt || !width || !height || *width <= 0 || *height <= 0 || *width > max_side || *height > max_side) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>((*width * per_pixel + 7) / 8) * static_cast<std::uint64_t>(*height);
    }
};

// The components of an inline image's colour space `value`: a device
// space by name or abbreviation, or an Indexed array; none for a name
// only the resources define.
std::optional<std::int64_t> components(Cutter& cutter, const Token& value) {
    std::string_view name;
    if (value.kind == Kind::Name) {
        name = cutter.text(value).substr(1);
    } else if (value.kind == Kind::Open) {
        const std::size_t at = cutter.pos();
        const auto base = cutter.next();
        cutter.seek(at);
        if (!base || base->kind != Kind::Name) return std::nullopt;
        const std::string_view family = cutter.text(*base).substr(1);
        return family == "I" || family == "Indexed" ? std::optional<std::int64_t>(1) : std::nullopt;
    }
    if (name == "G" || name == "DeviceGray") return 1;
    if (name == "RGB" || name == "DeviceRGB") return 3;
    if (name == "CMYK" || name == "DeviceCMYK") return 4;
    return std::nullopt;
}

// Past the rest of the container `open` began; false at the data's end.
bool skip_container(Cutter& cutter, const Token& open) {
    if (open.kind != Kind::Open && open.kind != Kind::DictOpen) return true;
    for (std::size_t depth = 1; depth > 0;) {
        const auto token = cutter.next();
        if (!token) return false;
        if (token->kind == Kind::Open || token->kind == Kind::DictOpen) ++depth;
        if (token->kind == Kind::Close || token->kind == Kind::DictClose) --depth;
    }
    return true;
}

// The first filter an inline image's /F value names; none for anything
// else.
std::optional<std::string> first_filter(Cutter& cutter, const Token& value) {
    std::optional<Token> first = value;
    if (value.kind == Kind::Open) {
        const std::size_t at = cutter.pos();
        first = cutter.next();
        cutter.seek(at);
    }
    if (!first || first->kind != Kind::Name) return std::nullopt;
    return cutter.name(*first);
}

// What the inline image's dictionary that follows `BI` says, the cutter
// left just past `ID`; none when it is cut off or not a dictionary.
std::optional<ImageSize> image_size(Cutter& cutter) {
    ImageSize size;
    for (;;) {
        const auto key = cutter.next();
        if (!key || cutter.is_keyword(*key, "ID")) return key ? std::optional<ImageSize>(size) : std::nullopt;
        const auto value = cutter.next();
        if (key->kind != Kind::Name || !value || cutter.is_keyword(*value, "ID")) return std::nullopt;
        const std::string_view name = cutter.text(*key).substr(1);
        if (name == "W" || name == "Width") {
            size.set(size.width, cutter.integer(*value));
        } else if (name == "H" || name == "Height") {
            size.set(size.height, cutter.integer(*value));
        } else if (name == "BPC" || name == "BitsPerComponent") {
            size.set(size.bits, cutter.integer(*value));
        } else if (name == "CS" || name == "ColorSpace") {
            size.set(size.components, components(cutter, *value));
        } else if (name == "IM" || name == "ImageMask") {
            const bool flag = cutter.is_keyword(*value, "true");
            size.set(size.mask, flag || cutter.is_keyword(*value, "false") ? std::optional<bool>(flag) : std::nullopt);
        } else if (name == "F" || name == "Filter") {
            size.set(size.filter, first_filter(cutter, *value));
        } else if (name == "L" || name == "Length" || name.find('#') != name.npos) {
            size.doubt = true;
        }
        if (!skip_container(cutter, *value)) return std::nullopt;
    }
}

// Where the data of the inline image whose dictionary follows `BI` end,
// from just past the blank after `ID` (the cutter left just past `ID`),
// where every reader ends them alike: the bytes of the samples, for no
// filter, a width, a height and bits given once each as integers, a device
// colour space or Indexed, or an image mask; or the end of the first
// filter's data, with no `EI` among them where a reader that stops short
// of their end could look for one. None otherwise: readers then count
// them or look for `EI` each their own way.
std::optional<std::size_t> inline_data_end(Cutter& cutter, cos::ByteView data) {
    const auto size = image_size(cutter);
    const std::size_t from = cutter.pos() + 1;
    if (!size || from > data.size()) return std::nullopt;
    if (!size->filter) {
        const auto samples = size->bytes();
        if (!samples || *samples > data.size() - from) return std::nullopt;
        return from + static_cast<std::size_t>(*samples);
    }
    if (size->doubt) return std::nullopt;
    const auto end = filter_data_end(*size->filter, data.subspan(from));
    if (!end || cos::as_text(data.subspan(from, *end)).find("EI") != std::string_view::npos) return std::nullopt;
    return from + *end;
}

std::vector<std::uint64_t> data_begins(cos::ByteView data, std::size_t after_keyword) {
    const std::size_t n = data.size();
    if (after_keyword < n && data[after_keyword] == '\n') return {after_keyword + 1};
    if (n - after_keyword >= 2 && data[after_keyword] == '\r' && data[after_keyword + 1] == '\n') {
        return {after_keyword + 2};
    }
    // Without one, readers differ: right after the keyword, after a lone
    // CR, after every blank.
    const std::size_t cr = after_keyword < n && data[after_keyword] == '\r' ? after_keyword + 1 : after_keyword;
    std::size_t blanks = after_keyword;
    while (blanks < n && blanks - after_keyword < max_blanks && is_blank(data[blanks])) ++blanks;
    return {after_keyword, cr, blanks};
}

// Cuts content from the cutter's place to the end of `data`, or (`to_endstream`)
// to the first `endstream`, over inline images whose samples every reader
// counts alike.
ContentEnd cut_content(Cutter& cutter, cos::ByteView data, bool to_endstream) {
    const std::size_t n = data.size();
    std::size_t last = cutter.pos();  // where the last token began
    while (const auto token = cutter.next()) {
        last = token->begin;
        if (to_endstream && cutter.is_keyword(*token, "endstream")) return {ContentEnd::State::Endstream, token->end};
        if (!cutter.is_keyword(*token, "BI")) continue;
        // One blank after `ID`, the data, `EI` after blanks.
        const auto end = inline_data_end(cutter, data);
        std::size_t p = cutter.pos();
        if (!end || p >= n || !is_blank(data[p]) || (data[p] == '\r' && p + 1 < n && data[p + 1] == '\n')) {
            return {ContentEnd::State::InImage, p};
        }
        p = *end;
        while (p < n && is_blank(data[p])) ++p;
        if (n - p < 2 || data[p] != 'E' || data[p + 1] != 'I' || (p + 2 < n && is_regular(data[p + 2]))) {
            return {ContentEnd::State::InImage, p};
        }
        cutter.seek(p + 2);
    }
    if (cutter.string_open() > 0) return {ContentEnd::State::InString, last, cutter.string_open()};
    return {ContentEnd::State::Closed, n};
}

}  // namespace

ValueScan scan_value(cos::ByteView data, std::size_t& pos) {
    ValueScan out;
    Cutter cutter(data, pos);
    const auto first = cutter.next();
    pos = cutter.pos();
    if (!first) return out;
    if (first->kind == Kind::Number) {
        const auto value = cutter.integer(*first);
        if (value && reference_follows(cutter)) {
            out.reference = object_number(*value);
        } else {
            out.integer = cutter.length(*first);
        }
        pos = out.end = cutter.pos();
        out.odd = cutter.odd();
        return out;
    }
    if (first->kind != Kind::DictOpen && first->kind != Kind::Open) {
        // An object that holds nothing ends at its `endobj`.
        out.end = cutter.is_keyword(*first, "endobj") ? first->begin : first->end;
        out.odd = cutter.odd();
        return out;
    }
    out.dict = first->kind == Kind::DictOpen;
    std::size_t depth = 1;
    bool key_due = out.dict;   // at the outermost dictionary's level, a key comes next
    Noted key = Noted::None;   // the outermost entry whose value comes next
    bool unnamed_filter = false;  // some /Filter names no filter
    for (;;) {
        const auto token = cutter.next();
        pos = cutter.pos();
        out.odd = cutter.odd();
        if (!token) return out;
        if (cutter.is_keyword(*token, "endobj")) {
            out.end = token->begin;
            out.unclosed = true;
            return out;
        }
        if (cutter.is_keyword(*token, "stream")) return out;
        if (out.dict && depth == 1) {
            if (key_due && token->kind == Kind::Name) {
                key = cutter.noted(*token);
                key_due = false;
                continue;
            }
            if (!key_due && key == Noted::Filter) {
                note_filter(cutter, *token, unnamed_filter, out);
            } else if (!key_due && key != Noted::None) {
                if (const auto value = cutter.integer(*token)) {
                    const bool reference = reference_follows(cutter);
                    const bool length = key == Noted::Length && !reference;
                    note_entry(key, length ? cutter.length(*token) : *value, reference, out);
                    key_due = true;
                    key = Noted::None;
                    continue;
                }
                if (key == Noted::Length && token->kind == Kind::Number) {
                    out.lengths.push_back(cutter.length(*token));
                    key_due = true;
                    key = Noted::None;
                    continue;
                }
                // A name, an array, a string...: no length at all.
                if (key == Noted::Length) out.length_unreadable = true;
            }
            key = Noted::None;
            // A value that is no container completes the entry here.
            key_due = token->kind != Kind::DictOpen && token->kind != Kind::Open;
        }
        if (token->kind == Kind::DictOpen || token->kind == Kind::Open) {
            ++depth;
            continue;
        }
        if (token->kind != Kind::DictClose && token->kind != Kind::Close) continue;
        if (--depth > 0) {
            if (depth == 1) key_due = out.dict;
            continue;
        }
        out.end = cutter.pos();
        if (out.dict) {
            const auto next = cutter.next();
            if (next && cutter.is_keyword(*next, "stream")) {
                out.end = cutter.pos();
                out.data = data_begins(data, cutter.pos());
                out.odd = cutter.odd();
            }
        }
        pos = static_cast<std::size_t>(out.end);
        return out;
    }
}

ContentEnd content_end(cos::ByteView data) {
    Cutter cutter(data, 0);
    return cut_content(cutter, data, false);
}

ContentEnd content_until_endstream(cos::ByteView data, std::size_t from) {
    Cutter cutter(data, from);
    return cut_content(cutter, data, true);
}

}  // namespace folivant::pdf::verify
