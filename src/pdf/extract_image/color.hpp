#pragma once
// How the stored form of an image maps to a PNG file: the filter that
// decides whether its bytes are JPEG, and its colour space as a PNG colour
// layout.

#include <optional>
#include <span>
#include <string>

#include "cos/object.hpp"
#include "images/export.hpp"
#include "parser/reader/reader.hpp"

namespace folivant::pdf::extract_image {

// The name of the last filter of /Filter (a name, or the last element of a
// non-empty array), references followed; none otherwise.
std::optional<std::string> terminal_filter(const parser::reader::PdfReader& reader, const cos::object::Dict& stream);

// The layout for a colour space: the device and calibrated gray, RGB and
// CMYK spaces, ICC-based spaces by their component count, and indexed spaces
// over those. Separation, DeviceN, Lab, Pattern and names of page resources
// give none.
std::optional<images::export_::PngColor> resolve_color(const parser::reader::PdfReader& reader,
                                                       const cos::object::Object& space);

// True for the spaces extraction leaves out by design, which
// resolve_color gives no layout for: Separation, DeviceN and Lab, also as
// the base of an indexed space.
bool is_left_out_space(const parser::reader::PdfReader& reader, const cos::object::Object& space);

// [/Indexed base hival lookup] as an indexed layout whose palette holds RGB
// triples for the entries 0 to hival that the lookup data covers, at most
// 256 (as many as 8-bit samples index and PNG holds).
std::optional<images::export_::PngColor> resolve_indexed(const parser::reader::PdfReader& reader,
                                                         std::span<const cos::object::Object> elements);

}  // namespace folivant::pdf::extract_image
