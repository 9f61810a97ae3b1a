#pragma once
// A plane of coverage bytes over a box of whole pixels, kept as a
// rasteriser surface so that paint can go through it: a clip drawn once and
// used by every paint while it stands, or what one paint covers.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "render/canvas/box.hpp"

using cairo_surface_t = struct _cairo_surface;

namespace folivant::render::canvas {

class Mask {
public:
    // Every byte 0; none when the box is empty or cannot be allocated.
    static std::optional<Mask> create(const PixelBox& box);

    Mask(Mask&& other) noexcept;
    Mask& operator=(Mask&& other) noexcept;
    Mask(const Mask&) = delete;
    Mask& operator=(const Mask&) = delete;
    ~Mask();

    const PixelBox& box() const { return box_; }
    std::size_t bytes() const;
    cairo_surface_t* surface() const { return surface_; }

    // The bytes of device row y (within the box), from the box's left side.
    // mark_dirty() after writing, before the rasteriser reads again.
    std::uint8_t* row(std::int32_t y);
    const std::uint8_t* row(std::int32_t y) const;
    void mark_dirty();

    // Every row at once, for a loop over them: the rasteriser's pending
    // drawing is flushed once rather than at each row.
    struct Rows {
        std::uint8_t* data;
        std::size_t stride;
        std::int32_t top;
        std::uint8_t* row(std::int32_t y) const { return data + static_cast<std::size_t>(y - top) * stride; }
    };
    Rows rows() const;

    // Each byte times the other mask's at the same pixel (0 where the other
    // has none), and times `alpha`.
    void multiply(const Mask& other, float alpha = 1.0f);

    // The pixels covered in part (neither 0 nor 255), which the rasteriser
    // blends one by one when paint goes through the mask: counted by
    // measure() after drawing, and by multiply().
    void measure();
    std::uint64_t partial() const { return partial_; }

private:
    Mask(cairo_surface_t* surface, const PixelBox& box) : surface_(surface), box_(box) {}

    cairo_surface_t* surface_ = nullptr;
    PixelBox box_;
    std::uint64_t partial_ = 0;
};

}  // namespace folivant::render::canvas
