/*
 * Finds the objects reachable from the given numbers with a depth-first walk on an explicit stack,
 * then drops all others. Callers pass the result of reached_objects to leave_out_unreferenced, as
 * plan_save does.
 */
#include "pdf/edit/reached.hpp"

#include <vector>

#include "cos/references.hpp"

namespace folivant::pdf::edit {

parser::xref::NumberSet reached_objects(const Finalized& objects,
                                        std::initializer_list<std::optional<std::uint32_t>> from) {
    parser::xref::NumberSet reached;
    std::vector<std::uint32_t> pending;
    for (const auto num : from) {
        if (num) pending.push_back(*num);
    }
    while (!pending.empty()) {
        const std::uint32_t num = pending.back();
        pending.pop_back();
        // A number can be pushed more than once before it is reached; this check reads each object
        // only once. A number with no object is skipped and never added.
        if (reached.contains(num)) continue;
        const cos::object::Object* object = objects.get(num);
        if (object == nullptr) continue;
        reached.add(num);
        cos::object::each_reference(*object, [&](const cos::object::Reference& ref) {
            if (!reached.contains(ref.num)) pending.push_back(ref.num);
            return true;
        });
    }
    return reached;
}

void leave_out_unreferenced(Finalized& objects, const parser::xref::NumberSet& reached) {
    for (const std::uint32_t num : objects.numbers()) {
        if (!reached.contains(num)) objects.drop(num);
    }
}

}  // namespace folivant::pdf::edit
