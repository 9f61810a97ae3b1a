#pragma once
// Images larger than the page shows them are kept at about the size they
// show: their rows, written one by one at the image's own size, are
// averaged into the pixels of a smaller pixmap as they come, so that the
// memory of an image of any size is that of the pixels it covers.

#include <cstdint>
#include <optional>
#include <vector>

#include "render/canvas/canvas.hpp"

namespace folivant::render::xobject {

// How large an image shows on the page: device pixels along its own width
// and height. Zero: not known, the image is kept whole.
struct Shown {
    double width = 0;
    double height = 0;
};

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Size&) const = default;
};

// Images kept reduced are kept at twice the pixels they show at, at most
// this many pixels, so that the rasteriser's filter makes the last step.
inline constexpr std::uint64_t max_kept_pixels = 64'000'000;

// The size an image of `own` size is kept at when shown as `shown`: its own
// unless it holds more than four times the pixels it shows (or more than
// max_kept_pixels).
Size kept_size(Size own, const Shown& shown);

class Reducer {
public:
    // None when the pixmap cannot be allocated.
    static std::optional<Reducer> create(Size own, Size kept);

    // The row to write next: own.width premultiplied pixel words
    // (0xAARRGGBB); commit() when written.
    std::uint32_t* row();
    void commit();
    // The pixmap, once every row is committed.
    canvas::Pixmap finish() &&;

private:
    Reducer(canvas::Pixmap pixmap, Size own, Size kept);
    void emit();

    canvas::Pixmap pixmap_;
    Size own_;
    Size kept_;
    std::uint32_t y_ = 0;  // the source row being written
    std::uint32_t rows_ = 0;  // source rows summed into the kept row
    std::vector<std::uint32_t> line_;  // the source row, when reducing
    std::vector<std::uint32_t> column_;  // kept column of each source column
    std::vector<std::uint32_t> columns_;  // source columns of each kept column
    std::vector<std::uint64_t> sums_;  // a, r, g, b of each kept column
};

}  // namespace folivant::render::xobject
