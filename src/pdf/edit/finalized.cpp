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

std::vector<std::uint32_t> Finalized::numbers() const {
    std::vector<std::uint32_t> result;
    result.reserve(base_->size() + changed_.size());
    auto a = base_->begin();
    auto b = changed_.begin();
    while (a != base_->end() || b != changed_.end()) {
        if (b == changed_.end() || (a != base_->end() && a->first < b->first)) {
            result.push_back((a++)->first);
        } else {
            if (a != base_->end() && a->first == b->first) ++a;
            result.push_back((b++)->first);
        }
    }
    return result;
}

void Finalized::put(std::uint32_t num, cos::object::Object object) { changed_.insert_or_assign(num, std::move(object)); }

}  // namespace folivant::pdf::edit
