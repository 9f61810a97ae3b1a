#pragma once
// A signature dictionary is a signature and nothing else. Referred to from
// anywhere but a field's /V or the catalog's /Perms (an annotation list, a
// page's kids, a resource, an outline, a name tree, the trailer), or
// carrying an annotation /Subtype of its own, it is also something readers
// draw or read, its /Contents (the gap) included, which the signature does
// not cover.

#include <cstdint>
#include <unordered_set>

#include "parser/reader/reader.hpp"

namespace folivant::pdf::verify {

// The numbers of the dictionaries with a /ByteRange that are used as
// something else: one walk over every object and the trailer.
std::unordered_set<std::uint32_t> signatures_used_otherwise(const parser::reader::PdfReader& reader);

}  // namespace folivant::pdf::verify
