#include "render/canvas/canvas.hpp"

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "render/canvas/cost.hpp"
#include "render/canvas/coverage.hpp"
#include "render/canvas/outline.hpp"
#include "render/canvas/range.hpp"

namespace folivant::render::canvas {

namespace {

// The widest stroke, in pixels, handed to the rasteriser: its round joins
// and caps take a number of vertices that grows with the width, so an
// absurd width would exhaust memory. A stroke this wide covers any raster.
constexpr double max_device_width = 131072;

// Dashes a stroke may be cut into; beyond this it is drawn solid, so that a
// tiny dash on a long path cannot take unbounded time.
constexpr double max_dashes = 1e6;

// A clip of more path elements than this (its parents' included) is drawn
// into a mask that paints go through: the rasteriser meets the clip's paths
// with each paint's, which takes it long for a clip of many (a star of
// crossing edges, a page of text set to clip). It is drawn over what each
// paint covers until that has cost what drawing it whole does, then whole
// once for the paints that follow: a clip set again for each small shape (a
// map that clips every shape to a country) costs what the shapes cover, and
// one set once under many large paints costs its area once.
constexpr std::uint64_t max_met_clip_verbs = 64;
// Clips drawn in part whose cost so far is remembered.
constexpr std::size_t max_clips_in_part = 256;
// A path whose rows meet more edges than this on average (a stroke of many
// segments crossing each other, a plot's line through thousands of points)
// is drawn by its signed area (coverage.hpp), whose time follows the edges
// rather than how many share a row.
constexpr double max_crowding = 64;
// Cells of the signed-area rasteriser, and pixels of masks combined, per
// operation.
constexpr std::uint64_t cells_per_operation = 8;
// Clip masks kept at once, and their bytes: at most this many, in at most
// this many bytes or twice the raster's pixels.
constexpr std::size_t max_kept_masks = 64;
constexpr std::size_t min_mask_memory = std::size_t{64} << 20;
// Gradients are handed on as they are while they enlarge no more than this,
// and their points, and where the origin of pixels falls among them, lie
// within this of their origin (see gradient_pattern()).
constexpr double max_gradient_scale = 256;
constexpr double max_gradient_coordinate = 16384;

// Four pixels at a time for the straight copy: an opaque pixel needs only
// its bytes reordered, done for the four at once.
using U32x4 = std::uint32_t __attribute__((vector_size(16)));
using U64x2 = std::uint64_t __attribute__((vector_size(16)));

// Native-endian words 0xAARRGGBB as the bytes red, green, blue, alpha.
U32x4 to_rgba_order(U32x4 words) {
    if constexpr (std::endian::native == std::endian::little) {
        return (words & 0xFF00FF00) | ((words >> 16) & 0xFF) | ((words & 0xFF) << 16);
    } else {
        return (words << 8) | (words >> 24);
    }
}

bool opaque(U32x4 words) {
    const auto pairs = std::bit_cast<U64x2>(words | 0x00FFFFFF);
    return (pairs[0] & pairs[1]) == ~std::uint64_t{0};
}

// One premultiplied pixel (a native-endian word) as straight bytes.
void straighten(const unsigned char* pixel, std::uint8_t* o) {
    std::uint32_t word = 0;
    std::memcpy(&word, pixel, 4);
    const auto a = static_cast<std::uint8_t>(word >> 24);
    const std::uint8_t c[3] = {static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
                               static_cast<std::uint8_t>(word)};
    if (a == 255) {
        o[0] = c[0], o[1] = c[1], o[2] = c[2];
    } else {
        const double m = a / 255.0;
        for (int i = 0; i < 3; ++i) {
            // A transparent pixel gives 0 / 0: the NaN must fail the test
            // before std::min, which would pass it on as 255.
            const double v = c[i] / m + 0.5;
            o[i] = v >= 0.0 ? static_cast<std::uint8_t>(std::min(255.0, v)) : 0;
        }
    }
    o[3] = a;
}

cairo_matrix_t to_cairo(const Matrix& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

cairo_operator_t to_cairo(BlendMode mode) {
    switch (mode) {
        case BlendMode::Multiply: return CAIRO_OPERATOR_MULTIPLY;
        case BlendMode::Screen: return CAIRO_OPERATOR_SCREEN;
        case BlendMode::Overlay: return CAIRO_OPERATOR_OVERLAY;
        case BlendMode::Darken: return CAIRO_OPERATOR_DARKEN;
        case BlendMode::Lighten: return CAIRO_OPERATOR_LIGHTEN;
        case BlendMode::ColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
        case BlendMode::ColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
        case BlendMode::HardLight: return CAIRO_OPERATOR_HARD_LIGHT;
        case BlendMode::SoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
        case BlendMode::Difference: return CAIRO_OPERATOR_DIFFERENCE;
        case BlendMode::Exclusion: return CAIRO_OPERATOR_EXCLUSION;
        case BlendMode::Normal: break;
    }
    return CAIRO_OPERATOR_OVER;
}

cairo_fill_rule_t to_cairo(FillRule rule) {
    return rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

void append(cairo_t* cr, const Path& path) {
    cairo_new_path(cr);
    const float* p = path.coords.data();
    for (const Verb verb : path.verbs) {
        switch (verb) {
            case Verb::Move:
                cairo_move_to(cr, p[0], p[1]);
                p += 2;
                break;
            case Verb::Line:
                cairo_line_to(cr, p[0], p[1]);
                p += 2;
                break;
            case Verb::Quad: {
                // As a cubic: the current point is where the curve starts.
                double x0 = p[2];
                double y0 = p[3];
                if (cairo_has_current_point(cr)) cairo_get_current_point(cr, &x0, &y0);
                const double cx = p[0];
                const double cy = p[1];
                cairo_curve_to(cr, x0 + 2.0 / 3.0 * (cx - x0), y0 + 2.0 / 3.0 * (cy - y0),
                               p[2] + 2.0 / 3.0 * (cx - p[2]), p[3] + 2.0 / 3.0 * (cy - p[3]), p[2], p[3]);
                p += 4;
                break;
            }
            case Verb::Cubic:
                cairo_curve_to(cr, p[0], p[1], p[2], p[3], p[4], p[5]);
                p += 6;
                break;
            case Verb::Close: cairo_close_path(cr); break;
        }
    }
}

// The gradient as a pattern placed by `transform`; null when the transform
// cannot be inverted. The rasteriser keeps a gradient's points, and the
// transform from pixels to them, in fixed point with 16 bits each side of
// the point: under a transform that enlarges thousands of times (a shading
// set up in tiny units) the transform rounds to nothing, and points
// millions of units out lose their places. Such a gradient is given in
// units of about a pixel, counted from the point at the origin of pixels,
// so that the transform keeps its precision and has no translation.
cairo_pattern_t* gradient_pattern(const Gradient& g, const Matrix& t) {
    cairo_matrix_t to_pattern = to_cairo(t);
    if (cairo_matrix_invert(&to_pattern) != CAIRO_STATUS_SUCCESS) return nullptr;
    double x0 = g.x0, y0 = g.y0, x1 = g.x1, y1 = g.y1, r1 = g.r1;
    const double scale = std::sqrt(std::fabs(static_cast<double>(t.a) * t.d - static_cast<double>(t.b) * t.c));
    const double reach = std::max({std::fabs(x0), std::fabs(y0), std::fabs(x1), std::fabs(y1), std::fabs(r1),
                                   std::fabs(to_pattern.x0), std::fabs(to_pattern.y0)});
    if (scale > max_gradient_scale || reach > max_gradient_coordinate) {
        const double ox = to_pattern.x0;
        const double oy = to_pattern.y0;
        x0 = (x0 - ox) * scale, y0 = (y0 - oy) * scale;
        x1 = (x1 - ox) * scale, y1 = (y1 - oy) * scale;
        r1 *= scale;
        to_pattern = {t.a / scale, t.b / scale, t.c / scale, t.d / scale, 0, 0};
        if (cairo_matrix_invert(&to_pattern) != CAIRO_STATUS_SUCCESS) return nullptr;
    }
    cairo_pattern_t* pattern =
        g.radial ? cairo_pattern_create_radial(x0, y0, 0, x1, y1, r1) : cairo_pattern_create_linear(x0, y0, x1, y1);
    cairo_pattern_set_matrix(pattern, &to_pattern);
    return pattern;
}

// Runs of a stroke cut down to the raster (range.hpp), in user space.
void append(cairo_t* cr, const std::vector<Subpath>& runs) {
    cairo_new_path(cr);
    for (const Subpath& run : runs) {
        cairo_move_to(cr, run.points[0].x, run.points[0].y);
        for (std::size_t i = 1; i < run.points.size(); ++i) cairo_line_to(cr, run.points[i].x, run.points[i].y);
        if (run.closed) cairo_close_path(cr);
    }
}

// Whether the path's rows from `top` to `bottom` meet so many edges on
// average that the signed-area rasteriser should draw it.
bool crowded(const Path& path, const Matrix& transform, double widen, double top, double bottom) {
    return outline::crowding(path, transform, widen, top, bottom) > max_crowding;
}

// The pieces the dash cuts the path into, when the rasteriser can take the
// dash: an even number of entries (at least two), none negative, a positive
// finite sum and a finite phase; and not so fine that the path would be cut
// into more than max_dashes pieces. None for a solid line.
std::optional<double> dash_pieces(const StrokeStyle& style, const Path& path) {
    if (style.dash.size() < 2 || style.dash.size() % 2 != 0 || !std::isfinite(style.dash_phase)) return std::nullopt;
    double sum = 0;
    for (const float v : style.dash) {
        if (!(v >= 0.0f)) return std::nullopt;
        sum += v;
    }
    if (!(sum > 0.0) || !std::isfinite(sum)) return std::nullopt;
    const double pieces = path.polyline_length() / sum * static_cast<double>(style.dash.size());
    if (!(pieces <= max_dashes)) return std::nullopt;
    return pieces;
}

}  // namespace

Clip narrow(const Clip& parent, std::shared_ptr<const Path> path, FillRule rule, const Matrix& transform) {
    auto node = std::make_shared<ClipNode>();
    node->depth = parent ? parent->depth + 1 : 1;
    if (node->depth > max_clip_depth) {
        // Deeper clips show nothing: the chain stays as deep as the limit.
        node->parent = parent->parent;
        node->depth = parent->depth;
    } else {
        node->parent = parent;
        node->path = std::move(path);
    }
    node->rule = rule;
    node->transform = transform;
    node->verbs = (node->path != nullptr ? node->path->verbs.size() : 0) + (node->parent ? node->parent->verbs : 0);
    // Nothing shows through a clip without a path or with a transform the
    // rasteriser refuses.
    node->bounds = node->path != nullptr && transform.usable() ? bounds(*node->path, transform) : Box{};
    if (node->parent) node->bounds = node->bounds.meet(node->parent->bounds);
    return node;
}

// ---- Pixmap ----------------------------------------------------------------

std::optional<Pixmap> Pixmap::create(std::uint32_t width, std::uint32_t height, std::size_t spare) {
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return std::nullopt;
    // Rows packed without padding, as memory() promises.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, static_cast<int>(width));
    if (stride < 0 || static_cast<std::size_t>(stride) != std::size_t{width} * 4) return std::nullopt;
    std::size_t size = 0;
    if (__builtin_mul_overflow(std::size_t{width} * 4, std::size_t{height}, &size) ||
        __builtin_add_overflow(size, spare, &size)) {
        return std::nullopt;
    }
    Memory memory(static_cast<std::uint8_t*>(std::calloc(size, 1)));
    if (!memory) return std::nullopt;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(memory.get(), CAIRO_FORMAT_ARGB32,
                                                                   static_cast<int>(width), static_cast<int>(height), stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    return Pixmap(std::move(memory), size, surface, width, height);
}

void Pixmap::FreeMemory::operator()(std::uint8_t* p) const { std::free(p); }

Pixmap::Pixmap(Pixmap&& other) noexcept
    : memory_(std::move(other.memory_)),
      memory_size_(std::exchange(other.memory_size_, 0)),
      surface_(std::exchange(other.surface_, nullptr)),
      width_(other.width_),
      height_(other.height_) {}

Pixmap& Pixmap::operator=(Pixmap&& other) noexcept {
    if (this != &other) {
        release();
        surface_ = std::exchange(other.surface_, nullptr);
        memory_ = std::move(other.memory_);
        memory_size_ = std::exchange(other.memory_size_, 0);
        width_ = other.width_;
        height_ = other.height_;
    }
    return *this;
}

Pixmap::~Pixmap() { release(); }

void Pixmap::release() {
    if (surface_ == nullptr) return;
    // Finishing detaches the surface from the memory freed after it, should
    // anything in the rasteriser still hold a reference to it.
    cairo_surface_finish(surface_);
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
}

void Pixmap::fill(float r, float g, float b, float a) {
    cairo_t* cr = cairo_create(surface_);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, r, g, b, a);
    cairo_paint(cr);
    cairo_destroy(cr);
}

std::array<std::uint8_t, 4> Pixmap::pixel(std::uint32_t x, std::uint32_t y) const {
    cairo_surface_flush(surface_);
    const unsigned char* row =
        cairo_image_surface_get_data(surface_) +
        static_cast<std::size_t>(y) * static_cast<std::size_t>(cairo_image_surface_get_stride(surface_));
    std::uint32_t word = 0;
    std::memcpy(&word, row + std::size_t{x} * 4, 4);
    return {static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
            static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 24)};
}

void Pixmap::straight_row(std::uint32_t y, std::uint8_t* out) const {
    cairo_surface_flush(surface_);
    const unsigned char* row = cairo_image_surface_get_data(surface_) +
                               static_cast<std::size_t>(y) * static_cast<std::size_t>(cairo_image_surface_get_stride(surface_));
    std::uint32_t x = 0;
    for (; x + 4 <= width_; x += 4, out += 16) {
        U32x4 words;
        std::memcpy(&words, row + std::size_t{x} * 4, sizeof words);
        if (opaque(words)) {
            const U32x4 straight = to_rgba_order(words);
            std::memcpy(out, &straight, sizeof straight);
        } else {
            for (std::uint32_t i = 0; i < 4; ++i) straighten(row + std::size_t{x + i} * 4, out + i * 4);
        }
    }
    for (; x < width_; ++x, out += 4) straighten(row + std::size_t{x} * 4, out);
}

cos::Bytes Pixmap::to_rgba8() const {
    const std::size_t row_bytes = std::size_t{width_} * 4;
    cos::Bytes out(row_bytes * height_);
    for (std::uint32_t y = 0; y < height_; ++y) straight_row(y, out.data() + y * row_bytes);
    return out;
}

std::uint32_t* Pixmap::row(std::uint32_t y) {
    cairo_surface_flush(surface_);
    unsigned char* data = cairo_image_surface_get_data(surface_) +
                          static_cast<std::size_t>(y) * static_cast<std::size_t>(cairo_image_surface_get_stride(surface_));
    return reinterpret_cast<std::uint32_t*>(data);
}

void Pixmap::mark_dirty() { cairo_surface_mark_dirty(surface_); }

// ---- Canvas ----------------------------------------------------------------

Canvas::Canvas(Pixmap& pixmap, Work& work)
    : Canvas(pixmap.surface(), static_cast<std::int32_t>(pixmap.width()), static_cast<std::int32_t>(pixmap.height()),
             work) {}

Canvas::Canvas(Mask& mask, Work& work) : Canvas(mask.surface(), mask.box().width(), mask.box().height(), work) {}

Canvas::Canvas(cairo_surface_t* surface, std::int32_t width, std::int32_t height, Work& work)
    : surface_(surface),
      work_(work),
      raster_{0, 0, static_cast<double>(width), static_cast<double>(height)},
      cr_(cairo_create(surface)) {}

Canvas::~Canvas() { cairo_destroy(cr_); }

void Canvas::reset() {
    cairo_destroy(cr_);
    cr_ = cairo_create(surface_);
    applied_.clear();
}

void Canvas::settle() {
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) reset();
}

bool Canvas::push_clip(const ClipNode& node) {
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    if (node.path == nullptr || !node.transform.usable()) {
        cairo_new_path(cr_);
        cairo_rectangle(cr_, 0, 0, 0, 0);
    } else {
        const auto placed = place(*node.path, node.transform);
        if (!placed) return false;
        const cairo_matrix_t m = to_cairo(placed->transform());
        cairo_set_matrix(cr_, &m);
        append(cr_, placed->path());
    }
    cairo_set_fill_rule(cr_, to_cairo(node.rule));
    cairo_clip(cr_);
    return true;
}

std::optional<InRange> Canvas::place(const Path& path, const Matrix& transform) {
    InRange placed(path, transform, raster_, work_.operations());
    if (!placed.ok() || !afford(placed.cut_elements(), 0)) {
        work_.stop();
        return std::nullopt;
    }
    return placed;
}

std::uint64_t Canvas::affordable_cells() const {
    return std::min(work_.operations(), UINT64_MAX / cells_per_operation) * cells_per_operation;
}

bool Canvas::afford(std::uint64_t operations, std::uint64_t pixels) {
    return work_.take_operations(operations) && work_.take_pixels(pixels);
}

bool Canvas::apply_clip(const Clip& clip) {
    // The longest prefix of the applied chain that the wanted chain shares.
    const ClipNode* common = clip.get();
    while (common != nullptr && common->depth > applied_.size()) common = common->parent.get();
    while (common != nullptr && applied_[common->depth - 1].get() != common) common = common->parent.get();
    const std::size_t keep = common != nullptr ? common->depth : 0;
    while (applied_.size() > keep) {
        cairo_restore(cr_);
        applied_.pop_back();
    }
    std::vector<Clip> missing;
    for (Clip node = clip; node && node->depth > keep; node = node->parent) missing.push_back(node);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!afford(cost::clip(**it), 0)) return false;
        if (!push_clip(**it) || cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
            reset();
            return false;
        }
        applied_.push_back(*it);
    }
    return true;
}

