#include "pdf/verify/object_bytes.hpp"

#include <algorithm>

namespace folivant::pdf::verify {

namespace {

constexpr std::uint64_t unknown_end = UINT64_MAX;

}  // namespace

ObjectBytes::ObjectBytes(const parser::reader::FileLayout& layout) : layout_(&layout) {
    const std::size_t n = layout.spans.size();
    begins_.reserve(n);
    ends_tree_.assign(2 * n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        begins_.push_back(layout.spans[i].begin);
        ends_tree_[n + i] = layout.spans[i].end.value_or(unknown_end);
    }
    for (std::size_t i = n; i-- > 1;) ends_tree_[i] = std::max(ends_tree_[2 * i], ends_tree_[2 * i + 1]);

    for (const auto& placement : layout.placements) {
        if (const auto* in_file = placement.loc.file()) placed_.push_back(in_file->offset);
    }
    std::sort(placed_.begin(), placed_.end());
}

std::optional<std::uint64_t> ObjectBytes::sole_offset(std::uint32_t num) const {
    const auto* placement = layout_ != nullptr ? layout_->find(num) : nullptr;
    const auto* in_file = placement != nullptr ? placement->loc.file() : nullptr;
    if (in_file == nullptr) return std::nullopt;
    const auto [first, last] = std::equal_range(placed_.begin(), placed_.end(), in_file->offset);
    if (last - first != 1) return std::nullopt;
    return in_file->offset;
}

bool ObjectBytes::only_in(std::uint64_t offset, std::uint64_t begin, std::uint64_t end) const {
    // Spans begin at distinct offsets: the object's own is the one at `offset`.
    const auto own = std::lower_bound(begins_.begin(), begins_.end(), offset);
    if (own == begins_.end() || *own != offset || begin < offset) return false;
    const auto own_index = static_cast<std::size_t>(own - begins_.begin());
    const std::uint64_t own_end = ends_tree_[begins_.size() + own_index];
    if (own_end == unknown_end || own_end < end) return false;

    // Every other span that begins before `end` must end by `begin`.
    const auto before_end = static_cast<std::size_t>(std::lower_bound(begins_.begin(), begins_.end(), end) -
                                                     begins_.begin());
    return max_end(0, own_index) <= begin && max_end(own_index + 1, before_end) <= begin;
}

std::uint64_t ObjectBytes::max_end(std::size_t from, std::size_t to) const {
    std::uint64_t out = 0;
    const std::size_t n = begins_.size();
    for (from += n, to += n; from < to; from /= 2, to /= 2) {
        if (from % 2 == 1) out = std::max(out, ends_tree_[from++]);
        if (to % 2 == 1) out = std::max(out, ends_tree_[--to]);
    }
    return out;
}

}  // namespace folivant::pdf::verify
