#pragma once
// Images written as PDF image XObjects: the image's bytes as they are under
// a dictionary that describes them, plus a soft-mask image when the image
// has transparency. Nothing is decoded or recompressed.

#include "cos/object.hpp"
#include "images/image.hpp"
#include "writer/document.hpp"

namespace folivant::pdf::image {

// The image XObject of a soft mask: its samples under Type, Subtype, Width,
// Height, ColorSpace DeviceGray, BitsPerComponent and Filter FlateDecode.
cos::object::Stream mask_stream(const images::SoftMask& mask);

// Type, Subtype, Width, Height, BitsPerComponent, ColorSpace, Filter and,
// with a decode list, Decode; no SMask, no Length.
cos::object::Dict image_xobject_dict(const images::Image& image);

// Adds the soft mask (when there is one) and then the image to the writer;
// returns the image's reference. With `opaque` (files that may hold no
// transparency) an image with alpha is composited onto white instead and
// written without a soft mask.
cos::object::Reference build_image(writer::Document& doc, const images::Image& image,
                                   bool opaque = false);

}  // namespace folivant::pdf::image
