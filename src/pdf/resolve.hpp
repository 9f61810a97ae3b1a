#pragma once
// How font readers shared by the document readers and the editor follow
// references: through the reader of a file, or through an editable
// document's objects.

#include <functional>

#include "cos/object.hpp"
#include "parser/reader/reader.hpp"

namespace folivant::pdf {

// The object a value stands for (the value itself when it is no
// reference); null for a reference to nothing.
using Resolve = std::function<const cos::object::Object&(const cos::object::Object&)>;

// Resolving through a file's reader.
inline Resolve resolver(const parser::reader::PdfReader& reader) {
    return [&reader](const cos::object::Object& value) -> const cos::object::Object& { return reader.resolve(value); };
}

}  // namespace folivant::pdf
