#pragma once
// The field tree that dotted full names imply: one parent field per
// distinct leading path, shared by every field below it.

#include <span>
#include <string_view>

#include "cos/object.hpp"
#include "writer/document.hpp"

namespace folivant::pdf::form {

struct Terminal {
    std::string_view full_name;
    cos::object::Reference ref;  // already stored in the writer
};

// Splits each full name at every "." (empty segments count like any
// other), reserves a number for each new leading path in order of first
// appearance, appends /Parent as the last entry of each terminal below a
// path, writes the parent dictionaries and returns the top level in the
// order its members were first met. Work and memory are linear in the
// total length of the names.
cos::object::Array build_hierarchy(writer::Document& doc, std::span<const Terminal> terminals);

}  // namespace folivant::pdf::form
