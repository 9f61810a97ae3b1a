#pragma once
// Object lookups of the redaction code: a reference is looked up once in
// the document's objects and not followed further.

#include <cstdint>
#include <functional>
#include <map>

#include "cos/object.hpp"

namespace folivant::pdf::redact {

using Objects = std::map<std::uint32_t, cos::object::Object>;

inline const cos::object::Object* look_up(const Objects& objects, const cos::object::Object& value) {
    const auto ref = value.as_reference();
    if (!ref) return &value;
    const auto it = objects.find(ref->num);
    return it != objects.end() ? &it->second : nullptr;
}

// A dictionary, or a stream's dictionary, directly or through one reference.
inline const cos::object::Dict* look_up_dict(const Objects& objects, const cos::object::Object* value) {
    if (value == nullptr) return nullptr;
    const cos::object::Object* found = look_up(objects, *value);
    return found != nullptr ? found->dict_like() : nullptr;
}

inline const cos::object::Array* look_up_array(const Objects& objects, const cos::object::Object* value) {
    if (value == nullptr) return nullptr;
    const cos::object::Object* found = look_up(objects, *value);
    return found != nullptr ? found->as_array() : nullptr;
}

// The object a value stands for, as parsers' and readers' lookups take
// it: null for a reference to nothing.
inline std::function<const cos::object::Object&(const cos::object::Object&)> resolver(const Objects& objects) {
    return [&objects](const cos::object::Object& value) -> const cos::object::Object& {
        static const cos::object::Object missing;
        const cos::object::Object* found = look_up(objects, value);
        return found != nullptr ? *found : missing;
    };
}

}  // namespace folivant::pdf::redact
