/*
 * Follows chains of objects that are only a reference, caching each chain's end in ends_. Later
 * lookups stop at the first number already known. Every typed accessor goes through resolve and
 * then a cast.
 */
#include "pdf/edit/reference_chains.hpp"

namespace folivant::pdf::edit {

using cos::object::Object;

// Example: 5 holds "7 0 R" and 7 holds a dictionary. The walk marks 5 and 7, finds the dictionary,
// and stores {7, dict} for both. If 7 held "5 0 R" instead, it would find 5's mark and store an
// empty End for both, which is a loop.
ReferenceChains::End ReferenceChains::walk(std::uint32_t num) const {
    // The numbers walked are marked as ending nowhere until the end is
    // found, so that a chain coming back to one of them is a loop.
    std::vector<std::uint32_t> walked;
    End end;
    while (true) {
        if (const auto known = ends_.find(num); known != ends_.end()) {
            end = known->second;
            break;
        }
        walked.push_back(num);
        ends_.emplace(num, End{});
        const auto it = objects_.find(num);
        // A missing object ends the chain with an empty End, which is cached for every number
        // walked.
        if (it == objects_.end()) break;
        const auto next = it->second.as_reference();
        if (!next) {
            end = {num, &it->second};
            break;
        }
        num = next->num;
    }
    // Every number visited gets the same end, so a later chain that joins midway stops at once.
    for (const std::uint32_t n : walked) ends_[n] = end;
    return end;
}

const Object* ReferenceChains::resolve(const Object* value) const {
    // A null pointer stays null, and a value that is not a reference comes back unchanged.
    const auto ref = value != nullptr ? value->as_reference() : std::nullopt;
    return ref ? walk(ref->num).object : value;
}

std::optional<std::uint32_t> ReferenceChains::end_of(const Object* value) const {
    const auto ref = value != nullptr ? value->as_reference() : std::nullopt;
    if (!ref) return std::nullopt;
    const End end = walk(ref->num);
    // The number is given only when an object was found; an empty End's default 0 is never
    // returned.
    return end.object != nullptr ? std::optional<std::uint32_t>(end.num) : std::nullopt;
}

const cos::object::Dict* ReferenceChains::dict(const Object* value) const {
    const Object* object = resolve(value);
    return object != nullptr ? object->dict_like() : nullptr;
}

const cos::object::Array* ReferenceChains::array(const Object* value) const {
    const Object* object = resolve(value);
    return object != nullptr ? object->as_array() : nullptr;
}

std::optional<std::string_view> ReferenceChains::name(const Object* value) const {
    const Object* object = resolve(value);
    const auto* name = object != nullptr ? object->as_name() : nullptr;
    return name != nullptr ? std::optional<std::string_view>(name->text) : std::nullopt;
}

std::optional<double> ReferenceChains::number(const Object* value) const {
    const Object* object = resolve(value);
    return object != nullptr ? object->as_number() : std::nullopt;
}

std::optional<std::int64_t> ReferenceChains::integer(const Object* value) const {
    const Object* object = resolve(value);
    return object != nullptr ? object->as_int() : std::nullopt;
}

std::optional<bool> ReferenceChains::boolean(const Object* value) const {
    const Object* object = resolve(value);
    return object != nullptr ? object->as_bool() : std::nullopt;
}

// Elements that are not numbers are skipped, so the result can be shorter than the array and
// positions shift.
std::vector<double> ReferenceChains::numbers(const cos::object::Array& array) const {
    std::vector<double> out;
    out.reserve(array.size());
    for (const Object& element : array) {
        if (const auto n = number(&element)) out.push_back(*n);
    }
    return out;
}

}  // namespace folivant::pdf::edit
