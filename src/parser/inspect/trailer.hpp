#pragma once
// Small readers of raw file facts shared by opening and the file
// inspection.

#include <cstddef>
#include <optional>
#include <string_view>

#include "cos/bytes.hpp"
#include "cos/object.hpp"

namespace folivant::parser::inspect {

// The bytes of the first string of /ID when /ID is a direct, non-empty
// array whose first element is a direct string; else empty.
cos::Bytes trailer_id0(const cos::object::Dict& trailer);

// Where `needle` (not empty) first occurs in `haystack`.
std::optional<std::size_t> find(cos::ByteView haystack, std::string_view needle);

}  // namespace folivant::parser::inspect
