#pragma once
// How far the data of one stream may decode, judged by the stream alone:
// by the bytes it stores and, for an image, by the samples its size calls
// for. Readers that decode images bound each by these instead of by what
// the other streams of the file decoded before it, so that a file of many
// large images gives every one, while a decompression bomb still costs
// little.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "parser/filters/filters.hpp"

namespace folivant::parser::filters {

// One Flate stage expands data at most about 1,032 times and one LZW stage
// about 2,560 times; only data compressed twice over (the form a
// decompression bomb takes) goes further than this.
inline constexpr std::uint64_t max_expansion = 4096;
// What any stream may decode to however few bytes it stores.
inline constexpr std::uint64_t expansion_floor = std::uint64_t{64} << 10;

// The most `stored` bytes may decode to: the floor and max_expansion
// times the stored bytes, at most max_output.
inline std::size_t expansion_limit(std::size_t stored) {
    const std::uint64_t most = std::min<std::uint64_t>(stored, max_output) * max_expansion + expansion_floor;
    return static_cast<std::size_t>(std::min<std::uint64_t>(most, max_output));
}

// The most the data of an image whose size calls for `samples` bytes may
// decode to: twice its samples (room for the predictor's byte per row, a
// surplus the image drops, the output of earlier filters of a chain) and
// the floor, within expansion_limit of its stored bytes.
inline std::size_t image_data_limit(std::uint64_t samples, std::size_t stored) {
    const std::uint64_t room = std::min<std::uint64_t>(samples, max_output) * 2 + expansion_floor;
    return std::min<std::size_t>(static_cast<std::size_t>(std::min<std::uint64_t>(room, max_output)),
                                 expansion_limit(stored));
}

}  // namespace folivant::parser::filters
