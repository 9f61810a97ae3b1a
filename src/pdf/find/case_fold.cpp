#include "pdf/find/case_fold.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "cos/utf8.hpp"

namespace folivant::pdf::find {

namespace {

Folded itself(char32_t ch) { return Folded{{ch, 0, 0}, 1}; }

// ICU's full case folding of one character; the character itself when
// ICU fails or the character is not a scalar value.
Folded icu_fold(char32_t ch) {
    if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return itself(ch);
    std::array<UChar, 2> in{};
    int32_t in_length = 0;
    U16_APPEND_UNSAFE(in.data(), in_length, static_cast<UChar32>(ch));
    // Full foldings are at most three characters of the basic plane.
    std::array<UChar, 8> out{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strFoldCase(out.data(), static_cast<int32_t>(out.size()), in.data(), in_length,
                                         U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status) || length <= 0 || length > static_cast<int32_t>(out.size())) return itself(ch);
    Folded folded;
    int32_t i = 0;
    while (i < length) {
        if (folded.size == folded.chars.size()) return itself(ch);
        UChar32 c = 0;
        U16_NEXT(out.data(), i, length, c);
        folded.chars[folded.size++] = static_cast<char32_t>(c);
    }
    return folded;
}

}  // namespace

std::u32string decode_utf8(std::string_view utf8) {
    std::u32string chars;
    std::size_t pos = 0;
    while (pos < utf8.size()) chars.push_back(cos::utf8::decode_one(utf8, pos).value_or(U'\uFFFD'));
    return chars;
}

Folded CaseFolder::operator()(char32_t ch) {
    if (ch < 0x80) return itself(ch >= U'A' && ch <= U'Z' ? ch + (U'a' - U'A') : ch);
    // Its Turkic folding, which drops the dot that i already has.
    if (ch == U'\u0130') return itself(U'i');
    if (const auto it = seen_.find(ch); it != seen_.end()) return it->second;
    const Folded folded = icu_fold(ch);
    seen_.emplace(ch, folded);
    return folded;
}

std::u32string CaseFolder::fold(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (const char32_t ch : text) out += (*this)(ch).view();
    return out;
}

}  // namespace folivant::pdf::find
