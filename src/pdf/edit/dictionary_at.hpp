#pragma once
// The dictionary an edit changes at an object number.

#include "pdf/edit/editable_doc.hpp"

namespace folivant::pdf::edit {

// The dictionary at a number (a stream's own, its data kept); a missing
// object or one of another kind is replaced by an empty dictionary.
inline cos::object::Dict& dictionary_at(ObjectMap& objects, std::uint32_t num) {
    cos::object::Object& object = objects[num];
    if (cos::object::Dict* dict = object.dict_like()) return *dict;
    object = cos::object::Object(cos::object::Dict());
    return *object.as_dict();
}

}  // namespace folivant::pdf::edit
