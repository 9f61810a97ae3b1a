/*
 * Owns one A8 cairo image surface laid over a PixelBox, handed out only by create(), and moved but
 * never copied, so exactly one Mask destroys each surface. Reads of the bytes go through rows(),
 * which flushes cairo first; writes must be followed by mark_dirty() before cairo draws with the
 * surface again. multiply() and measure() both recount partial_, the number of bytes strictly
 * between 0 and 255.
 */
#include "render/canvas/mask.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace folivant::render::canvas {

std::optional<Mask> Mask::create(const PixelBox& box) {
    if (box.empty()) return std::nullopt;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, box.width(), box.height());
    // On failure cairo hands back an error surface rather than null, so the status is checked and
    // that surface destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    return Mask(surface, box);
}

Mask::Mask(Mask&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)), box_(other.box_), partial_(other.partial_) {}

Mask& Mask::operator=(Mask&& other) noexcept {
    if (this != &other) {
        if (surface_ != nullptr) cairo_surface_destroy(surface_);
        surface_ = std::exchange(other.surface_, nullptr);
        box_ = other.box_;
        partial_ = other.partial_;
    }
    return *this;
}

Mask::~Mask() {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

std::size_t Mask::bytes() const {
    return static_cast<std::size_t>(cairo_image_surface_get_stride(surface_)) * static_cast<std::size_t>(box_.height());
}

std::uint8_t* Mask::row(std::int32_t y) { return rows().row(y); }

const std::uint8_t* Mask::row(std::int32_t y) const { return rows().row(y); }

Mask::Rows Mask::rows() const {
    // Pending cairo drawing must reach the bytes before they are read.
    cairo_surface_flush(surface_);
    return {cairo_image_surface_get_data(surface_), static_cast<std::size_t>(cairo_image_surface_get_stride(surface_)),
            box_.y0};
}

void Mask::mark_dirty() { cairo_surface_mark_dirty(surface_); }

void Mask::multiply(const Mask& other, float alpha) {
    const PixelBox both = box_.meet(other.box_);
    // Alpha as a byte, e.g. 0.5 gives lround(127.5) = 128.
    const auto scale = static_cast<std::uint32_t>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255.0f));
    const Rows outs = rows();
    const Rows ins = other.rows();
    partial_ = 0;
    for (std::int32_t y = box_.y0; y < box_.y1; ++y) {
        std::uint8_t* out = outs.row(y);
        const bool inside = y >= both.y0 && y < both.y1;
        const std::uint8_t* in = inside ? ins.row(y) : nullptr;
        for (std::int32_t x = box_.x0; x < box_.x1; ++x) {
            const bool covered = inside && x >= both.x0 && x < both.x1;
            // Each mask is indexed from its own left side; pixels outside the other's box become
            // 0.
            const std::uint32_t v = covered ? std::uint32_t{out[x - box_.x0]} * in[x - other.box_.x0] * scale : 0;
            // v / (255 * 255), rounded.
            const auto byte = static_cast<std::uint8_t>((v + 32512) / 65025);
            out[x - box_.x0] = byte;
            partial_ += byte != 0 && byte != 255;
        }
    }
    // Tells cairo its cached view of the bytes is stale.
    mark_dirty();
}

void Mask::measure() {
    const Rows ins = rows();
    const auto width = static_cast<std::size_t>(box_.width());
    partial_ = 0;
    for (std::int32_t y = box_.y0; y < box_.y1; ++y) {
        const std::uint8_t* in = ins.row(y);
        std::size_t x = 0;
        // Eight bytes at a time past runs wholly empty or wholly covered,
        // which most of a mask is.
        for (; x + 8 <= width; x += 8) {
            std::uint64_t eight = 0;
            std::memcpy(&eight, in + x, 8);
            // A run of eight bytes all 0 or all 255 holds no partial pixel; memcpy avoids
            // unaligned loads.
            if (eight == 0 || eight == ~std::uint64_t{0}) continue;
            for (std::size_t i = x; i < x + 8; ++i) partial_ += in[i] != 0 && in[i] != 255;
        }
        for (; x < width; ++x) partial_ += in[x] != 0 && in[x] != 255;
    }
}

}  // namespace folivant::render::canvas
