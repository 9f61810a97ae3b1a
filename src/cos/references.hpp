#pragma once
// A walk over the references inside an object (a stream's dictionary, not
// its data), with an explicit stack so that deep nesting costs no native
// stack.

#include <vector>

#include "cos/object.hpp"

namespace folivant::cos::object {

// Calls `visit` with each reference inside `object`, in no set order, until
// it returns false. False when a visit stopped the walk.
template <typename Visit>
bool each_reference(const Object& object, Visit&& visit) {
    std::vector<const Object*> pending{&object};
    while (!pending.empty()) {
        const Object* current = pending.back();
        pending.pop_back();
        if (const auto ref = current->as_reference()) {
            if (!visit(*ref)) return false;
        } else if (const Array* array = current->as_array()) {
            for (const Object& element : *array) pending.push_back(&element);
        } else if (const Dict* dict = current->dict_like()) {
            for (const auto& entry : *dict) pending.push_back(&entry.value);
        }
    }
    return true;
}

}  // namespace folivant::cos::object
