#pragma once
// How font readers shared by the document readers and the editor follow
// references: through the reader of a file, or through an editable
// document's objects.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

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
// document's) as the reader of a file resolves: an object whose value is
// another reference is followed on, at most max_hops in a row (so a loop
// ends); one to nothing is null.
inline Resolve resolver(const std::map<std::uint32_t, cos::object::Object>& objects) {
    return [&objects](const cos::object::Object& value) -> const cos::object::Object& {
        const cos::object::Object* current = &value;
        for (std::size_t hop = 0; hop < parser::reader::max_hops; ++hop) {
            const auto ref = current->as_reference();
            if (!ref) return *current;
            const auto it = objects.find(ref->num);
            if (it == objects.end()) return parser::reader::shared_null();
            current = &it->second;
        }
        return *current;
    };
}

// The number of the object a reference stands for in the map, its chain
// followed as resolver() follows it; none for a value that is no
// reference, a reference to nothing or a chain past the bound.
inline std::optional<std::uint32_t> resolved_number(const std::map<std::uint32_t, cos::object::Object>& objects,
                                                    const cos::object::Object& value) {
    auto ref = value.as_reference();
    for (std::size_t hop = 0; ref && hop < parser::reader::max_hops; ++hop) {
        const auto it = objects.find(ref->num);
        if (it == objects.end()) return std::nullopt;
        const auto next = it->second.as_reference();
        if (!next) return ref->num;
        ref = next;
    }
    return std::nullopt;
}

}  // namespace folivant::pdf
