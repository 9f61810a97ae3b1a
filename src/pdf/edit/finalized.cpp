/*
 * Answers every lookup from three layers in turn: the dropped bits by number first, then the
 * changed_ overlay, then the borrowed base map. put and edit write only into changed_, and edit
 * copies a base object there on first touch, so the base is never modified. dropped_count_ always
 * equals the number of set bits, which size and numbers rely on.
 */
#include "pdf/edit/finalized.hpp"

#include <algorithm>

namespace folivant::pdf::edit {

const cos::object::Object* Finalized::get(std::uint32_t num) const {
    if (dropped(num)) return nullptr;
    if (const auto it = changed_.find(num); it != changed_.end()) return &it->second;
    const auto it = base_->find(num);
    return it != base_->end() ? &it->second : nullptr;
}

std::uint32_t Finalized::highest() const {
    // Each map is scanned from its top past dropped numbers, and the larger survivor wins. For
    // example, with base {1,5}, changed {3} and 5 dropped, the result is 3.
    const auto top = [this](const std::map<std::uint32_t, cos::object::Object>& map) -> std::uint32_t {
        for (auto it = map.rbegin(); it != map.rend(); ++it) {
            if (!dropped(it->first)) return it->first;
        }
        return 0;
    };
    return std::max(top(*base_), top(changed_));
}

std::size_t Finalized::size() const {
    std::size_t added = 0;
    // A number held by both maps is counted once, through the base.
    for (const auto& entry : changed_) {
        if (!base_->contains(entry.first)) ++added;
    }
    return base_->size() + added - dropped_count_;
}

std::vector<std::uint32_t> Finalized::numbers() const {
    std::vector<std::uint32_t> result;
    result.reserve(base_->size() + changed_.size() - dropped_count_);
    auto a = base_->begin();
    auto b = changed_.begin();
    // Merges the two sorted maps; on an equal number both iterators advance, so a rewritten object
    // is listed once.
    while (a != base_->end() || b != changed_.end()) {
        std::uint32_t num = 0;
        if (b == changed_.end() || (a != base_->end() && a->first < b->first)) {
            num = (a++)->first;
        } else {
            if (a != base_->end() && a->first == b->first) ++a;
            num = (b++)->first;
        }
        if (!dropped(num)) result.push_back(num);
    }
    return result;
}

void Finalized::put(std::uint32_t num, cos::object::Object object) {
    // Putting a dropped number clears its bit and count, so it holds an object again.
    if (dropped(num)) {
        dropped_[num] = false;
        --dropped_count_;
    }
    changed_.insert_or_assign(num, std::move(object));
}

cos::object::Object* Finalized::edit(std::uint32_t num) {
    if (dropped(num)) return nullptr;
    if (const auto it = changed_.find(num); it != changed_.end()) return &it->second;
    const auto it = base_->find(num);
    return it != base_->end() ? &changed_.emplace(num, it->second).first->second : nullptr;
}

void Finalized::drop(std::uint32_t num) {
    // Numbers that hold nothing, or are already dropped, stop here, keeping dropped_count_ equal
    // to the set bits.
    if (get(num) == nullptr) return;
    // Grows to at least num+1 and otherwise doubles, so rising drops rarely resize.
    if (num >= dropped_.size()) dropped_.resize(std::max<std::size_t>(num + std::size_t{1}, dropped_.size() * 2));
    dropped_[num] = true;
    ++dropped_count_;
}

}  // namespace folivant::pdf::edit
