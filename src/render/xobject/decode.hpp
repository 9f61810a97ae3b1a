#pragma once
// Which decoding an image XObject or an inline image takes, by its mask flag
// and last filter, and the size checks that come before any decoding.

#include <expected>
#include <optional>
#include <string>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/reader/reader.hpp"
#include "render/canvas/canvas.hpp"
#include "render/color.hpp"
#include "render/resources.hpp"
#include "render/xobject/image.hpp"

namespace folivant::render::xobject {

// The image mask flag (ImageMask, else IM).
bool is_image_mask(const parser::reader::PdfReader& reader, const cos::object::Dict& dict);

// The bytes of samples decoding an image (or soft mask) of this dictionary
// takes, as the render charges them before reading its data: its rows at
// their depth (a stencil mask's at one bit a pixel). None for JPEG data,
// charged as their frame is decoded, at the scale it is decoded at, for
// data of a kind not drawn and for samples past max_image_samples (refused
// before any is decoded).
std::uint64_t decoded_bytes(const parser::reader::PdfReader& reader, const cos::object::Dict& dict,
                            const Resources& resources);

// The steps of tint transforms that converting the image's samples may
// take: its pixels times the colour space's cost when it has several
// components (one component goes through a table of at most 256 colours,
// and a mask through none). None for JPEG data, charged as their frame is
// decoded.
std::uint64_t conversion_steps(const parser::reader::PdfReader& reader, const cos::object::Dict& dict,
                               const Resources& resources);

// An image's pixels, kept at the size `shown` calls for; `fill` paints a
// stencil mask. Its data are decoded as `decoding` says, its soft mask's
// (which other images may share) as `mask_decoding` says; `afford` takes
// the work of JPEG frames as they are decoded. An inline image is decoded
// here too, with its dictionary written out in full.
Drawn decode_image(const parser::reader::PdfReader& reader, const StoredImage& image, const Resources& resources,
                   const color::Rgb& fill, Decoding decoding, Decoding mask_decoding, const Shown& shown,
                   const AffordDecoding& afford);

}  // namespace folivant::render::xobject