bool Canvas::masked(const Clip& clip) { return clip && clip->verbs > max_met_clip_verbs; }

std::uint64_t Canvas::share(const Mask& mask, const PixelBox& box) {
    const double whole = static_cast<double>(mask.box().area());
    const double part = static_cast<double>(mask.box().meet(box).area());
    return whole > 0 ? static_cast<std::uint64_t>(static_cast<double>(mask.partial()) * part / whole) : 0;
}

PixelBox Canvas::visible(const Box& box, const Clip& clip) const {
    const Box within = box.meet(raster_);
    return pixels_of(clip ? within.meet(clip->bounds) : within, raster_);
}

void Canvas::note_reach(const Box& box, const Clip& clip) {
    const Box within = clip ? box.meet(clip->bounds) : box;
    if (within.empty()) return;
    spilled_ = spilled_ || within.x0 < raster_.x0 || within.y0 < raster_.y0 || within.x1 > raster_.x1 ||
               within.y1 > raster_.y1;
}

const Mask* Canvas::keep(const Clip& node, Mask mask) {
    std::erase_if(masks_, [this](const KeptMask& kept) {
        if (!kept.node.expired()) return false;
        mask_bytes_ -= kept.mask->bytes();
        return true;
    });
    const std::size_t most =
        std::max(min_mask_memory, static_cast<std::size_t>(raster_.area()) * 2);
    mask_bytes_ += mask.bytes();
    masks_.insert(masks_.begin(), KeptMask{node, std::make_unique<Mask>(std::move(mask))});
    // The mask just drawn stays whatever its size.
    while (masks_.size() > 1 && (masks_.size() > max_kept_masks || mask_bytes_ > most)) {
        mask_bytes_ -= masks_.back().mask->bytes();
        masks_.pop_back();
    }
    return masks_.front().mask.get();
}

