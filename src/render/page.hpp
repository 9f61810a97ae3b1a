#pragma once
// Rendering one page of an opened file: the visible box, the rotation, the
// raster, the background, the transform from page space to pixels, then the
// content interpreter; and the raster as an 8-bit RGBA PNG.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/reader/reader.hpp"
#include "render/canvas/canvas.hpp"
#include "render/error.hpp"

namespace folivant::render {

struct RenderOptions {
    float scale = 1;                                        // pixels per point
    std::uint32_t max_dim = 0;                              // largest width or height; 0: no limit
    std::optional<std::array<std::uint8_t, 4>> background;  // straight RGBA; none: transparent
};

template <typename T>
using RenderResult = std::expected<T, RenderError>;

// The inherited entry's four first elements, each a number; none for any
// other shape.
std::optional<std::array<float, 4>> inherited_rect(const parser::reader::PdfReader& reader,
                                                   const cos::object::Dict& page, std::string_view key);

RenderResult<canvas::Pixmap> render_page(const parser::reader::PdfReader& reader, const cos::object::Dict& page,
                                         const RenderOptions& options);

RenderResult<cos::Bytes> render_page_to_png(const parser::reader::PdfReader& reader, const cos::object::Dict& page,
                                            const RenderOptions& options);

}  // namespace folivant::render
