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
    // sum / count, rounded, as a multiplication by 2^40 / count, exact to
    // within a level while the count is below 2^32 (a sum is at most 255
    // times the count, so the product stays below 2^48). A kept row sums one
    // of two numbers of own rows: the factors of each are worked out once.
    auto& [factor_rows, factors] = factors_[rows_ % 2];
    if (factor_rows != rows_) {
        factor_rows = rows_;
        factors.resize(kept_.width);
        for (std::uint32_t x = 0; x < kept_.width; ++x) {
            const std::uint64_t count = std::uint64_t{columns_[x]} * rows_;
            factors[x] = count <= (std::uint64_t{1} << 32) ? (std::uint64_t{1} << 40) / count : 0;
        }
    }
    std::uint32_t* out = pixmap_.row(kept_row(y_));
    for (std::uint32_t x = 0; x < kept_.width; ++x) {
        std::uint64_t* sum = &sums_[std::size_t{x} * 4];
        const std::uint64_t factor = factors[x];
        const std::uint64_t count = std::uint64_t{columns_[x]} * rows_;
        std::uint32_t pixel = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint64_t mean =
                factor != 0 ? (sum[i] * factor + (std::uint64_t{1} << 39)) >> 40 : (sum[i] + count / 2) / count;
            pixel = pixel << 8 | static_cast<std::uint32_t>(std::min<std::uint64_t>(mean, 255));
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
