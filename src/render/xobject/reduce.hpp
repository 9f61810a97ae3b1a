#pragma once
// Images larger than the page shows them are kept at about the size they
// show: their pixels, handed over one by one at the image's own size, are
// averaged into the pixels of a smaller pixmap as they come, so that the
// memory of an image of any size is that of the pixels it covers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "render/canvas/canvas.hpp"

namespace folivant::render::xobject {

// How large an image shows on the page: device pixels along its own width
// and height. Zero: not known, the image is kept whole. And how it looks
// where it is magnified (canvas::Canvas::draw_image).
struct Shown {
    double width = 0;
    double height = 0;
    canvas::Magnified magnified = canvas::Magnified::Sharp;
};

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Size&) const = default;
};

// Images kept reduced are kept at twice the pixels they show at, at most
// this many pixels, so that the rasteriser's filter makes the last step.
inline constexpr std::uint64_t max_kept_pixels = 64'000'000;
// Images are kept no wider or taller than this: the rasteriser's fixed-point
// sampling of an image loses it from about 32,767 pixels on.
inline constexpr std::uint32_t max_kept_side = 16384;

// The size an image of `own` size is kept at when shown as `shown`: its own
// unless it holds more than four times the pixels it shows, more than
// max_kept_pixels or a side longer than max_kept_side. Drawn magnified with
// sharp pixels along one axis, it is averaged along the other down to the
// pixels it shows there, if it has more.
Size kept_size(Size own, const Shown& shown);

// Averages the pixels of an image of `own` size into a pixmap of `kept`
// size (each side at most its own) as the rows come.
class Reducer {
public:
    // None when the kept pixels cannot be allocated.
    static std::optional<Reducer> create(Size own, Size kept);

    Reducer(Reducer&&) noexcept = default;
    Reducer& operator=(Reducer&&) noexcept = default;

    // The next `n` pixels of the current row (premultiplied words
    // 0xAARRGGBB); a row may come in several pieces. end_row() after the
    // row's own.width pixels.
    void add(const std::uint32_t* pixels, std::size_t n);
    // The whole current row as own.width one-bit samples, the first in the
    // first byte's high bit: `zero` for each 0, `one` for each 1. The ones
    // under each kept pixel are counted a byte at a time.
    void add_bits(const std::uint8_t* bits, std::uint32_t zero, std::uint32_t one);
    void end_row();
    // The pixmap, once every row is handed over (rows not handed over stay
    // transparent).
    canvas::Pixmap finish() &&;

private:
    Reducer(canvas::Pixmap pixmap, Size own, Size kept);
    // The first own column of kept column `c`.
    std::uint32_t edge(std::uint32_t c) const {
        return static_cast<std::uint32_t>((std::uint64_t{c} * own_.width + kept_.width - 1) / kept_.width);
    }
    std::uint32_t kept_row(std::uint32_t y) const {
        return static_cast<std::uint32_t>(std::uint64_t{y} * kept_.height / own_.height);
    }
    void emit();

    canvas::Pixmap pixmap_;
    Size own_;
    Size kept_;
    bool direct_ = false;          // kept at its own size: pixels go straight in
    bool same_width_ = false;      // kept as wide as its own: columns map one to one
    std::uint32_t y_ = 0;          // the own row being handed over
    std::uint32_t x_ = 0;          // the own column next
    std::uint32_t column_ = 0;     // the kept column of x_
    std::uint32_t rows_ = 0;       // own rows summed into the kept row
    std::vector<std::uint32_t> edges_;  // the first own column of each kept column, and own.width
    std::vector<std::uint64_t> sums_;   // a, r, g, b of each kept column
    // For the two numbers of own rows a kept row sums: 2^40 over the count
    // of own pixels in each kept column (0: divide instead).
    std::array<std::pair<std::uint32_t, std::vector<std::uint64_t>>, 2> factors_;
};

}  // namespace folivant::render::xobject