bool Canvas::whole_at_last(const Clip& node, const PixelBox& part, const PixelBox& whole) {
    const std::uint64_t verbs = node->path != nullptr ? node->path->verbs.size() : 0;
    std::erase_if(in_part_, [](const InPart& p) { return p.node.expired(); });
    auto it = std::find_if(in_part_.begin(), in_part_.end(),
                           [&](const InPart& p) { return p.node.lock().get() == node.get(); });
    if (it == in_part_.end()) {
        if (in_part_.size() >= max_clips_in_part) in_part_.erase(in_part_.begin());
        in_part_.push_back(InPart{node, 0});
        it = in_part_.end() - 1;
    }
    it->cost += part.area() + verbs;
    if (it->cost < whole.area() + verbs) return false;
    in_part_.erase(it);
    return true;
}

const Mask* Canvas::clip_mask(const Clip& clip, const PixelBox& need) {
    const auto kept = [this](const ClipNode* node) -> const Mask* {
        for (const KeptMask& k : masks_) {
            if (!k.node.expired() && k.node.lock().get() == node) return k.mask.get();
        }
        return nullptr;
    };
    // The clips of the chain below the nearest one whose mask is kept.
    std::vector<Clip> missing;
    const Mask* base = nullptr;
    for (Clip node = clip; node && (base = kept(node.get())) == nullptr; node = node->parent) missing.push_back(node);
    // From the first clip drawn in part on, the chain is drawn over `need`
    // alone: a mask of it is no mask of the whole clip.
    bool in_part = false;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        const ClipNode& node = **it;
        const PixelBox box = pixels_of(node.bounds, raster_);
        const PixelBox needed = box.meet(need);
        // Nothing shows through it there: no paint reaches here.
        if (needed.empty() || node.path == nullptr || !node.transform.usable()) return nullptr;
        const bool whole = !in_part && (needed.area() == box.area() || whole_at_last(*it, needed, box));
        const PixelBox drawn = whole ? box : needed;
        if (!afford(cost::clip(node), 2 * drawn.area())) return nullptr;
        auto mask = fill_coverage(*node.path, node.transform, node.rule, drawn,
                                  crowded(*node.path, node.transform, 0, drawn.y0, drawn.y1));
        if (!mask) return nullptr;
        if (base != nullptr) mask->multiply(*base);
        if (whole) {
            base = keep(*it, std::move(*mask));
        } else {
            in_part_mask_ = std::move(*mask);
            base = &*in_part_mask_;
            in_part = true;
        }
    }
    return base;
}

