#include "render/canvas/cost.hpp"

#include <algorithm>
#include <cmath>

namespace folivant::render::canvas::cost {

namespace {

// Operations per call, besides one per element of the path: a call costs
// the rasteriser about what reading 12 tokens does, a stroke more than
// twice that, each piece of a dashed line 4.
constexpr std::uint64_t fill_call = 12;
constexpr std::uint64_t stroke_call = 28;
constexpr std::uint64_t paint_call = 12;
constexpr double per_dash = 4;
// A pixel that a coverage mask covers in part, as paint goes through the
// mask: measured on the rasteriser against an opaque solid fill, painting
// through a mask takes about 3 times a fill over the mask's box (the clip's
// weight, below, and the paint's own) and 16 times more for each pixel
// covered in part.
constexpr std::uint64_t partial_weight = 16;
// Image pixels averaged per operation when an image is drawn reduced.
constexpr double averaged_per_operation = 8;

// The weight of a pixel: what producing the colour costs, plus what laying
// it onto the raster costs. Measured on the rasteriser against an opaque
// solid fill: an axial gradient about 20 times as much and a radial one
// about 40 times (each pixel solves for its place along the gradient), an
// image scaled along the axes about 11 times, an image turned or skewed
// about 150 times; a
// translucent paint about 4 times, a blend mode other than Normal about 100
// times, a clip path about twice.
enum class Source : std::uint8_t { Solid, Gradient, RadialGradient, Image, TurnedImage };

std::uint64_t weight(Source source, float alpha, BlendMode blend, const Clip& clip) {
    std::uint64_t w = source == Source::Gradient         ? 20
                      : source == Source::RadialGradient ? 40
                      : source == Source::Image          ? 10
                      : source == Source::TurnedImage    ? 150
                                                         : 0;
    w += blend != BlendMode::Normal ? 100 : alpha < 1.0f ? 4 : 1;
    if (clip) w += 2;
    return w;
}

// The part of `box` that the raster and the clip let through.
Box reach(const Box& box, const Clip& clip, const Box& raster) {
    const Box visible = box.meet(raster);
    return clip ? visible.meet(clip->bounds) : visible;
}

std::uint64_t pixels(const Box& box, std::uint64_t weight) {
    return static_cast<std::uint64_t>(std::ceil(box.area())) * weight;
}

// How far a stroke reaches beyond its points, in pixels: half its width,
// as far as a miter may go, and a pixel of smoothing.
double stroke_margin(const Matrix& t, const StrokeStyle& style) {
    const double stretch = std::sqrt(static_cast<double>(t.a) * t.a + static_cast<double>(t.b) * t.b +
                                     static_cast<double>(t.c) * t.c + static_cast<double>(t.d) * t.d);
    const double half = std::max(static_cast<double>(style.width), 0.0) * stretch / 2;
    const double reach = style.join == LineJoin::Miter ? std::max<double>(style.miter_limit, 1.5) : 1.5;
    return half * reach + 1;
}

}  // namespace

Cost fill(const Path& path, const Matrix& transform, const Paint& paint, const Clip& clip, const Box& raster) {
    const Box box = reach(bounds(path, transform), clip, raster);
    return {fill_call + path.verbs.size(), pixels(box, weight(Source::Solid, paint.a, paint.blend, clip))};
}

Cost stroke(const Path& path, const Matrix& transform, const StrokeStyle& style, double dashes, const Paint& paint,
            const Clip& clip, const Box& raster) {
    const Box box = reach(bounds(path, transform).grown(stroke_margin(transform, style)), clip, raster);
    return {stroke_call + path.verbs.size() + static_cast<std::uint64_t>(dashes * per_dash),
            pixels(box, weight(Source::Solid, paint.a, paint.blend, clip))};
}

Cost gradient(std::size_t stops, bool radial, float alpha, BlendMode blend, const Clip& clip, const Box& raster) {
    const Source source = radial ? Source::RadialGradient : Source::Gradient;
    return {paint_call + stops, pixels(reach(raster, clip, raster), weight(source, alpha, blend, clip))};
}

Cost image(std::uint32_t width, std::uint32_t height, const Matrix& transform, float alpha, BlendMode blend,
           const Clip& clip, const Box& raster) {
    const Box whole = bounds(0, 0, width, height, transform);
    const Box box = reach(whole, clip, raster);
    const Source source = transform.b == 0.0f && transform.c == 0.0f ? Source::Image : Source::TurnedImage;
    std::uint64_t operations = paint_call;
    // Reduced, each pixel drawn averages several of the image's.
    const double own = static_cast<double>(width) * height;
    if (own > whole.area() && !box.empty()) {
        const double shown = box.area() / whole.area();
        operations += static_cast<std::uint64_t>(own * (shown < 1.0 ? shown : 1.0) / averaged_per_operation);
    }
    return {operations, pixels(box, weight(source, alpha, blend, clip))};
}

Cost mask(const Box& placed, std::uint64_t partial, const Paint& paint, const Clip& clip, const Box& raster) {
    return {paint_call,
            pixels(reach(placed, clip, raster), weight(Source::Solid, paint.a, paint.blend, clip)) + partly_covered(partial)};
}

std::uint64_t partly_covered(std::uint64_t partial) { return partial * partial_weight; }

std::uint64_t clip(const ClipNode& node) { return fill_call + (node.path ? node.path->verbs.size() : 0); }

}  // namespace folivant::render::canvas::cost
