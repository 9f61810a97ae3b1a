#pragma once
// PNG files for tests, written with libpng's classic API from exact rows,
// and chunk-level surgery for damaged files.

#include <cstdint>
#include <string>
#include <vector>

#include "cos/bytes.hpp"

namespace fvtest {
namespace cos = folivant::cos;

struct PngSpec {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    int depth = 8;
    int color_type = 0;  // PNG colour type: 0 gray, 2 RGB, 3 indexed, 4 gray+alpha, 6 RGBA
    bool interlaced = false;
    cos::Bytes rows;     // height rows, packed as PNG stores them
    cos::Bytes palette;  // RGB triples (indexed)
    cos::Bytes trns;     // palette alpha entries (indexed)
};

// Empty on failure (the test then fails on its own checks).
cos::Bytes make_png(const PngSpec& spec);

struct PngChunk {
    std::string type;
    cos::Bytes data;
};

// The chunks after the signature; stops at damaged structure.
std::vector<PngChunk> png_chunks(const cos::Bytes& png);

// A PNG file from chunks, CRCs computed.
cos::Bytes png_from_chunks(const std::vector<PngChunk>& chunks);

}  // namespace fvtest
