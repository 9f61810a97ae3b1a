#include "render/glyph_masks.hpp"

#include <functional>
#include <utility>

namespace folivant::render::content {

std::size_t GlyphMasks::Hash::operator()(const GlyphKey* key) const {
    std::size_t h = 0;
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(key->procedure.num);
    mix(key->procedure.gen);
    mix(std::hash<const void*>{}(key->procedure.direct));
    mix(std::hash<const void*>{}(key->resources));
    for (const std::int64_t v : key->linear) mix(static_cast<std::size_t>(v));
    mix(std::size_t{key->sub_x} << 8 | key->sub_y);
    for (const std::uint32_t v : key->inherited) mix(v);
    return h;
}

const canvas::Mask* GlyphMasks::find(const GlyphKey& key) {
    const auto found = index_.find(&key);
    if (found == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, found->second);
    return &found->second->mask;
}

const canvas::Mask* GlyphMasks::keep(GlyphKey key, canvas::Mask mask) {
    if (const auto found = index_.find(&key); found != index_.end()) {
        const Order::iterator entry = found->second;
        bytes_ -= entry->mask.bytes();
        index_.erase(found);
        order_.erase(entry);
    }
    bytes_ += mask.bytes();
    order_.push_front(Entry{std::move(key), std::move(mask)});
    index_.emplace(&order_.front().key, order_.begin());
    // The mask just kept stays whatever its size.
    while (order_.size() > 1 && (bytes_ > max_bytes || order_.size() > max_masks)) {
        bytes_ -= order_.back().mask.bytes();
        index_.erase(&order_.back().key);
        order_.pop_back();
    }
    return &order_.front().mask;
}

}  // namespace folivant::render::content
