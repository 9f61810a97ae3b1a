#include "writer/new_numbers.hpp"

#include "cos/references.hpp"

namespace folivant::writer {

using cos::object::Object;
using cos::object::Reference;

std::optional<std::uint32_t> NewNumbers::spare(const MarkInUse& mark) {
    if (!in_use_) {
        // Rare: the numbers reach the limit. Every number in use is looked
        // up once; the search then goes on from where it stopped.
        in_use_.emplace();
        mark(*in_use_);
        for (std::uint32_t num = given_first_; num != 0 && num <= given_last_; ++num) in_use_->add(num);
    }
    while (from_ <= max_object_number && in_use_->contains(from_)) ++from_;
    if (from_ > max_object_number) return std::nullopt;
    in_use_->add(from_);
    return from_++;
}

void mark_references(const Object& object, NumberSet& numbers) {
    cos::object::each_reference(object, [&](const Reference& ref) {
        numbers.add(ref.num);
        return true;
    });
}

}  // namespace folivant::writer