std::optional<Mask> Canvas::fill_coverage(const Path& path, const Matrix& transform, FillRule rule,
                                          const PixelBox& box, bool crowded) {
    const auto placed = place(path, transform);
    if (!placed) return std::nullopt;
    auto mask = Mask::create(box);
    if (!mask) {
        // Paint cannot be left out unsaid: the render ends.
        work_.stop();
        return std::nullopt;
    }
    if (crowded) {
        Edges edges(box, affordable_cells());
        const bool flat = outline::fill(placed->path(), placed->transform(), edges);
        if (!flat || edges.over() || !afford(edges.cells() / cells_per_operation, box.area())) {
            work_.stop();
            return std::nullopt;
        }
        const Mask::Rows rows = mask->rows();
        rasterise(edges, rule == FillRule::EvenOdd, [&](std::int32_t y, const std::uint8_t* coverage) {
            std::memcpy(rows.row(y), coverage, static_cast<std::size_t>(box.width()));
        });
        mask->mark_dirty();
        mask->measure();
        return mask;
    }
    cairo_t* cr = cairo_create(mask->surface());
    cairo_matrix_t m = to_cairo(placed->transform());
    m.x0 -= box.x0;
    m.y0 -= box.y0;
    cairo_set_matrix(cr, &m);
    append(cr, placed->path());
    cairo_set_fill_rule(cr, to_cairo(rule));
    cairo_fill(cr);
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    if (!drawn) return std::nullopt;
    mask->measure();
    return mask;
}

