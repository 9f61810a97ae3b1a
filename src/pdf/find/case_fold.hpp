#pragma once
// Unicode lower-casing for case-insensitive search, by ICU's full case
// mappings of the root locale.

#include <string>
#include <string_view>
#include <unordered_map>

namespace folivant::pdf::find {

// The characters of UTF-8 text; invalid sequences become U+FFFD.
std::u32string decode_utf8(std::string_view utf8);

// The text's characters lower-cased as a whole string: context-dependent
// rules apply (a capital sigma that ends a word becomes final sigma) and
// the result may be longer than the text. Invalid UTF-8 becomes U+FFFD.
std::u32string lower_text(std::string_view utf8);

// The first character of one character's full lower-case mapping, so that
// each shown character stays one character of the haystack. Remembers what
// it has looked up beyond ASCII, whose letters it lowers itself.
class CharLowerer {
public:
    char32_t operator()(char32_t ch);

private:
    std::unordered_map<char32_t, char32_t> seen_;
};

}  // namespace folivant::pdf::find
