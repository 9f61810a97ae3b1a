#pragma once
// The renderer's one seam to the 2D rasteriser (cairo): a pixmap, and a
// canvas that fills, strokes and clips paths and paints gradients on it (or,
// as coverage alone, on a mask).
// Nothing above this file calls cairo.
//
// Every operation is charged to the render's work (cost.hpp) before it is
// handed on; one the work does not cover is dropped.
//
// The rasteriser stops drawing for good after a singular or non-finite
// matrix or an invalid dash; every matrix and dash is checked here before it
// is handed on, the rasteriser's status is checked after each operation, and
// an operation that fails anyway is dropped alone: the canvas starts afresh
// on the same pixels. Paths reaching past the range of the rasteriser's
// coordinates are cut down to the raster first, and gradients placed by
// transforms its fixed point cannot hold are given in other units
// (range.hpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "cos/bytes.hpp"
#include "render/canvas/box.hpp"
#include "render/canvas/mask.hpp"
#include "render/canvas/matrix.hpp"
#include "render/canvas/path.hpp"
#include "render/canvas/range.hpp"
#include "render/canvas/work.hpp"

using cairo_surface_t = struct _cairo_surface;
using cairo_t = struct _cairo;

namespace folivant::render::canvas {

enum class FillRule : std::uint8_t { NonZero, EvenOdd };

enum class BlendMode : std::uint8_t {
    Normal,
    Multiply,
    Screen,
    Overlay,
    Darken,
    Lighten,
    ColorDodge,
    ColorBurn,
    HardLight,
    SoftLight,
    Difference,
    Exclusion
};

enum class LineCap : std::uint8_t { Butt, Round, Square };

// How an image drawn larger than its pixels looks: each pixel a block with
// sharp edges (the nearest pixel), or smoothed between pixels.
enum class Magnified : std::uint8_t { Sharp, Smooth };

// An image whose pixels each cover this many device pixels or more along
// either of its axes is drawn magnified; below that it is filtered
// (bilinear, averaging when reduced), where sharp blocks would come out as
// uneven runs of one and two pixels.
inline constexpr double magnified_from = 2;
enum class LineJoin : std::uint8_t { Miter, Round, Bevel };

// A solid colour, straight alpha, each component in 0..1.
struct Paint {
    float r = 0, g = 0, b = 0, a = 1;
    BlendMode blend = BlendMode::Normal;
};

struct StrokeStyle {
    float width = 1;
    float miter_limit = 10;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
    std::vector<float> dash;  // used when valid, else the line is solid
    float dash_phase = 0;
};

struct GradientStop {
    float position = 0;  // 0..1
    float r = 0, g = 0, b = 0, a = 1;
};

// Linear from (x0, y0) to (x1, y1), or radial from the point (x0, y0) to the
// circle around (x1, y1) with radius r1; the end colours continue beyond.
struct Gradient {
    bool radial = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0, r1 = 0;
    std::vector<GradientStop> stops;
};

// The clip: a chain of paths, each narrowing the one before, shared between
// saved graphics states and replayed into the rasteriser when drawing.
struct ClipNode;
using Clip = std::shared_ptr<const ClipNode>;

struct ClipNode {
    Clip parent;
    std::shared_ptr<const Path> path;  // none: nothing is visible
    FillRule rule = FillRule::NonZero;
    Matrix transform;
    std::uint32_t depth = 1;  // 1 for a node without parent
    Box bounds;               // in pixels: what this clip and its parents can let through
    std::uint64_t verbs = 0;  // path elements of this clip and its parents
};

// Clips nested deeper than this in one chain show nothing more, which
// bounds the memory and the replay work hostile content can cause.
inline constexpr std::uint32_t max_clip_depth = 4096;

// `parent` narrowed by `path` under `transform`.
Clip narrow(const Clip& parent, std::shared_ptr<const Path> path, FillRule rule, const Matrix& transform);

// Premultiplied RGBA pixels, rows from the top, cleared to transparent black.
class Pixmap {
public:
    // None when the pixels cannot be allocated. `spare` zero bytes follow
    // the pixels, for a caller that reuses the memory (see memory()).
    static std::optional<Pixmap> create(std::uint32_t width, std::uint32_t height, std::size_t spare = 0);

    Pixmap(Pixmap&& other) noexcept;
    Pixmap& operator=(Pixmap&& other) noexcept;
    Pixmap(const Pixmap&) = delete;
    Pixmap& operator=(const Pixmap&) = delete;
    ~Pixmap();

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

    // Covers every pixel with a straight-alpha colour.
    void fill(float r, float g, float b, float a);

    // The pixel at (x, y) as premultiplied r, g, b, a bytes.
    std::array<std::uint8_t, 4> pixel(std::uint32_t x, std::uint32_t y) const;

    // Straight RGBA bytes, row after row.
    cos::Bytes to_rgba8() const;
    // Row y as straight RGBA bytes, width × 4 of them written to `out`.
    void straight_row(std::uint32_t y, std::uint8_t* out) const;

    cairo_surface_t* surface() const { return surface_; }

    // The pixels, row y at y × width × 4, and the spare bytes after them.
    // A caller done painting may reuse the memory while the pixmap lives, as
    // long as it reads no pixel it has overwritten.
    std::span<std::uint8_t> memory() { return {memory_.get(), memory_size_}; }

    // Row y as native-endian words 0xAARRGGBB (premultiplied), for image
    // builders that write pixels directly; mark_dirty() after writing.
    std::uint32_t* row(std::uint32_t y);
    void mark_dirty();

private:
    // Destroys the surface, leaving the memory.
    void release();

