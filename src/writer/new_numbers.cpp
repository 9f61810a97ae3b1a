#include "writer/new_numbers.hpp"

#include <vector>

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
    std::vector<const Object*> pending{&object};
    while (!pending.empty()) {
        const Object* current = pending.back();
        pending.pop_back();
        const auto& value = current->value();
        if (const auto* ref = std::get_if<Reference>(&value)) {
            numbers.add(ref->num);
        } else if (const auto* array = std::get_if<cos::object::Array>(&value)) {
            for (const auto& element : *array) pending.push_back(&element);
        } else if (const auto* dict = current->dict_like()) {
            for (const auto& entry : *dict) pending.push_back(&entry.value);
        }
    }
}

}  // namespace folivant::writer
