#pragma once
// The reader of CMaps: the code-to-text blocks of ToUnicode CMaps and the
// UTF-16BE text they hold, shared by every content interpreter that needs
// the text of shown strings; and the code space ranges and CID mappings of
// the CMaps that encode composite fonts, by which shown strings are split
// into codes and measured.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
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

// One code space range of a CMap: the codes of `bytes` bytes (1 to 4)
// whose every byte lies between those of low and high at its place.
struct CodeRange {
    std::uint8_t bytes = 0;
    std::array<std::uint8_t, 4> low{};
    std::array<std::uint8_t, 4> high{};
};

// Codes first..last mapped onto CIDs: onto consecutive ones from `cid`
// (cidrange, cidchar), or all onto `cid` (notdefrange).
struct CidMapping {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint32_t cid = 0;
    bool counting = true;
};

// What one CMap program of a composite font's encoding writes, in order.
struct CidProgram {
    std::vector<CodeRange> code_space;
    std::vector<CidMapping> notdefs;
    std::vector<CidMapping> cids;
    std::string uses;                  // the CMap its usecmap names; empty: none
    std::optional<std::int64_t> wmode;  // its /WMode, when it sets one
};

// The codespacerange, cidrange, cidchar and notdefrange blocks, usecmap
// and /WMode of a CMap program's decoded bytes. Never fails: whatever
// cannot be read is skipped (codes longer than four bytes among them).
CidProgram parse_cid_cmap(cos::ByteView data);

// UTF-16BE bytes as UTF-8; an odd last byte is a unit of its own and broken
// surrogates become U+FFFD.
std::string utf16be_string(std::string_view bytes);

}  // namespace folivant::pdf::extract
