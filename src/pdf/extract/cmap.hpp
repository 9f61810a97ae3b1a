#pragma once
// The reader of ToUnicode CMaps: the code-to-text blocks of a CMap, and the
// UTF-16BE text they hold. Shared by every content interpreter that needs
// the text of shown strings.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cos/bytes.hpp"

namespace folivant::pdf::extract {

// Character code to UTF-8 text; a later mapping of a code replaces an
// earlier one.
using CodeMap = std::map<std::uint32_t, std::string>;

// One range with a single destination maps at most this many codes (the
// whole two-byte code space); the codes beyond it stay unmapped.
inline constexpr std::uint64_t max_range_codes = 65536;
// Codes are read one or two bytes long, and a map holds every such code it
// maps, each by its last mapping. Of the codes above them it holds at most
// this many: once a mapping would pass that, it and every later mapping of
// such codes are dropped.
inline constexpr std::uint64_t max_wide_codes = (std::uint64_t{1} << 18) - 65536;

// A code map frozen for lookups.
class CodeTexts {
public:
    CodeTexts() = default;
    // Codes ascending, each with its text.
    CodeTexts(std::vector<std::uint32_t> codes, std::vector<std::string> texts);

    // The text of a code, or null when the map has no entry for it.
    const std::string* find(std::uint32_t code) const {
        if (dense_.empty()) return search(code);
        if (code >= dense_.size() || dense_[code] == 0) return nullptr;
        return &texts_[dense_[code] - 1];
    }
    std::size_t size() const { return codes_.size(); }
    bool empty() const { return codes_.empty(); }

private:
    const std::string* search(std::uint32_t code) const;

    std::vector<std::uint32_t> codes_;  // ascending
    std::vector<std::string> texts_;
    // When the codes are few and small, as the two-byte codes of subset
    // fonts are: by code, 1 + the position of its text, 0 for none; found
    // without a search.
    std::vector<std::uint32_t> dense_;
};

// The bfchar and bfrange blocks of a CMap stream's decoded bytes. Never
// fails: whatever cannot be read is skipped. The work is bounded by the
// number of mappings and the size of the map, however much they overlap.
CodeMap parse_cmap(cos::ByteView data);
// The same, frozen for lookups.
CodeTexts cmap_texts(cos::ByteView data);

// UTF-16BE bytes as UTF-8; an odd last byte is a unit of its own and broken
// surrogates become U+FFFD.
std::string utf16be_string(std::string_view bytes);

}  // namespace folivant::pdf::extract
