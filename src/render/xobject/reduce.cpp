#include "render/xobject/reduce.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace folivant::render::xobject {

Size kept_size(Size own, const Shown& shown) {
    const double own_pixels = static_cast<double>(own.width) * own.height;
    const double wanted_w = std::ceil(std::min(2 * shown.width, 1e9));
    const double wanted_h = std::ceil(std::min(2 * shown.height, 1e9));
    const bool known = wanted_w >= 1 && wanted_h >= 1;
    // Drawn with sharp pixels (canvas.hpp), pixels are picked, not
    // averaged, along both axes: an axis shown smaller than its pixels is
    // averaged here, down to the pixels it shows.
    const bool sharp = known && own.width > 0 && own.height > 0 && shown.magnified == canvas::Magnified::Sharp &&
                       std::max(shown.width / own.width, shown.height / own.height) >= canvas::magnified_from;
    const bool within = own_pixels <= static_cast<double>(max_kept_pixels) && own.width <= max_kept_side &&
                        own.height <= max_kept_side;
    if (within && !sharp && (!known || own_pixels <= 4 * wanted_w * wanted_h)) return own;
    double w = known ? std::min<double>(own.width, sharp ? std::ceil(shown.width) : wanted_w) : own.width;
    double h = known ? std::min<double>(own.height, sharp ? std::ceil(shown.height) : wanted_h) : own.height;
    if (w * h > static_cast<double>(max_kept_pixels)) {
        const double k = std::sqrt(static_cast<double>(max_kept_pixels) / (w * h));
        w = std::floor(w * k);
        h = std::floor(h * k);
    }
    w = std::clamp(w, 1.0, static_cast<double>(max_kept_side));
    h = std::clamp(h, 1.0, static_cast<double>(max_kept_side));
    return {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

namespace {

// Adds a premultiplied word's a, r, g, b, `times` over, to sum[0..3].
void accumulate(std::uint64_t* sum, std::uint32_t pixel, std::uint64_t times) {
    sum[0] += (pixel >> 24) * times;
    sum[1] += ((pixel >> 16) & 0xFF) * times;
    sum[2] += ((pixel >> 8) & 0xFF) * times;
    sum[3] += (pixel & 0xFF) * times;
}

// The ones in each byte: a table rather than std::popcount, which without
// a popcount instruction in the target is a library call per byte.
constexpr std::array<std::uint8_t, 256> ones_in_byte = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned b = 1; b < 256; ++b) table[b] = static_cast<std::uint8_t>(table[b / 2] + (b & 1u));
    return table;
}();

}  // namespace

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
    : pixmap_(std::move(pixmap)), own_(own), kept_(kept), direct_(own == kept), same_width_(own.width == kept.width) {
    if (direct_) return;
    edges_.resize(std::size_t{kept_.width} + 1);
    for (std::uint32_t c = 0; c <= kept_.width; ++c) edges_[c] = edge(c);
    sums_.assign(std::size_t{kept_.width} * 4, 0);
}

void Reducer::add(const std::uint32_t* pixels, std::size_t n) {
    if (y_ >= own_.height) return;
    n = std::min<std::size_t>(n, own_.width - x_);
    if (direct_) {
        std::memcpy(pixmap_.row(y_) + x_, pixels, n * sizeof *pixels);
        x_ += static_cast<std::uint32_t>(n);
        return;
    }
    if (same_width_) {
        std::uint64_t* sum = &sums_[std::size_t{x_} * 4];
        for (std::size_t i = 0; i < n; ++i, sum += 4) accumulate(sum, pixels[i], 1);
        x_ += static_cast<std::uint32_t>(n);
        return;
    }
    // Each kept column's run of pixels is summed apart, then added once.
    while (n > 0) {
        const std::uint32_t end = edges_[column_ + 1];
        const std::size_t take = std::min<std::size_t>(n, end - x_);
        std::uint64_t a = 0, r = 0, g = 0, b = 0;
        for (std::size_t i = 0; i < take; ++i) {
            const std::uint32_t p = pixels[i];
            a += p >> 24;
            r += (p >> 16) & 0xFF;
            g += (p >> 8) & 0xFF;
            b += p & 0xFF;
        }
        std::uint64_t* sum = &sums_[std::size_t{column_} * 4];
        sum[0] += a;
        sum[1] += r;
        sum[2] += g;
        sum[3] += b;
        pixels += take;
        n -= take;
        x_ += static_cast<std::uint32_t>(take);
        if (x_ == end) ++column_;
    }
}

void Reducer::add_bits(const std::uint8_t* bits, std::uint32_t zero, std::uint32_t one) {
    if (y_ >= own_.height || x_ != 0) return;
    if (direct_) {
        std::uint32_t* out = pixmap_.row(y_);
        for (std::uint32_t x = 0; x < own_.width; ++x) out[x] = (bits[x / 8] >> (7 - x % 8)) & 1u ? one : zero;
    } else {
        // The ones before each column's end, counted in one walk over
        // the row's bytes: a column holds their difference.
        std::uint64_t whole = 0;  // ones in the bytes before `next`
        std::uint64_t next = 0;
        const auto ones_before = [&](std::uint64_t bit) {
            for (; next < bit / 8; ++next) whole += ones_in_byte[bits[next]];
            const unsigned part = bit % 8;
            return part == 0 ? whole : whole + ones_in_byte[bits[next] & (0xFF00u >> part) & 0xFFu];
        };
        std::uint64_t before = 0;
        for (std::uint32_t c = 0; c < kept_.width; ++c) {
            const std::uint64_t after = ones_before(edges_[c + 1]);
            std::uint64_t* sum = &sums_[std::size_t{c} * 4];
            accumulate(sum, one, after - before);
            accumulate(sum, zero, edges_[c + 1] - edges_[c] - (after - before));
            before = after;
        }
    }
    x_ = own_.width;
}

void Reducer::end_row() {
    if (y_ >= own_.height) return;
    if (!direct_) {
        ++rows_;
        if (y_ + 1 == own_.height || kept_row(y_ + 1) != kept_row(y_)) emit();
    }
    ++y_;
    x_ = 0;
    column_ = 0;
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
            const std::uint64_t count = std::uint64_t{edges_[x + 1] - edges_[x]} * rows_;
            factors[x] = count <= (std::uint64_t{1} << 32) ? (std::uint64_t{1} << 40) / count : 0;
        }
    }
    std::uint32_t* out = pixmap_.row(kept_row(y_));
    for (std::uint32_t x = 0; x < kept_.width; ++x) {
        std::uint64_t* sum = &sums_[std::size_t{x} * 4];
        const std::uint64_t factor = factors[x];
        const std::uint64_t count = std::uint64_t{edges_[x + 1] - edges_[x]} * rows_;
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
