#pragma once
// Image data turned into small premultiplied RGBA pixmaps for drawing:
// sampled images of any depth through their colour space, stencil masks in
// the fill colour, JPEG data, and the alpha of a soft mask laid over them.
// Every builder gives no image rather than an error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/error.hpp"
#include "parser/reader/reader.hpp"
#include "render/canvas/canvas.hpp"
#include "render/color.hpp"
#include "render/xobject/reduce.hpp"

namespace folivant::render::xobject {

namespace error = parser::error;

// Images (and soft masks) whose samples take more bytes than this are not
// decoded: the most an image's data may decode to.
inline constexpr std::uint64_t max_image_samples = std::uint64_t{1} << 30;
// A JPEG frame may hold this many pixels whatever size its dictionary
// declares; more only when the dictionary declares them.
inline constexpr std::uint64_t max_jpeg_frame_pixels = 64'000'000;

// An alpha plane of its own size, spread evenly over the image it masks.
struct SoftMask {
    cos::Bytes alpha;  // one byte per sample, rows from the top
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

using Decode = std::optional<std::vector<float>>;

// The Filter entry's names, in order; abbreviations are kept.
std::vector<std::string> filter_names(const parser::reader::PdfReader& reader, const cos::object::Dict& dict);
// The full name of an inline image's abbreviated filter.
std::string_view abbr_filter(std::string_view name);
// The numbers of Decode (or D when there is no Decode).
Decode decode_array(const parser::reader::PdfReader& reader, const cos::object::Dict& dict);

// A width or height entry (or its abbreviation when the entry is missing or
// not a number): positive and non-zero in its low 32 bits, else none.
std::optional<std::uint32_t> dimension(const cos::object::Dict& dict, std::string_view key, std::string_view abbr);

// How an image's data are bounded. The first decoding of an image in a
// render is bounded by the image alone (parser/filters/expansion.hpp), so
// that every image of a page full of large ones is drawn; decoding it again
// (a render that could not keep its pixels) also draws on the reader's
// budget, so that drawing it many times costs no more than the file allows.
enum class Decoding : std::uint8_t { First, Again };

// The data of an image or soft mask whose samples take `samples` bytes
// (none for JPEG data, which are bounded by their stored bytes alone).
error::Result<cos::Bytes> image_data(const parser::reader::PdfReader& reader, const cos::object::Stream& stream,
                                     std::optional<std::uint64_t> samples, Decoding decoding);

std::optional<SoftMask> smask(const parser::reader::PdfReader& reader, const cos::object::Dict& image,
                              Decoding decoding);

// Each builder keeps the image at kept_size() of its size and `shown`.
std::optional<canvas::Pixmap> decode_jpeg(cos::ByteView data, std::uint32_t width, std::uint32_t height,
                                          const std::optional<SoftMask>& mask, const Decode& decode,
                                          const Shown& shown = {});

std::optional<canvas::Pixmap> build_image_mask(std::uint32_t width, std::uint32_t height, cos::ByteView data,
                                               const Decode& decode, const color::Rgb& fill, const Shown& shown = {});

std::optional<canvas::Pixmap> build_from_samples(std::uint32_t width, std::uint32_t height, std::uint32_t bits,
                                                 const color::ColorSpace& space, cos::ByteView data,
                                                 const Decode& decode, const std::optional<SoftMask>& mask,
                                                 const Shown& shown = {});

}  // namespace folivant::render::xobject
