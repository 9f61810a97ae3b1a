#pragma once
// What a content interpreter reads of a page: the resources in force, taken
// through the page tree's inheritance, and the content bytes.

#include <optional>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/reader/reader.hpp"

namespace folivant::pdf::extract {

// The page's /Resources or the nearest ancestor's, resolved; null when it
// is missing or not a dictionary.
const cos::object::Dict* page_resources(const parser::reader::PdfReader& reader, const cos::object::Dict& page);

// The page's /Contents decoded: a stream's data as it is, or the parts of an
// array each followed by a line feed. Parts that are no stream or do not
// decode are left out.
cos::Bytes page_content(const parser::reader::PdfReader& reader, const cos::object::Dict& page);

// A stream's decoded data, or nothing when the stream does not decode.
std::optional<cos::Bytes> decoded(const parser::reader::PdfReader& reader, const cos::object::Stream& stream);

}  // namespace folivant::pdf::extract
