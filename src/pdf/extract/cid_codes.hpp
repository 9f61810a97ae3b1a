#pragma once
// How a composite font's codes are split and numbered: its CMap's code
// space ranges take the bytes of a shown string as codes of one to four
// bytes, and its CID mappings give each code the CID its widths and glyphs
// are found by.

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "pdf/extract/cmap.hpp"

namespace folivant::pdf::extract {

// Calls each(code, length); false when it returns false.
template <typename Each>
bool go_on(Each& each, std::uint32_t code, std::size_t length) {
    if constexpr (std::is_same_v<decltype(each(code, length)), bool>) {
        return each(code, length);
    } else {
        each(code, length);
        return true;
    }
}

class CidCodes {
public:
    // Code space ranges a CMap may give: more (real CMaps give a few) and
    // it is not read.
    static constexpr std::size_t max_code_ranges = 64;

    // Identity-H: two-byte codes, each its own CID.
    CidCodes() = default;
    static CidCodes identity(bool vertical);

    // The CMap that programs make, each using the one before it (its
    // mappings written over the earlier ones'), with all their code space
    // ranges. Programs without any code space range, or with more than
    // max_code_ranges together, make none.
    static std::optional<CidCodes> merged(std::span<const CidProgram* const> programs, bool vertical);

    // Calls `each(code, length)` for the codes of a shown string in order:
    // the bytes that match a code space range, or, where none matches, as
    // many as the shortest range whose first byte matches takes (else the
    // shortest range), up to the end of the string. An `each` that returns
    // false stops the walk.
    template <typename Each>
    void each_code(std::string_view bytes, Each&& each) const {
        std::size_t i = 0;
        while (i < bytes.size()) {
            const std::size_t length = code_length(bytes.substr(i));
            std::uint32_t code = 0;
            for (std::size_t k = 0; k < length; ++k) code = (code << 8) | static_cast<std::uint8_t>(bytes[i + k]);
            if (!go_on(each, code, length)) return;
            i += length;
        }
    }

    // The CID of a code; 0 (the missing glyph) when the CMap maps it to
    // none.
    std::uint32_t cid(std::uint32_t code) const;

    bool vertical() const { return vertical_; }
    // What the CMap holds, in entries.
    std::size_t weight() const { return ranges_.size() + spans_.size(); }

private:
    struct Span {
        std::uint32_t first;
        std::uint32_t last;
        std::uint32_t cid;
        bool counting;
    };

    // The length of the code at the start of `rest` (not empty).
    std::size_t code_length(std::string_view rest) const;

    // Indexes the code space ranges, so that a code of one or two bytes is
    // matched in one step.
    void index_ranges();

    bool identity_ = true;
    bool vertical_ = false;
    std::vector<CodeRange> ranges_;
    std::bitset<256> one_byte_;           // the one-byte codes in range
    // By first byte, the second bytes of the two-byte codes in range; empty:
    // none.
    std::vector<std::bitset<256>> two_byte_;
    std::vector<CodeRange> wide_ranges_;  // those of three and four bytes
    // The length of the shortest range whose first byte takes the byte; 0:
    // none.
    std::array<std::uint8_t, 256> by_first_{};
    std::uint8_t shortest_ = 1;
    std::vector<Span> spans_;  // ascending, none overlapping
};

// Calls `each(code, length)` for the codes of a shown string: as `cids`
// splits them for a composite font, one byte each for a simple font
// (null). An `each` that returns false stops the walk.
template <typename Each>
void each_code(const CidCodes* cids, std::string_view bytes, Each&& each) {
    if (cids != nullptr) {
        cids->each_code(bytes, each);
        return;
    }
    for (const char c : bytes) {
        if (!go_on(each, static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)), 1)) return;
    }
}

}  // namespace folivant::pdf::extract
