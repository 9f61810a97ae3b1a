#pragma once
// What a content interpreter reads of a page: the resources in force, taken
// through the page tree's inheritance, and the content bytes.

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/reader/reader.hpp"
#include "parser/reader/stream_reads.hpp"

namespace folivant::pdf::extract {

// The page's /Resources or the nearest ancestor's, resolved; null when it
// is missing or not a dictionary.
const cos::object::Dict* page_resources(const parser::reader::PdfReader& reader, const cos::object::Dict& page);

// The page's /Contents read through `reads`: a stream's data as it is, or
// the parts of an array each followed by a line feed. Parts that are no
// stream or are damaged are left out; once one is refused (reads.refused()),
// the rest is not read.
cos::Bytes page_content(parser::reader::StreamReads& reads, const cos::object::Dict& page);

// The page's content as its refusals name it.
parser::reader::StreamRole content_role(const cos::object::Dict& page);

}  // namespace folivant::pdf::extract
