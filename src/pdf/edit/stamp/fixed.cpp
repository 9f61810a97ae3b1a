/*
 * Formats numbers and text for stamp content streams. Numbers go through std::to_chars, which
 * ignores the locale, and text becomes a WinAnsi literal-string body with escapes.
 */
#include "pdf/edit/stamp/fixed.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "cos/serialize.hpp"
#include "cos/utf8.hpp"
#include "pdf/helvetica.hpp"

namespace folivant::pdf::edit {

void put_fixed(std::string& out, double value, int decimals) {
    if (!std::isfinite(value)) value = 0;
    value = std::clamp(value, -cos::serialize::max_real, cos::serialize::max_real);
    // Ten integer digits, a sign, a point and the decimals.
    std::array<char, 64> buf;
    const auto [end, ec] =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
    (void)ec;
    out.append(buf.data(), end);
}

void put_fixed_list(std::string& out, std::initializer_list<double> values, int decimals) {
    bool first = true;
    for (const double value : values) {
        if (!first) out += ' ';
        first = false;
        put_fixed(out, value, decimals);
    }
}

std::string escape_pdf_literal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A character that fails to decode, or has no WinAnsi code, is written as '?'.
        const auto c = cos::utf8::decode_one(text, pos);
        const auto code = c ? helvetica::unicode_to_winansi(*c) : std::nullopt;
        const std::uint8_t byte = code.value_or('?');
        // Parentheses and the backslash are escaped so that the string's delimiters stay balanced.
        if (byte == '(' || byte == ')' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte < 32 || byte > 126) {
            out += '\\';
            // Three octal digits, high bits first: byte 233 gives 233>>6 = 3, (233>>3)&7 = 5 and
            // 233&7 = 1, so it is written \351.
            out += static_cast<char>('0' + (byte >> 6));
            out += static_cast<char>('0' + ((byte >> 3) & 7));
            out += static_cast<char>('0' + (byte & 7));
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

}  // namespace folivant::pdf::edit
