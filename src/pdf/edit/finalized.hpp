#pragma once
// The objects a save writes: the document's own objects, overlaid with the
// ones finalisation rewrites or adds, less the ones it leaves out. The
// overlay keeps a save from copying the many objects it does not change.

#include <cstdint>
#include <map>
#include <vector>

#include "cos/object.hpp"

namespace folivant::pdf::edit {

class Finalized {
public:
    explicit Finalized(const std::map<std::uint32_t, cos::object::Object>& base) : base_(&base) {}

    // The object with that number, or null when there is none.
    const cos::object::Object* get(std::uint32_t num) const;
    // The highest number, 0 when there are no objects.
    std::uint32_t highest() const;
    // How many numbers hold an object.
    std::size_t size() const;

    // Replaces or adds an object.
    void put(std::uint32_t num, cos::object::Object object);
    // The object to change in place, copied from the document's own first;
    // null when there is none.
    cos::object::Object* edit(std::uint32_t num);
    // Leaves the object out: the number then holds none.
    void drop(std::uint32_t num);
    bool changed(std::uint32_t num) const { return changed_.contains(num); }
    // Every number that holds an object, ascending.
    std::vector<std::uint32_t> numbers() const;

private:
    bool dropped(std::uint32_t num) const { return num < dropped_.size() && dropped_[num]; }

    const std::map<std::uint32_t, cos::object::Object>* base_;
    std::map<std::uint32_t, cos::object::Object> changed_;
    std::vector<bool> dropped_;  // by number
    std::size_t dropped_count_ = 0;
};

}  // namespace folivant::pdf::edit
