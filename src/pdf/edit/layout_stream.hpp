#pragma once
// Object and cross-reference streams: how a file stored its objects, not
// content of the document.

#include "cos/object.hpp"

namespace folivant::pdf::edit {

inline bool is_layout_stream(const cos::object::Object& object) {
    const auto* stream = object.as_stream();
    if (stream == nullptr) return false;
    const cos::object::Object* type = stream->dict.get("Type");
    return type != nullptr && (type->is_name("ObjStm") || type->is_name("XRef"));
}

}  // namespace folivant::pdf::edit
