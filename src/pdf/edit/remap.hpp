#pragma once
// Reference walks used when objects move between documents or are
// renumbered: collecting the numbers an object refers to, and rewriting
// them through a map. Both walk with an explicit stack, so deeply nested
// values cost no native stack.

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "cos/object.hpp"

namespace folivant::pdf::edit {

using Renumbering = std::map<std::uint32_t, std::uint32_t>;

// Appends the number of every reference inside the object (duplicates
// kept), leaving out the values of entries named `skip` at every depth.
void collect_refs_skipping(const cos::object::Object& object, std::string_view skip,
                           std::vector<std::uint32_t>& out);

// What a reference whose number the map does not hold becomes.
enum class Unmapped : std::uint8_t {
    Keep,  // left as it is
    Null,  // replaced by null: it would name an unrelated object
};

// Rewrites the numbers of the references inside the object, in place;
// generations are kept.
void remap(cos::object::Object& object, const Renumbering& map, Unmapped unmapped = Unmapped::Keep);

}  // namespace folivant::pdf::edit