    struct FreeMemory {
        void operator()(std::uint8_t* p) const;
    };
    using Memory = std::unique_ptr<std::uint8_t, FreeMemory>;

    Pixmap(Memory memory, std::size_t memory_size, cairo_surface_t* surface, std::uint32_t width,
           std::uint32_t height)
        : memory_(std::move(memory)), memory_size_(memory_size), surface_(surface), width_(width), height_(height) {}

    // Declared before the surface, which draws into it, so it is freed after.
    Memory memory_;
    std::size_t memory_size_ = 0;
    cairo_surface_t* surface_ = nullptr;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

class Canvas {
public:
    // Charges every operation to `work`, which must outlive the canvas.
    Canvas(Pixmap& pixmap, Work& work);
    // Paints coverage alone onto the mask, its box's corner at 0, 0.
    Canvas(Mask& mask, Work& work);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void fill(const Path& path, const Matrix& transform, FillRule rule, const Paint& paint, const Clip& clip);
    void stroke(const Path& path, const Matrix& transform, const StrokeStyle& style, const Paint& paint,
                const Clip& clip);
    // Paints the gradient, placed by `transform`, over the whole pixmap, at
    // opacity `alpha`.
    void fill_gradient(const Gradient& gradient, const Matrix& transform, float alpha, BlendMode blend,
                       const Clip& clip);
    // Paints an image whose pixel (x, y) covers the unit square at (x, y)
    // under `transform`, with opacity `alpha`: drawn magnified (see
    // magnified_from) as `magnified` says, else filtered. An axis along
    // which a magnified image is reduced should come already averaged to
    // about the pixels it shows: its pixels are then picked, not averaged.
    void draw_image(const Pixmap& image, const Matrix& transform, float alpha, BlendMode blend, const Clip& clip,
                    Magnified magnified);
    // Paints the colour through a coverage mask whose box is placed `dx`
    // pixels right and `dy` down (a glyph drawn once, placed where it
    // shows).
    void fill_mask(const Mask& mask, std::int32_t dx, std::int32_t dy, const Paint& paint, const Clip& clip);

    // Whether a paint so far could reach beyond the pixmap, within its
    // clip: what was drawn onto a pixmap of a part of the page is then not
    // all the paint there was.
    bool spilled() const { return spilled_; }

private:
    struct KeptMask {
        std::weak_ptr<const ClipNode> node;
        std::unique_ptr<Mask> mask;
    };
    // A clip drawn in part so far, and what that cost: pixels drawn, and
    // its path elements at each draw.
    struct InPart {
        std::weak_ptr<const ClipNode> node;
        std::uint64_t cost = 0;
    };

    // Takes the cost from the work; false when it is not covered.
    bool afford(std::uint64_t operations, std::uint64_t pixels);
    // The cells of the signed-area rasteriser the work still covers.
    std::uint64_t affordable_cells() const;
    // Whether the clip has too many path elements for the rasteriser to
    // meet at every paint: it is then drawn into a mask.
    static bool masked(const Clip& clip);
    // The mask of such a clip over at least `need`: over `need` alone while
    // drawing it there costs less in all than drawing it whole, then whole,
    // kept while the clip stands and memory allows. Valid until the next
    // call; null when the work does not cover it.
    const Mask* clip_mask(const Clip& clip, const PixelBox& need);
    const Mask* keep(const Clip& node, Mask mask);
    // Counts drawing the clip over `part` of its pixels `whole`; true once
    // that has cost, in all, what drawing it whole does.
    bool whole_at_last(const Clip& node, const PixelBox& part, const PixelBox& whole);
    // What the filled path covers within `box`; none when the work does not
    // cover it.
    std::optional<Mask> fill_coverage(const Path& path, const Matrix& transform, FillRule rule, const PixelBox& box,
                                      bool crowded);
    // Paints what `set_source` sets through `coverage` times `alpha`, and
    // times the clip's mask when it has one, else within the applied clip.
    template <typename SetSource>
    void paint_through(Mask& coverage, const Clip& clip, BlendMode blend, float alpha, SetSource set_source);
    void set_colour(const Paint& paint);
    // About the pixels of `box` that the mask covers in part.
    static std::uint64_t share(const Mask& mask, const PixelBox& box);
    // Where a paint reaching `box` can show, in whole pixels.
    PixelBox visible(const Box& box, const Clip& clip) const;
    // Notes whether a paint reaching `box` within the clip reaches beyond
    // the pixmap.
    void note_reach(const Box& box, const Clip& clip);
    // False when the clip cannot be applied (the operation is dropped).
    bool apply_clip(const Clip& clip);
    bool push_clip(const ClipNode& node);
    // The path as the rasteriser can take it (range.hpp), its cutting down
    // charged to the work; none when that cannot be done (the render ends).
    std::optional<InRange> place(const Path& path, const Matrix& transform);
    // Checks the rasteriser's status after an operation; on failure starts
    // a fresh context on the same pixels.
    void settle();
    void reset();

    Canvas(cairo_surface_t* surface, std::int32_t width, std::int32_t height, Work& work);

    cairo_surface_t* surface_;
    Work& work_;
    Box raster_;
    cairo_t* cr_ = nullptr;
    // The clip chain applied to the context, one saved context per node.
    std::vector<Clip> applied_;
    // Masks of clips drawn once, the last drawn first.
    std::vector<KeptMask> masks_;
    std::size_t mask_bytes_ = 0;
    // Clips drawn in part so far, the oldest first; and the last such mask.
    std::vector<InPart> in_part_;
    std::optional<Mask> in_part_mask_;
    bool spilled_ = false;
};

}  // namespace folivant::render::canvas
