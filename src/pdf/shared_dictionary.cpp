/*
 * plays_other_part looks through every object in the file for a reference to one object number. It
 * ignores the object itself and the single entry through which the part's owner names it.
 * form_entries copies just the interactive-form keys out of a dictionary that also serves another
 * part.
 */
#include "pdf/shared_dictionary.hpp"

#include <algorithm>

#include "cos/references.hpp"

namespace folivant::pdf {

using cos::object::Dict;
using cos::object::Object;

namespace {

// Whether `object` refers to `num` anywhere, the entry `skip` of its top
// dictionary aside.
bool refers_to(const Object& object, std::uint32_t num, std::string_view skip) {
    const auto other = [num](const cos::object::Reference& ref) { return ref.num != num; };
    const Dict* top = object.dict_like();
    // An object that is not dictionary-like, such as an array, is searched as a whole with nothing
    // skipped.
    if (top == nullptr) return !cos::object::each_reference(object, other);
    return std::any_of(top->begin(), top->end(), [&](const auto& entry) {
        // An empty skip key skips no entry.
        return (skip.empty() || entry.key.text != skip) && !cos::object::each_reference(entry.value, other);
    });
}

}  // namespace

bool plays_other_part(const std::map<std::uint32_t, Object>& objects, std::uint32_t num,
                      std::span<const std::uint32_t> parts, std::optional<OwningEntry> owner) {
    // A number listed in parts counts at once, without a scan.
    if (std::find(parts.begin(), parts.end(), num) != parts.end()) return true;
    for (const auto& [other, object] : objects) {
        // References from the object to itself are not counted.
        if (other == num) continue;
        // The owner's entry is skipped only inside the owner's own object; the same key in any
        // other object still counts.
        const std::string_view skip = owner && owner->object == other ? owner->key : std::string_view{};
        if (refers_to(object, num, skip)) return true;
    }
    return false;
}

Dict form_entries(const Dict& shared) {
    static constexpr std::string_view form_keys[] = {"Fields", "NeedAppearances", "SigFlags", "CO",
                                                     "DR",     "DA",              "Q",        "XFA"};
    Dict out;
    for (const auto& entry : shared) {
        // Keys are compared exactly; any key not in the list is dropped.
        if (std::find(std::begin(form_keys), std::end(form_keys), entry.key.text) != std::end(form_keys)) {
            out.set(entry.key, entry.value);
        }
    }
    return out;
}

}  // namespace folivant::pdf
