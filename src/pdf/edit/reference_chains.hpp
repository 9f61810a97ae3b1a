#pragma once
// What the values of an edited document stand for, as readers (and
// validators) take them: a value itself, or the object at the end of its
// chain of references, an object whose whole value is another reference
// being followed on.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/edit/editable_doc.hpp"

namespace folivant::pdf::edit {

// Resolves values in one object map, which must not change while it is
// used. Each object's chain is walked once, so that resolving any number of
// values costs in proportion to the objects.
class ReferenceChains {
public:
    explicit ReferenceChains(const ObjectMap& objects) : objects_(objects) {}

    // The value, or the object its chain ends at; none for a missing object
    // or a chain that loops (readers take both as null).
    const cos::object::Object* resolve(const cos::object::Object* value) const;
    // The number of the object a reference's chain ends at; none for a
    // value that is no reference, a missing object or a loop.
    std::optional<std::uint32_t> end_of(const cos::object::Object* value) const;
    // The object the chain from that number ends at; none as for resolve.
    const cos::object::Object* object(std::uint32_t num) const { return walk(num).object; }

    // The resolved value as a dictionary (a stream's own), array, name,
    // number or boolean; none when it is not one.
    const cos::object::Dict* dict(const cos::object::Object* value) const;
    const cos::object::Array* array(const cos::object::Object* value) const;
    std::optional<std::string_view> name(const cos::object::Object* value) const;
    std::optional<double> number(const cos::object::Object* value) const;
    std::optional<std::int64_t> integer(const cos::object::Object* value) const;
    std::optional<bool> boolean(const cos::object::Object* value) const;
    // The numbers of an array, its elements resolved.
    std::vector<double> numbers(const cos::object::Array& array) const;

private:
    struct End {
        std::uint32_t num = 0;
        const cos::object::Object* object = nullptr;  // none: missing or looping
    };
    End walk(std::uint32_t num) const;

    const ObjectMap& objects_;
    mutable std::unordered_map<std::uint32_t, End> ends_;
};

}  // namespace folivant::pdf::edit
