/*
 * Parses the two DER time types into calendar fields and writes them back as ISO 8601 text.
 * read_time accepts only the fixed-length forms that end in Z and carry seconds. It reads each
 * field with digits, widens two-digit years and rejects impossible dates. time_text zero-pads each
 * field.
 */
#include "pdf/verify/der_time.hpp"

#include <array>
#include <charconv>

namespace folivant::pdf::verify {

namespace {

// Returns the count decimal digits from at as one number, or none on any non-digit; the caller
// guarantees those bytes exist.
std::optional<int> digits(cos::ByteView text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Gregorian rule: 2000 is a leap year, 1900 is not. month must already lie in 1..12 because it
// indexes the table, which read_time's short-circuit check ensures.
int days_in_month(int year, int month) {
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[static_cast<std::size_t>(month - 1)];
}

void append_padded(std::string& out, int value, int width) {
    std::array<char, 12> buf;
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    (void)ec;
    // Pads on the left only; a value wider than width, such as year 12345, is written whole.
    for (auto n = end - buf.data(); n < width; ++n) out += '0';
    out.append(buf.data(), end);
}

}  // namespace

std::optional<UtcTime> read_time(const der::Element& element) {
    const cos::ByteView text = element.content;
    std::size_t year_digits = 0;
    // 13 bytes is twelve digits plus Z and 15 is fourteen plus Z, so every digits() read below
    // stays in bounds.
    if (element.tag == der::utc_time && text.size() == 13) year_digits = 2;
    if (element.tag == der::generalized_time && text.size() == 15) year_digits = 4;
    if (year_digits == 0 || text.back() != 'Z') return std::nullopt;

    const auto year = digits(text, 0, year_digits);
    const std::size_t at = year_digits;
    const auto month = digits(text, at, 2);
    const auto day = digits(text, at + 2, 2);
    const auto hour = digits(text, at + 4, 2);
    const auto minute = digits(text, at + 6, 2);
    const auto second = digits(text, at + 8, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;

    UtcTime t{*year, *month, *day, *hour, *minute, *second};
    // Two-digit years pivot at 50: 49 becomes 2049, 50 becomes 1950.
    if (year_digits == 2) t.year += t.year < 50 ? 2000 : 1900;
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > days_in_month(t.year, t.month)) return std::nullopt;
    if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
    return t;
}

std::string time_text(const UtcTime& time) {
    std::string out;
    append_padded(out, time.year, 4);
    out += '-';
    append_padded(out, time.month, 2);
    out += '-';
    append_padded(out, time.day, 2);
    out += 'T';
    append_padded(out, time.hour, 2);
    out += ':';
    append_padded(out, time.minute, 2);
    out += ':';
    append_padded(out, time.second, 2);
    out += 'Z';
    return out;
}

}  // namespace folivant::pdf::verify
