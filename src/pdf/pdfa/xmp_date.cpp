#include "pdf/pdfa/xmp_date.hpp"

#include <array>
#include <cstddef>

namespace folivant::pdf::pdfa {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The two digits at `pos`, when there are two.
std::optional<int> two_digits(std::string_view text, std::size_t pos) {
    if (pos + 2 > text.size() || !is_digit(text[pos]) || !is_digit(text[pos + 1])) return std::nullopt;
    return (text[pos] - '0') * 10 + (text[pos + 1] - '0');
}

void put_two(std::string& out, int value) {
    out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
}

// The time zone after the digits: "Z", or a sign, hours and optional
// minutes, the hours closed by an apostrophe before minutes and the minutes
// by an optional one; an empty zone is none. Validators of PDF/A-1 read
// +HHmm without the apostrophe as no zone.
std::optional<std::string> zone(std::string_view text) {
    if (text.empty()) return std::string();
    if (text == "Z" || text == "Z00'00'" || text == "Z00'00" || text == "Z00") return std::string("Z");
    if (text[0] != '+' && text[0] != '-') return std::nullopt;
    const auto hours = two_digits(text, 1);
    if (!hours || *hours > 23) return std::nullopt;
    std::size_t pos = 3;
    if (pos < text.size() && text[pos] != '\'') return std::nullopt;
    if (pos < text.size()) ++pos;
    int minutes = 0;
    if (pos < text.size()) {
        const auto given = two_digits(text, pos);
        if (!given || *given > 59) return std::nullopt;
        minutes = *given;
        pos += 2;
        if (pos < text.size() && text[pos] == '\'') ++pos;
    }
    if (pos != text.size()) return std::nullopt;
    std::string out(1, text[0]);
    put_two(out, *hours);
    out += ':';
    put_two(out, minutes);
    return out;
}

}  // namespace

std::optional<std::string> xmp_date(std::string_view text) {
    // Validators take a string without the prefix for no date.
    if (!text.starts_with("D:")) return std::nullopt;
    text.remove_prefix(2);
    std::size_t digits = 0;
    while (digits < text.size() && is_digit(text[digits])) ++digits;
    // Year, then two digits for each further field.
    if (digits < 4 || digits > 14 || digits % 2 != 0) return std::nullopt;
    const auto tz = zone(text.substr(digits));
    // Validators of PDF/A-1 take a zone only after the seconds: such a
    // date stays in the information dictionary alone.
    if (!tz || (!tz->empty() && digits < 14)) return std::nullopt;
    std::array<int, 5> fields{1, 1, 0, 0, 0};  // month, day, hour, minute, second
    const std::size_t given = (digits - 4) / 2;
    constexpr std::array<int, 5> lowest{1, 1, 0, 0, 0};
    constexpr std::array<int, 5> highest{12, 31, 23, 59, 59};
    for (std::size_t i = 0; i < given; ++i) {
        fields[i] = *two_digits(text, 4 + 2 * i);
        if (fields[i] < lowest[i] || fields[i] > highest[i]) return std::nullopt;
    }
    // A day at least (validators read a year alone, or a month, as no
    // date), the first of what is not given.
    std::string out(text.substr(0, 4));
    out += '-';
    put_two(out, fields[0]);
    out += '-';
    put_two(out, fields[1]);
    // XMP gives a time with hours and minutes at least, and its zone.
    if (given >= 3) {
        out += 'T';
        put_two(out, fields[2]);
        out += ':';
        put_two(out, fields[3]);
        if (given >= 5) {
            out += ':';
            put_two(out, fields[4]);
        }
        out += *tz;
    }
    return out;
}

}  // namespace folivant::pdf::pdfa
