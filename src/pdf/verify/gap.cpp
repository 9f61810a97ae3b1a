#include "pdf/verify/gap.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "parser/lexer.hpp"
#include "parser/object.hpp"

namespace folivant::pdf::verify {

namespace {

using cos::object::Dict;
using cos::object::Object;
using parser::lexer::Lexer;
using parser::lexer::Token;

bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }

bool is_hex_digit(std::uint8_t b) {
    return is_digit(b) || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
}

// "<", hexadecimal digits and white space, ">": one token whatever the
// digits are.
bool is_hex_string(cos::ByteView bytes) {
    if (bytes.size() < 2 || bytes.front() != '<' || bytes.back() != '>') return false;
    return std::ranges::all_of(bytes.subspan(1, bytes.size() - 2), [](std::uint8_t b) {
        return is_hex_digit(b) || parser::lexer::is_whitespace(b);
    });
}

struct Expected {
    std::uint32_t num;
    std::size_t gap_begin;
    std::size_t gap_end;
    const ByteRange& range;
    cos::ByteView contents;
    const Dict& dict;
    bool decrypted;
};

// Equal values, where any two strings count as equal: the reader holds the
// strings of an encrypted file decrypted, the file as they were written.
// Nesting is bounded by the parser's.
bool equal_but_strings(const Object& a, const Object& b) {
    if (a.as_string() != nullptr && b.as_string() != nullptr) return true;
    if (const auto* x = a.as_array()) {
        const auto* y = b.as_array();
        return y != nullptr && std::ranges::equal(*x, *y, equal_but_strings);
    }
    if (const auto* x = a.as_dict()) {
        const auto* y = b.as_dict();
        return y != nullptr && std::ranges::equal(x->entries, y->entries, [](const auto& e, const auto& f) {
                   return e.key == f.key && equal_but_strings(e.value, f.value);
               });
    }
    return a == b;
}

// Reads the dictionary whose header starts at `lexer.pos`, entry by entry:
// true when it is what `want` describes. Duplicate keys are refused, so
// that readers cannot differ on which value counts.
bool dictionary_matches(Lexer& lexer, const Expected& want) {
    const auto num = lexer.next_token();
    const auto gen = lexer.next_token();
    const auto keyword = lexer.next_token();
    const auto open = lexer.next_token();
    if (!num || num->kind != Token::Kind::Integer || num->integer != want.num || !gen ||
        gen->kind != Token::Kind::Integer || !keyword || !keyword->is_keyword("obj") || !open ||
        open->kind != Token::Kind::DictOpen) {
        return false;
    }
    parser::object::Parser parser;
    std::unordered_set<std::string> keys;
    std::size_t index = 0;
    bool has_contents = false;
    bool has_range = false;
    while (true) {
        const auto key = lexer.next_token();
        if (!key) return false;
        if (key->kind == Token::Kind::DictClose) break;
        if (key->kind != Token::Kind::Name || !keys.insert(key->bytes).second) return false;
        const std::size_t after_key = lexer.pos;
        lexer.skip_space_and_comments();
        const std::size_t begin = lexer.pos;
        const auto value = parser.parse_value(lexer);
        if (!value) return false;
        if (key->bytes == "Contents") {
            // Nothing but blanks before the value: a comment there could
            // hold a header that makes the gap part of something else.
            const auto* text = value->as_string();
            const bool blanks_only = std::all_of(lexer.data.begin() + static_cast<std::ptrdiff_t>(after_key),
                                                 lexer.data.begin() + static_cast<std::ptrdiff_t>(begin),
                                                 parser::lexer::is_whitespace);
            if (!blanks_only || begin != want.gap_begin || lexer.pos != want.gap_end || text == nullptr ||
                !std::ranges::equal(cos::as_bytes(text->bytes), want.contents)) {
                return false;
            }
            has_contents = true;
        } else if (key->bytes == "ByteRange") {
            // A reference is what the reader resolved to the range (the
            // entry must equal the reader's, below).
            if (!value->as_reference() && byte_range_array(*value) != want.range) return false;
            has_range = true;
        }
        const auto& entries = want.dict.entries;
        if (index >= entries.size() || entries[index].key.text != key->bytes ||
            !(want.decrypted ? equal_but_strings(*value, entries[index].value) : *value == entries[index].value)) {
            return false;
        }
        ++index;
    }
    if (index != want.dict.entries.size()) return false;
    // A stream is no signature dictionary.
    const auto after = lexer.peek_token();
    return has_contents && has_range && !(after && after->is_keyword("stream"));
}

}  // namespace

bool gap_holds_digits_only(FileContext& context, const ByteRange& range) {
    const cos::ByteView file = context.file;
    if (range[0] > file.size() || range[1] > file.size() - range[0]) return false;
    const std::size_t gap_begin = range[0] + range[1];
    if (range[2] > file.size() || range[2] < gap_begin + 2) return false;
    const cos::ByteView digits = file.subspan(gap_begin + 1, range[2] - gap_begin - 2);
    return context.spend(digits.size()) && file[gap_begin] == '<' && file[range[2] - 1] == '>' &&
           digits.size() % 2 == 0 && std::ranges::all_of(digits, is_hex_digit);
}

bool gap_is_own_contents(FileContext& context, std::uint32_t object_number, const ByteRange& range,
                         cos::ByteView contents, const Dict& dict, bool decrypted) {
    const cos::ByteView file = context.file;
    if (range[0] > file.size() || range[1] > file.size() - range[0]) return false;
    const std::size_t gap_begin = range[0] + range[1];
    if (range[2] > file.size() || range[2] < gap_begin) return false;
    const std::size_t gap_end = range[2];
    const cos::ByteView gap = file.subspan(gap_begin, gap_end - gap_begin);
    if (!context.spend(gap.size()) || !is_hex_string(gap)) return false;

    const ObjectBytes& objects = context.objects();
    const auto header = objects.sole_offset(object_number);
    if (!header || *header < range[0] || *header >= gap_begin || !objects.only_in(*header, gap_begin, gap_end)) {
        return false;
    }
    // The dictionary must close within the second range.
    const std::size_t signed_end = range[3] > file.size() - gap_end ? file.size() : gap_end + range[3];
    const Expected want{object_number, gap_begin, gap_end, range, contents, dict, decrypted};
    Lexer lexer{file.first(signed_end), static_cast<std::size_t>(*header)};
    const bool matches = dictionary_matches(lexer, want);
    return context.spend(lexer.pos - *header) && matches;
}

}  // namespace folivant::pdf::verify
