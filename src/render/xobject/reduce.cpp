#include "render/xobject/reduce.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace folivant::render::xobject {

Size kept_size(Size own, const Shown& shown) {
    const double own_pixels = static_cast<double>(own.width) * own.height;
    const double wanted_w = std::ceil(std::min(2 * shown.width, 1e9));
    const double wanted_h = std::ceil(std::min(2 * shown.height, 1e9));
    const bool known = wanted_w >= 1 && wanted_h >= 1;
    if (own_pixels <= static_cast<double>(max_kept_pixels) && own.width <= max_kept_side &&
        own.height <= max_kept_side && (!known || own_pixels <= 4 * wanted_w * wanted_h)) {
        return own;
    }
    double w = known ? std::min<double>(own.width, wanted_w) : own.width;
    double h = known ? std::min<double>(own.height, wanted_h) : own.height;
    if (w * h > static_cast<double>(max_kept_pixels)) {
        const double k = std::sqrt(static_cast<double>(max_kept_pixels) / (w * h));
        w = std::floor(w * k);
        h = std::floor(h * k);
    }
    w = std::clamp(w, 1.0, static_cast<double>(max_kept_side));
    h = std::clamp(h, 1.0, static_cast<double>(max_kept_side));
    return {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

std::optional<Reducer> Reducer::create(Size own, Size kept) {
    if (own.width == 0 || own.height == 0 || kept.width == 0 || kept.height == 0 || kept.width > own.width ||
        kept.height > own.height) {
        return std::nullopt;
    }
    auto pixmap = canvas::Pixmap::create(kept.width, kept.height);
    if (!pixmap) return std::nullopt;
    return Reducer(std::move(*pixmap), own, kept);
}

Reducer::Reducer(canvas::Pixmap pixmap, Size own, Size kept)
    : pixmap_(std::move(pixmap)), own_(own), kept_(kept), direct_(own == kept) {
    if (direct_) {
        out_ = pixmap_.row(0);
        return;
    }
    columns_.resize(kept_.width);
    for (std::uint32_t c = 0; c < kept_.width; ++c) columns_[c] = edge(c + 1) - edge(c);
    sums_.assign(std::size_t{kept_.width} * 4, 0);
    next_edge_ = edge(1);
}

void Reducer::next_column() {
    ++column_;
    if (column_ < kept_.width) next_edge_ = edge(column_ + 1);
}

void Reducer::end_row() {
    if (y_ >= own_.height) return;
    if (direct_) {
        ++y_;
        if (y_ < own_.height) out_ = pixmap_.row(y_);
    } else {
        ++rows_;
        if (y_ + 1 == own_.height || kept_row(y_ + 1) != kept_row(y_)) emit();
        ++y_;
        column_ = 0;
        next_edge_ = edge(1);
    }
    x_ = 0;
}

void Reducer::emit() {
    std::uint32_t* out = pixmap_.row(kept_row(y_));
    for (std::uint32_t x = 0; x < kept_.width; ++x) {
        std::uint64_t* sum = &sums_[std::size_t{x} * 4];
        const double share = 1.0 / static_cast<double>(std::uint64_t{columns_[x]} * rows_);
        std::uint32_t pixel = 0;
        for (int i = 0; i < 4; ++i) {
            pixel = pixel << 8 | std::min(static_cast<std::uint32_t>(static_cast<double>(sum[i]) * share + 0.5), 255u);
            sum[i] = 0;
        }
        out[x] = pixel;
    }
    rows_ = 0;
}

canvas::Pixmap Reducer::finish() && {
    pixmap_.mark_dirty();
    return std::move(pixmap_);
}

}  // namespace folivant::render::xobject