template <typename SetSource>
void Canvas::paint_through(Mask& coverage, const Clip& clip, BlendMode blend, float alpha, SetSource set_source) {
    if (masked(clip)) {
        const Mask* mask = clip_mask(clip, coverage.box());
        if (mask == nullptr) return;
        coverage.multiply(*mask, alpha);
        if (!afford(0, cost::partly_covered(coverage.partial())) || !apply_clip(nullptr)) return;
    } else {
        if (alpha < 1.0f) coverage.multiply(coverage, alpha);
        if (!afford(0, cost::partly_covered(coverage.partial())) || !apply_clip(clip)) return;
    }
    cairo_set_operator(cr_, to_cairo(blend));
    set_source();
    cairo_identity_matrix(cr_);
    cairo_mask_surface(cr_, coverage.surface(), coverage.box().x0, coverage.box().y0);
    settle();
}

void Canvas::set_colour(const Paint& paint) { cairo_set_source_rgba(cr_, paint.r, paint.g, paint.b, paint.a); }

void Canvas::fill(const Path& path, const Matrix& transform, FillRule rule, const Paint& paint, const Clip& clip) {
    if (!transform.usable()) return;
    note_reach(bounds(path, transform), clip);
    const cost::Cost cost = cost::fill(path, transform, paint, clip, raster_);
    const auto placed = place(path, transform);
    if (!placed) return;
    const Path& shape = placed->path();
    const Matrix& at = placed->transform();
    const bool crowded = canvas::crowded(shape, at, 0, raster_.y0, raster_.y1);
    if (!crowded && !masked(clip)) {
        if (!afford(cost.operations, cost.pixels) || !apply_clip(clip)) return;
        const cairo_matrix_t m = to_cairo(at);
        cairo_set_matrix(cr_, &m);
        append(cr_, shape);
        cairo_set_operator(cr_, to_cairo(paint.blend));
        set_colour(paint);
        cairo_set_fill_rule(cr_, to_cairo(rule));
        cairo_fill(cr_);
        settle();
        return;
    }
    const PixelBox box = visible(bounds(shape, at), clip);
    if (!crowded) {
        // The path clips a paint through the clip's mask.
        if (!afford(cost.operations, 0) || box.empty()) return;
        const Mask* mask = clip_mask(clip, box);
        if (mask == nullptr) return;
        if (!afford(0, cost.pixels + cost::partly_covered(share(*mask, box))) || !apply_clip(nullptr)) return;
        cairo_save(cr_);
        const cairo_matrix_t m = to_cairo(at);
        cairo_set_matrix(cr_, &m);
        append(cr_, shape);
        cairo_set_fill_rule(cr_, to_cairo(rule));
        cairo_clip(cr_);
        cairo_identity_matrix(cr_);
        cairo_set_operator(cr_, to_cairo(paint.blend));
        set_colour(paint);
        cairo_mask_surface(cr_, mask->surface(), mask->box().x0, mask->box().y0);
        cairo_restore(cr_);
        settle();
        return;
    }
    if (!afford(cost.operations, cost.pixels + box.area()) || box.empty()) return;
    auto coverage = fill_coverage(shape, at, rule, box, true);
    if (coverage) paint_through(*coverage, clip, paint.blend, 1.0f, [&] { set_colour(paint); });
}

