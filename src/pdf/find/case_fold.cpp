#include "pdf/find/case_fold.hpp"

#include <unicode/ustring.h>
#include <unicode/utf16.h>


#include "cos/utf8.hpp"

namespace folivant::pdf::find {

namespace {

std::u16string to_utf16(std::u32string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (const char32_t c : text) {
        if (c <= 0xFFFF) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        }
    }
    return out;
}

std::u32string to_utf32(std::u16string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        UChar32 c = 0;
        U16_NEXT(text.data(), i, text.size(), c);
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

// ICU's full lower-case mapping in the root locale; the text itself when
// ICU fails.
std::u16string icu_lower(const std::u16string& text) {
    if (text.empty()) return text;
    std::u16string out(text.size() + 8, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_strToLower(out.data(), static_cast<int32_t>(out.size()), text.data(),
                                            static_cast<int32_t>(text.size()), "", &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(length), u'\0');
            continue;
        }
        if (U_FAILURE(status)) return text;
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return text;
}

}  // namespace

std::u32string decode_utf8(std::string_view utf8) {
    std::u32string chars;
    std::size_t pos = 0;
    while (pos < utf8.size()) chars.push_back(cos::utf8::decode_one(utf8, pos).value_or(U'\uFFFD'));
    return chars;
}

std::u32string lower_text(std::string_view utf8) { return to_utf32(icu_lower(to_utf16(decode_utf8(utf8)))); }

char32_t CharLowerer::operator()(char32_t ch) {
    if (ch < 0x80) return ch >= U'A' && ch <= U'Z' ? ch + (U'a' - U'A') : ch;
    if (const auto it = seen_.find(ch); it != seen_.end()) return it->second;
    const std::u32string lowered = to_utf32(icu_lower(to_utf16(std::u32string_view(&ch, 1))));
    const char32_t first = lowered.empty() ? ch : lowered.front();
    seen_.emplace(ch, first);
    return first;
}

}  // namespace folivant::pdf::find
