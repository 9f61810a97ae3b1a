#pragma once
// How font readers shared by the document readers and the editor follow
// references: through the reader of a file, or through an editable
// document's objects.

#include <cstdint>
#include <functional>
#include <map>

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

// Resolving through numbered objects held in a map (an editable
// document's): a reference is looked up once; one to nothing is null.
inline Resolve resolver(const std::map<std::uint32_t, cos::object::Object>& objects) {
    return [&objects](const cos::object::Object& value) -> const cos::object::Object& {
        static const cos::object::Object missing;
        const auto ref = value.as_reference();
        if (!ref) return value;
        const auto it = objects.find(ref->num);
        return it != objects.end() ? it->second : missing;
    };
}

}  // namespace folivant::pdf
