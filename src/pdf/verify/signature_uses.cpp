/*
 * Finds the dictionaries with a /ByteRange that are also used as something else. A first pass over
 * the reader's objects collects them, flagging at once any that carries a /Subtype. A second walk
 * visits every value of every object and of the trailer with an explicit stack. It records each
 * reference to a signature found anywhere but under a /V key or in the resolved /Perms dictionary
 * of the root.
 */
#include "pdf/verify/signature_uses.hpp"

#include <vector>

namespace folivant::pdf::verify {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;

}  // namespace

std::unordered_set<std::uint32_t> signatures_used_otherwise(const parser::reader::PdfReader& reader) {
    std::unordered_set<std::uint32_t> signatures;
    std::unordered_set<std::uint32_t> out;
    for (const auto& [num, object] : reader.objects) {
        const Dict* dict = object.as_dict();
        if (dict == nullptr || !dict->contains_key("ByteRange")) continue;
        signatures.insert(num);
        if (dict->contains_key("Subtype")) out.insert(num);
    }
    // With no signature, no reference can name one, so the walk is skipped.
    if (signatures.empty()) return out;

    const auto root = reader.root();
    const Object* perms_entry = root ? (*root)->get("Perms") : nullptr;
    const Dict* perms = perms_entry != nullptr ? reader.resolve(*perms_entry).as_dict() : nullptr;
    const auto note = [&](const Object& value) {
        const auto ref = value.as_reference();
        if (ref && signatures.contains(ref->num)) out.insert(ref->num);
        // Returns whether the value was a reference. References are never followed, since the loop
        // below walks each object on its own; only inline arrays and dictionaries are pushed to go
        // deeper.
        return ref.has_value();
    };

    // Every value inside every object, with an explicit stack.
    std::vector<const Object*> pending;
    const auto entries = [&](const Dict& dict) {
        for (const auto& entry : dict) {
            // A field's value and a permission name the signature as one.
            if (entry.value.as_reference() && (entry.key.text == "V" || &dict == perms)) continue;
            if (!note(entry.value)) pending.push_back(&entry.value);
        }
    };
    const auto drain = [&] {
        while (!pending.empty()) {
            const Object* current = pending.back();
            pending.pop_back();
            if (const Array* array = current->as_array()) {
                for (const Object& element : *array) {
                    if (!note(element)) pending.push_back(&element);
                }
            } else if (const Dict* dict = current->dict_like()) {
                entries(*dict);
            }
        }
    };
    for (const auto& [num, object] : reader.objects) {
        if (!note(object)) pending.push_back(&object);
        drain();
    }
    entries(reader.trailer);
    drain();
    return out;
}

}  // namespace folivant::pdf::verify
