#pragma once
// Decoding of stream data through its chain of filters. Image compression
// filters are not decoded: the chain stops in front of them and hands back the
// still-compressed image data.
//
// Every step is bounded: one step's output and the output of all steps of a
// chain together stop at `limit` bytes (1 GiB unless a caller asks for less),
// failing with "... exceeds size limit" (PdfError::Kind::FilterLimit).

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/error.hpp"

namespace folivant::parser::filters {

inline constexpr std::size_t max_output = 1073741824;

// Undoes `filters` in order (the first name first), filter i using params[i]
// when there is one. Filter names are raw bytes. Errors are PdfError::Filter.
// `produced`, when given, receives what the steps that finished produced
// together, also when a later one fails: the work a chain did may pass
// what it hands back by far (white space in hexadecimal, compressed).
error::Result<cos::Bytes> apply_filters(cos::ByteView data, std::span<const std::string> filters,
                                        std::span<const std::optional<cos::object::Dict>> params,
                                        std::size_t limit = max_output, std::size_t* produced = nullptr);

// True for the image filters in front of which a chain stops.
bool is_image_filter(std::string_view name);

// zlib data, else raw deflate data. A stream cut short gives what was
// decoded before the cut; a wrong Adler-32 checksum is ignored.
error::Result<cos::Bytes> flate_decode(cos::ByteView data, std::size_t limit = max_output);

// LZW with 9- to 12-bit codes; `early_change` is 0 or 1. Stops quietly at
// the end-of-data code, at the end of the input or at an impossible code.
error::Result<cos::Bytes> lzw_decode(cos::ByteView data, int early_change,
                                     std::size_t limit = max_output);

error::Result<cos::Bytes> ascii_hex_decode(cos::ByteView data, std::size_t limit = max_output);
error::Result<cos::Bytes> ascii85_decode(cos::ByteView data, std::size_t limit = max_output);
error::Result<cos::Bytes> run_length_decode(cos::ByteView data, std::size_t limit = max_output);

// Undoes the TIFF or PNG predictor that `params` name (if any) on data a
// Flate or LZW step decoded. Data the parameters do not fit come back as
// they are.
error::Result<cos::Bytes> predictor_decode(cos::Bytes data, const cos::object::Dict* params,
                                           std::size_t limit = max_output);

}  // namespace folivant::parser::filters