void Canvas::stroke(const Path& path, const Matrix& transform, const StrokeStyle& style, const Paint& paint,
                    const Clip& clip) {
    if (!transform.usable() || !std::isfinite(style.width) || !std::isfinite(style.miter_limit)) return;
    const std::optional<double> dashes = dash_pieces(style, path);
    const cost::Cost cost = cost::stroke(path, transform, style, dashes.value_or(0.0), paint, clip, raster_);
    // Every direction stretches by at most the Frobenius norm of the matrix.
    const double stretch =
        std::sqrt(static_cast<double>(transform.a) * transform.a + static_cast<double>(transform.b) * transform.b +
                  static_cast<double>(transform.c) * transform.c + static_cast<double>(transform.d) * transform.d);
    const double width = std::min(static_cast<double>(std::max(style.width, 0.0f)), max_device_width / stretch);
    const double reach = width * stretch / 2 * (style.join == LineJoin::Miter ? std::max<double>(style.miter_limit, 1.5) : 1.5) + 1;
    note_reach(bounds(path, transform).grown(reach), clip);
    // A stroke reaching past the rasteriser's range is cut down to the runs
    // of its path near the raster (range.hpp). One whose dashes would start
    // again at each run, or whose miters could reach past the range from
    // there, is drawn by signed area, its pieces cut down to the raster.
    const bool far = !in_range(bounds(path, transform).grown(reach));
    std::optional<std::vector<Subpath>> runs;
    if (far && !dashes && reach <= max_coordinate / 2) {
        runs = cut_stroke(path, transform, curve_tolerance / stretch, raster_.grown(reach + cut_margin),
                          work_.operations());
        if (!runs) {
            work_.stop();
            return;
        }
        std::uint64_t points = 0;
        for (const Subpath& run : *runs) points += run.points.size();
        if (!afford(points, 0)) return;
    }
    const bool crowded =
        (far && !runs) || canvas::crowded(path, transform, width * stretch / 2, raster_.y0, raster_.y1);
    const auto add_path = [&](cairo_t* cr) {
        if (runs) {
            append(cr, *runs);
        } else {
            append(cr, path);
        }
    };
    const auto set_style = [&](cairo_t* cr) {
        cairo_set_line_width(cr, width);
        cairo_set_miter_limit(cr, style.miter_limit);
        cairo_set_line_cap(cr, style.cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                               : style.cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                              : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, style.join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                                : style.join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                : CAIRO_LINE_JOIN_MITER);
        if (dashes) {
            std::vector<double> dash(style.dash.begin(), style.dash.end());
            cairo_set_dash(cr, dash.data(), static_cast<int>(dash.size()), style.dash_phase);
        } else {
            cairo_set_dash(cr, nullptr, 0, 0);
        }
    };
    if (!crowded && !masked(clip)) {
        if (!afford(cost.operations, cost.pixels) || !apply_clip(clip)) return;
        const cairo_matrix_t m = to_cairo(transform);
        cairo_set_matrix(cr_, &m);
        add_path(cr_);
        cairo_set_operator(cr_, to_cairo(paint.blend));
        set_colour(paint);
        set_style(cr_);
        cairo_stroke(cr_);
        cairo_set_dash(cr_, nullptr, 0, 0);
        settle();
        return;
    }
    const PixelBox box = visible(bounds(path, transform).grown(reach), clip);
    if (!afford(cost.operations, cost.pixels + box.area()) || box.empty()) return;
    auto coverage = Mask::create(box);
    if (!coverage) {
        work_.stop();
        return;
    }
    if (crowded) {
        Edges edges(box, affordable_cells());
        StrokeStyle solid = style;
        solid.width = static_cast<float>(width);
        if (!dashes) solid.dash.clear();
        const bool flat = outline::stroke(path, transform, solid, edges);
        if (!flat || edges.over() || !afford(edges.cells() / cells_per_operation, box.area())) {
            work_.stop();
            return;
        }
        const Mask::Rows rows = coverage->rows();
        rasterise(edges, false, [&](std::int32_t y, const std::uint8_t* covered) {
            std::memcpy(rows.row(y), covered, static_cast<std::size_t>(box.width()));
        });
        coverage->mark_dirty();
    } else {
        cairo_t* cr = cairo_create(coverage->surface());
        cairo_matrix_t m = to_cairo(transform);
        m.x0 -= box.x0;
        m.y0 -= box.y0;
        cairo_set_matrix(cr, &m);
        add_path(cr);
        set_style(cr);
        cairo_stroke(cr);
        const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        if (!drawn) return;
    }
    coverage->measure();
    paint_through(*coverage, clip, paint.blend, 1.0f, [&] { set_colour(paint); });
}

