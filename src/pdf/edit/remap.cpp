/*
 * Two iterative walks over nested values: one collects reference numbers, the other rewrites them
 * in place through a Renumbering. Both go into arrays and into dictionaries, including a stream's
 * through dict_like. Neither follows a reference into another object.
 */
#include "pdf/edit/remap.hpp"

namespace folivant::pdf::edit {

using cos::object::Array;
using cos::object::Object;
using cos::object::Reference;

void collect_refs_skipping(const Object& object, std::string_view skip, std::vector<std::uint32_t>& out) {
    std::vector<const Object*> pending{&object};
    while (!pending.empty()) {
        const Object* current = pending.back();
        pending.pop_back();
        if (const auto ref = current->as_reference()) {
            out.push_back(ref->num);
        } else if (const Array* array = current->as_array()) {
            // Pushed in reverse, so that numbers come out in entry order.
            for (auto it = array->rbegin(); it != array->rend(); ++it) pending.push_back(&*it);
        } else if (const auto* dict = current->dict_like()) {
            // Values are gathered, then pushed in reverse so entries pop in entry order. Entries
            // named skip are left out at every depth.
            std::vector<const Object*> values;
            for (const auto& entry : *dict) {
                if (entry.key.text != skip) values.push_back(&entry.value);
            }
            pending.insert(pending.end(), values.rbegin(), values.rend());
        }
    }
}

void remap(Object& object, const Renumbering& map, Unmapped unmapped) {
    std::vector<Object*> pending{&object};
    while (!pending.empty()) {
        Object* current = pending.back();
        pending.pop_back();
        auto& value = current->value();
        if (auto* ref = std::get_if<Reference>(&value)) {
            // Only the number changes. With map {3→10} and Unmapped::Null, [3 0 R 4 0 R] becomes
            // [10 0 R null].
            if (const auto it = map.find(ref->num); it != map.end()) {
                ref->num = it->second;
            } else if (unmapped == Unmapped::Null) {
                *current = Object();
            }
        } else if (auto* array = std::get_if<Array>(&value)) {
            // Order does not matter when rewriting, so elements are pushed as they come.
            for (auto& element : *array) pending.push_back(&element);
        } else if (auto* dict = current->dict_like()) {
            for (auto& entry : *dict) pending.push_back(&entry.value);
        }
    }
}

}  // namespace folivant::pdf::edit
