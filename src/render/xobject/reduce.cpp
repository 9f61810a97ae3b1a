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
    if (own_pixels <= static_cast<double>(max_kept_pixels) && (!known || own_pixels <= 4 * wanted_w * wanted_h)) {
        return own;
    }
    double w = known ? std::min<double>(own.width, wanted_w) : own.width;
    double h = known ? std::min<double>(own.height, wanted_h) : own.height;
    if (w * h > static_cast<double>(max_kept_pixels)) {
        const double k = std::sqrt(static_cast<double>(max_kept_pixels) / (w * h));
        w = std::floor(w * k);
        h = std::floor(h * k);
    }
    return {static_cast<std::uint32_t>(std::max(w, 1.0)), static_cast<std::uint32_t>(std::max(h, 1.0))};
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

Reducer::Reducer(canvas::Pixmap pixmap, Size own, Size kept) : pixmap_(std::move(pixmap)), own_(own), kept_(kept) {
    if (own_ == kept_) return;
    line_.resize(own_.width);
    column_.resize(own_.width);
    columns_.assign(kept_.width, 0);
    sums_.assign(std::size_t{kept_.width} * 4, 0);
    for (std::uint32_t x = 0; x < own_.width; ++x) {
        column_[x] = static_cast<std::uint32_t>(std::uint64_t{x} * kept_.width / own_.width);
        ++columns_[column_[x]];
    }
}

std::uint32_t* Reducer::row() { return own_ == kept_ ? pixmap_.row(y_) : line_.data(); }

void Reducer::commit() {
    if (own_ == kept_) {
        ++y_;
        return;
    }
    for (std::uint32_t x = 0; x < own_.width; ++x) {
        const std::uint32_t p = line_[x];
        std::uint64_t* sum = &sums_[std::size_t{column_[x]} * 4];
        sum[0] += p >> 24;
        sum[1] += (p >> 16) & 0xFF;
        sum[2] += (p >> 8) & 0xFF;
        sum[3] += p & 0xFF;
    }
    ++rows_;
    const auto kept_row = [this](std::uint32_t y) { return std::uint64_t{y} * kept_.height / own_.height; };
    if (y_ + 1 == own_.height || kept_row(y_ + 1) != kept_row(y_)) emit();
    ++y_;
}

void Reducer::emit() {
    const auto y = static_cast<std::uint32_t>(std::uint64_t{y_} * kept_.height / own_.height);
    std::uint32_t* out = pixmap_.row(y);
    for (std::uint32_t x = 0; x < kept_.width; ++x) {
        std::uint64_t* sum = &sums_[std::size_t{x} * 4];
        const std::uint64_t count = std::uint64_t{columns_[x]} * rows_;
        std::uint32_t pixel = 0;
        for (int i = 0; i < 4; ++i) {
            pixel = pixel << 8 | static_cast<std::uint32_t>(count == 0 ? 0 : (sum[i] + count / 2) / count);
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