void Canvas::fill_gradient(const Gradient& gradient, const Matrix& transform, float alpha, BlendMode blend,
                           const Clip& clip) {
    if (!transform.usable() || gradient.stops.empty() || !(alpha > 0.0f)) return;
    alpha = std::min(alpha, 1.0f);
    note_reach(Box::everywhere(), clip);
    const cost::Cost cost = cost::gradient(gradient.stops.size(), gradient.radial, alpha, blend, clip, raster_);
    if (!afford(cost.operations, cost.pixels)) return;
    cairo_pattern_t* pattern = gradient_pattern(gradient, transform);
    if (pattern == nullptr) return;
    for (const GradientStop& s : gradient.stops) {
        cairo_pattern_add_color_stop_rgba(pattern, s.position, s.r, s.g, s.b, s.a * alpha);
    }
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    if (cairo_pattern_status(pattern) == CAIRO_STATUS_SUCCESS) {
        if (masked(clip)) {
            const Mask* mask = clip_mask(clip, pixels_of(raster_, raster_));
            if (mask != nullptr && afford(0, cost::partly_covered(mask->partial())) && apply_clip(nullptr)) {
                cairo_identity_matrix(cr_);
                cairo_set_operator(cr_, to_cairo(blend));
                cairo_set_source(cr_, pattern);
                cairo_mask_surface(cr_, mask->surface(), mask->box().x0, mask->box().y0);
                settle();
            }
        } else if (apply_clip(clip)) {
            cairo_identity_matrix(cr_);
            cairo_new_path(cr_);
            cairo_rectangle(cr_, 0, 0, raster_.x1, raster_.y1);
            cairo_set_operator(cr_, to_cairo(blend));
            cairo_set_source(cr_, pattern);
            cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
            cairo_fill(cr_);
            settle();
        }
    }
    cairo_pattern_destroy(pattern);
}

constexpr double sharp_pick_offset = 1.0 / 64;

