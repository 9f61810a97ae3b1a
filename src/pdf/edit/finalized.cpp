#include "pdf/edit/finalized.hpp"

#include <algorithm>

namespace folivant::pdf::edit {

const cos::object::Object* Finalized::get(std::uint32_t num) const {
    if (const auto it = changed_.find(num); it != changed_.end()) return &it->second;
    const auto it = base_->find(num);
    return it != base_->end() ? &it->second : nullptr;
}

std::uint32_t Finalized::highest() const {
    const std::uint32_t a = base_->empty() ? 0 : base_->rbegin()->first;
    const std::uint32_t b = changed_.empty() ? 0 : changed_.rbegin()->first;
    return std::max(a, b);
}

std::size_t Finalized::size() const {
    std::size_t added = 0;
    for (const auto& entry : changed_) {
        if (!base_->contains(entry.first)) ++added;
    }
    return base_->size() + added;
}

void Finalized::put(std::uint32_t num, cos::object::Object object) { changed_.insert_or_assign(num, std::move(object)); }

}  // namespace folivant::pdf::edit
