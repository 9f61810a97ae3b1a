#pragma once
// Case folding for case-insensitive search: the page's characters and the
// needle's are folded one at a time by one mapping, so that text that
// matches exactly also matches ignoring case.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace folivant::pdf::find {

// The characters of UTF-8 text; invalid sequences become U+FFFD.
std::u32string decode_utf8(std::string_view utf8);

// What one character folds to: one to three characters.
struct Folded {
    std::array<char32_t, 3> chars{};
    std::uint8_t size = 0;
    std::u32string_view view() const { return {chars.data(), size}; }
};

// Unicode's full case folding (ICU's default), taken character by
// character with no regard to the characters around it: ß and ẞ fold to
// ss, the ligature ﬁ to fi, Σ and ς alike to σ. U+0130 (İ) folds to a
// plain i rather than to i and a combining dot, so that "istanbul" finds
// "İSTANBUL" as it finds "ISTANBUL". Remembers what it has looked up
// beyond ASCII, whose letters it folds itself.
class CaseFolder {
public:
    Folded operator()(char32_t ch);
    // Each character of the text folded, in order.
    std::u32string fold(std::u32string_view text);

private:
    std::unordered_map<char32_t, Folded> seen_;
};

}  // namespace folivant::pdf::find