void Canvas::draw_image(const Pixmap& image, const Matrix& transform, float alpha, BlendMode blend, const Clip& clip,
                        Magnified magnified) {
    if (!transform.usable() || !(alpha > 0.0f)) return;
    note_reach(bounds(0, 0, image.width(), image.height(), transform), clip);
    const cost::Cost cost = cost::image(image.width(), image.height(), transform, alpha, blend, clip, raster_);
    if (!afford(cost.operations, cost.pixels)) return;
    // The pattern is set while `transform` is the context's matrix: image
    // pixels are user units.
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image.surface());
    // Magnified, the nearest pixel, as other viewers draw small images shown
    // large (codes, pixel graphics). Otherwise bilinear when enlarging; when
    // reducing, the rasteriser averages the pixels each device pixel
    // covers, so fine detail turns grey rather than into aliasing.
    const double across = std::hypot(static_cast<double>(transform.a), static_cast<double>(transform.b));
    const double down = std::hypot(static_cast<double>(transform.c), static_cast<double>(transform.d));
    const bool sharp = magnified == Magnified::Sharp && std::max(across, down) >= magnified_from;
    cairo_pattern_set_filter(pattern, sharp ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    // Padding keeps the edges opaque; the rectangle below cuts the image out.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    const cairo_matrix_t m = to_cairo(transform);
    // Sharp pixels are picked a little above and left of each device
    // pixel's centre, so that a centre on the border of two image pixels
    // (12.5 device pixels to one is common) takes the one above or left,
    // as other viewers pick it, whatever the rounding of the rasteriser's
    // fixed point.
    cairo_matrix_t source = m;
    if (sharp) {
        source.x0 += sharp_pick_offset;
        source.y0 += sharp_pick_offset;
    }
    const auto set_source = [&] {
        cairo_set_matrix(cr_, &source);
        cairo_set_source(cr_, pattern);
        cairo_set_matrix(cr_, &m);
    };
    // The image's rectangle.
    const Path rect = [&] {
        PathBuilder b;
        b.move_to(0, 0);
        b.line_to(static_cast<float>(image.width()), 0);
        b.line_to(static_cast<float>(image.width()), static_cast<float>(image.height()));
        b.line_to(0, static_cast<float>(image.height()));
        b.close();
        return *b.finish();
    }();
    if (cairo_pattern_status(pattern) == CAIRO_STATUS_SUCCESS && masked(clip)) {
        // The rectangle, through the clip's mask.
        const PixelBox box = visible(bounds(rect, transform), clip);
        if (afford(0, box.area()) && !box.empty()) {
            if (auto coverage = fill_coverage(rect, transform, FillRule::NonZero, box, false)) {
                paint_through(*coverage, clip, blend, std::min(alpha, 1.0f), set_source);
            }
        }
    } else if (cairo_pattern_status(pattern) == CAIRO_STATUS_SUCCESS && apply_clip(clip)) {
        cairo_save(cr_);
        set_source();
        cairo_new_path(cr_);
        if (in_range(bounds(rect, transform))) {
            cairo_rectangle(cr_, 0, 0, image.width(), image.height());
        } else if (const auto placed = place(rect, transform)) {
            // The pattern keeps the transform it was set with.
            cairo_identity_matrix(cr_);
            append(cr_, placed->path());
        }
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
        cairo_clip(cr_);
        cairo_set_operator(cr_, to_cairo(blend));
        cairo_paint_with_alpha(cr_, std::min(alpha, 1.0f));
        cairo_restore(cr_);
        settle();
    }
    cairo_pattern_destroy(pattern);
}

void Canvas::fill_mask(const Mask& mask, std::int32_t dx, std::int32_t dy, const Paint& paint, const Clip& clip) {
    const PixelBox& own = mask.box();
    const Box placed{static_cast<double>(own.x0) + dx, static_cast<double>(own.y0) + dy,
                     static_cast<double>(own.x1) + dx, static_cast<double>(own.y1) + dy};
    note_reach(placed, clip);
    const cost::Cost cost = cost::mask(placed, mask.partial(), paint, clip, raster_);
    const PixelBox box = visible(placed, clip);
    if (!afford(cost.operations, cost.pixels) || box.empty()) return;
    if (!masked(clip)) {
        if (!apply_clip(clip)) return;
        cairo_set_operator(cr_, to_cairo(paint.blend));
        set_colour(paint);
        cairo_identity_matrix(cr_);
        cairo_mask_surface(cr_, mask.surface(), placed.x0, placed.y0);
        settle();
        return;
    }
    // The clip's mask is multiplied into a copy of the part that shows: the
    // mask itself serves again.
    auto coverage = Mask::create(box);
    if (!coverage) {
        work_.stop();
        return;
    }
    const Mask::Rows ins = mask.rows();
    const Mask::Rows outs = coverage->rows();
    for (std::int32_t y = box.y0; y < box.y1; ++y) {
        std::memcpy(outs.row(y), ins.row(y - dy) + (box.x0 - dx - own.x0), static_cast<std::size_t>(box.width()));
    }
    coverage->mark_dirty();
    coverage->measure();
    paint_through(*coverage, clip, paint.blend, 1.0f, [&] { set_colour(paint); });
}

}  // namespace folivant::render::canvas
