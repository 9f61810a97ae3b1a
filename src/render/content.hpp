#pragma once
// The content-stream interpreter: reads the operators of a page (or of
// nested content), keeps the graphics state and paints paths, clips and
// shadings onto the page's pixmap. An operator with missing or wrong
// operands is skipped, and a run ends at the end of its content or at once
// when the nesting is too deep. Operands past what one page may hold, and
// painting from a graphics state let go, refuse the page as text
// extraction and search refuse it. Everything it does is charged to the
// render's work (canvas/work.hpp): once that is spent, nothing more is read
// or painted and spent() tells the caller. The streams it reads as content
// or font data go through its StreamReads: once one is refused for a limit,
// the work ends too and refusal() tells why.
//
// Text (text.cpp), images and form XObjects (xobject/draw.cpp) are painted
// by the Renderer's calls for them.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/lexer.hpp"
#include "parser/reader/reader.hpp"
#include "parser/reader/running_streams.hpp"
#include "parser/reader/stream_reads.hpp"
#include "pdf/extract/operand.hpp"
#include "pdf/extract/page_work.hpp"
#include "pdf/find/saved_states.hpp"
#include "render/canvas/canvas.hpp"
#include "render/glyph_masks.hpp"
#include "render/gstate.hpp"
#include "render/resources.hpp"
#include "render/xobject/reduce.hpp"

namespace folivant::render::content {

// Operations one page render may do, in all nested runs together: tokens
// read, content runs, paint calls with their path elements, image bytes
// read and decoded (canvas/cost.hpp says what a paint costs).
inline constexpr std::uint64_t default_budget = 20'000'000;
// Pixels one page render may paint, weighted (canvas/cost.hpp): this many
// times the raster's own, a raster counting as at least min_raster_pixels
// (a thumbnail may take about the time a page a quarter the size of one at
// 72 dpi does), and
// never more than max_painted_pixels (seconds of painting, however large
// the raster).
inline constexpr std::uint64_t max_raster_covers = 10'000;
inline constexpr std::uint64_t min_raster_pixels = std::uint64_t{1} << 18;
inline constexpr std::uint64_t max_painted_pixels = std::uint64_t{1} << 35;
// What each byte of data the page brings allows beyond those: its content
// streams, and each form and Type3 glyph procedure it uses, counted once
// however often they run. Measured on plots of 300,000 points: one marker
// form drawn at each point takes about 5 operations per byte of the page's
// content, a filled path per point about 0.5; the weighted pixels they
// paint stay far below the raster's own allowance at any resolution.
inline constexpr std::uint64_t operations_per_byte = 16;
inline constexpr std::uint64_t pixels_per_byte = 1024;
// Forms and glyph procedures of at most this many bytes, kept decoded, run
// again at the cost of their work alone; larger ones also draw on what the
// call may read again.
inline constexpr std::size_t max_free_rerun_bytes = std::size_t{64} << 10;
// Operations each content run costs before its tokens: a form drawn again
// costs again.
inline constexpr std::uint64_t run_cost = 64;
// Bytes of content a run reads for one operation, so that content of white
// space or comments, which holds no token, costs its reading too.
inline constexpr std::uint64_t content_bytes_per_operation = 64;
// Bytes of image samples decoded per operation (a stencil mask's at one
// bit a pixel, a JPEG frame's at the scale it is decoded at): measured,
// decoding and averaging a byte takes about a 25th of what an operation
// does. Each byte of an image's stored data also costs an operation, and
// grants operations_per_byte once, so that an image's work is bounded by its
// own data as a page's is by its content.
inline constexpr std::uint64_t decoded_bytes_per_operation = 32;
// Tint-transform steps per operation when an image's samples are converted:
// fewer than elsewhere, as repeated colours are remembered.
inline constexpr std::uint64_t image_steps_per_operation = 64;
// Forms and Type3 glyph procedures nest at most this deep below the page,
// as deep as text extraction and search follow forms; a run deeper than
// that is left out, as they leave it out.
inline constexpr std::uint32_t max_run_depth = pdf::extract::max_depth;
// Operand arrays and dictionaries nest at most this deep, as the operands
// of text extraction and search do; deeper ones are read past and dropped.
inline constexpr std::size_t max_operand_nesting = pdf::extract::max_operand_nesting;
// Operand values the runs of one page hold at once, nested ones included
// (a form's run holds its own while the run that drew it holds those of
// its Do), as text extraction counts them. No operator needs nearly as
// many; past them the render is refused rather than run an operator
// without its operands.
inline constexpr std::size_t max_kept_operands = pdf::extract::OperandStack::max_held;

struct RenderCaches;

enum class PendingClip : std::uint8_t { None, NonZero, EvenOdd };

// The text matrix and the text line matrix of a run, and the glyph
// outlines (in pixels) collected for clipping until ET.
struct TextPosition {
    canvas::Matrix tm;
    canvas::Matrix tlm;
    canvas::PathBuilder clip;
    bool clip_pending = false;
};

// Tokens of one content stream, each one operation of the render's work,
// and the operand values its current operator holds, counted in what the
// runs of the page hold together.
class TokenSource {
public:
    TokenSource(cos::ByteView content, canvas::Work& work, std::size_t& held)
        : lexer_{content, 0}, work_(work), held_(held) {}
    ~TokenSource() { held_ -= kept_; }
    TokenSource(const TokenSource&) = delete;
    TokenSource& operator=(const TokenSource&) = delete;

    // The next token; none at the end of the content or once the work is
    // spent.
    std::optional<parser::lexer::Token> next();

    parser::lexer::Lexer& lexer() { return lexer_; }

    // Whether one more operand value may be kept for the current operator.
    // Past max_kept_operands it may not: the work ends, so that no operator
    // runs without it, and overflowed() tells.
    bool keep() {
        if (held_ >= max_kept_operands) {
            overflowed_ = true;
            work_.stop();
            return false;
        }
        ++kept_;
        ++held_;
        return true;
    }
    bool overflowed() const { return overflowed_; }
    // Starts the count of kept values afresh, after an operator.
    void operator_done() {
        held_ -= kept_;
        kept_ = 0;
    }

private:
    parser::lexer::Lexer lexer_;
    canvas::Work& work_;
    std::size_t& held_;
    std::size_t kept_ = 0;
    bool overflowed_ = false;
};

// The name's bytes as UTF-8, each invalid sequence replaced by U+FFFD.
cos::object::Name name_from(std::string_view bytes);

// An operand array or dictionary after its opening bracket (`open`), up to
// its close or the end, read with a stack of its own however deep it
// nests: arrays and dictionaries nested in it past max_operand_nesting are
// read past and dropped.
cos::object::Object read_container(parser::lexer::Token::Kind open, TokenSource& source);

// The colour and alpha of a paint, each limited to 0..1; a NaN anywhere
// paints opaque black.
canvas::Paint paint_of(const color::Rgb& rgb, float alpha, canvas::BlendMode blend);

// The separable blend mode of that name; Normal for every other name.
canvas::BlendMode blend_mode(std::string_view name);

class Renderer {
public:
    // `budget`: the operations allowed; the weighted pixels allowed follow
    // from the pixmap's size.
    Renderer(const parser::reader::PdfReader& reader, canvas::Pixmap& pixmap, const canvas::Matrix& base,
             std::uint64_t budget = default_budget);

    // Interprets one content stream (the data of the stream `role` names)
    // with its resources, starting from `gstate`; what it changes in the
    // state stays inside the run.
    void run(cos::ByteView content, const parser::reader::StreamRole& role, const Resources& resources,
             gstate::GState&& gstate, std::uint32_t depth);

    // What is left of the work.
    const canvas::Work& work() const { return work_; }
    // Whether the work ran out: part of the content was neither read nor
    // painted.
    bool spent() const { return work_.spent(); }
    // The stream reads of this render, and the first refusal among them.
    parser::reader::StreamReads& reads() { return reads_; }
    const std::optional<parser::reader::Refusal>& refusal() const { return reads_.refusal(); }
    // Ends the work once a read was refused: nothing more is read or
    // painted.
    void stop_if_refused() {
        if (reads_.refused()) work_.stop();
    }
    // The graphics states q saved, shared by the runs under way.
    pdf::find::SavedStates<gstate::GState>& saved() { return saved_; }
    // Fails the render for content (of the stream `role` names) that
    // paints from a state let go; false, so that the caller paints nothing.
    bool refuse_lost_state(const parser::reader::StreamRole& role);
    // Takes operations from the work; false when they are not covered.
    bool afford(std::uint64_t operations) { return work_.take_operations(operations); }
    // Grows the work by what `bytes` of the page's data allow.
    void grant_for(std::size_t bytes) { work_.grant(bytes * operations_per_byte, bytes * pixels_per_byte); }

    // Paints and clips at a painting operator.
    void finish_path(canvas::PathBuilder& builder, gstate::GState& gstate, std::optional<canvas::FillRule> fill,
                     bool stroke, PendingClip& pending);
    void stroke(const canvas::Path& path, const gstate::GState& gstate, const canvas::Matrix& transform);
    // Narrows the state's clip by the path.
    static void intersect_clip(gstate::GState& gstate, std::shared_ptr<const canvas::Path> path, canvas::FillRule rule,
                               const canvas::Matrix& transform);
    // The gs operator.
    void apply_ext_gstate(std::span<const cos::object::Object> operands, const Resources& resources,
                          gstate::GState& gstate);
    // The sh operator.
    void paint_shading(std::string_view name, const Resources& resources, const gstate::GState& gstate);

    // Text, fonts, images and form XObjects.
    void show_text(std::string_view bytes, gstate::GState& gstate, TextPosition& text, const Resources& resources,
                   std::uint32_t depth);
    void show_text_array(const cos::object::Array& items, gstate::GState& gstate, TextPosition& text,
                         const Resources& resources, std::uint32_t depth);
    // Draws the glyph of a Type3 font's code whose transform from glyph
    // space to user space is `to_user` (type3.cpp).
    void show_type3_glyph(const font::LoadedFont& font, std::uint8_t code, const gstate::GState& gstate,
                          const canvas::Matrix& to_user, const Resources& resources, std::uint32_t depth);
    // ET: the outlines collected for clipping narrow the clip.
    static void end_text(gstate::GState& gstate, TextPosition& text);
    std::shared_ptr<const font::LoadedFont> load_font(std::string_view name, const Resources& resources);
    // The font of a resource entry or of an ExtGState's Font array, loaded
    // once per render (failures too).
    std::shared_ptr<const font::LoadedFont> load_font(const cos::object::Object& entry);
    void do_xobject(std::string_view name, const Resources& resources, const gstate::GState& gstate,
                    std::uint32_t depth);
    // Runs content as a form whose box [0 0 width height] is placed at
    // (x, y) of the page, clipped to the box: an annotation's appearance.
    void run_placed(cos::ByteView content, const parser::reader::StreamRole& role, const Resources& resources,
                    float x, float y, float width, float height);
    void draw_inline_image(const cos::object::Dict& dict, cos::ByteView data, const Resources& resources,
                           const gstate::GState& gstate);

    const parser::reader::PdfReader& reader() const { return reader_; }

private:
    RenderCaches& caches();
    // The resources of a form or a Type3 font, indexed once per render
    // however often the content runs.
    const Resources& resources_of(const cos::object::Dict& dict);
    // Takes the decoding of an image of `stored` bytes (and of its soft
    // mask) as its dictionary declares it, and the conversion of its
    // samples, from the work; false when it is not covered.
    bool afford_decoding(const cos::object::Dict& image, std::size_t stored, const Resources& resources);
    // Takes the decoding of `bytes` bytes of samples found as the data are
    // read (a JPEG frame's), and `steps` steps of tint transforms
    // converting them.
    bool afford_decoded(std::uint64_t bytes, std::uint64_t steps);
    // Grows the work by what the stored bytes of an image or soft mask
    // allow, once per render however often it is drawn.
    void grant_for_image(const cos::object::Object& entry, std::size_t stored);
    std::shared_ptr<const font::LoadedFont> load_font_uncached(const cos::object::Dict& font);
    void draw_image(const canvas::Pixmap& image, const gstate::GState& gstate, const xobject::Shown& shown);
    // Do for an image XObject: decoded once per render while the cache has
    // room. Apart from run_form, so that the frames of nested forms stay
    // small.
    void draw_image_xobject(std::string_view name, const cos::object::Object& entry, const cos::object::Stream& stream,
                            const Resources& resources, const gstate::GState& gstate);
    // How large the image of this dictionary drawn in this state shows, in
    // pixels, and how it looks magnified.
    xobject::Shown shown(const gstate::GState& gstate, const cos::object::Dict& image) const;
    // Fails the render naming an image it cannot draw for a limit.
    void refuse_image(std::string_view kind, std::string_view name, const cos::object::Object* entry,
                      std::string reason);
    // Narrows the state's clip to the box, given in its user space.
    void clip_to_box(gstate::GState& state, const std::array<float, 4>& box) const;
    // Whether the form's /Group is a transparency group.
    bool transparency_group(const cos::object::Dict& form) const;
    void run_form(std::string_view name, const cos::object::Object& entry, const cos::object::Stream& form,
                  const Resources& resources, const gstate::GState& gstate, std::uint32_t depth);
    // The content of a form or Type3 glyph procedure, kept for the render
    // while the cache has room; null when it is refused. Every reading
    // after the first, kept or decoded again, is charged through reads_.
    std::shared_ptr<const cos::Bytes> nested_content(const cos::object::Object& entry,
                                                     const cos::object::Stream& stream,
                                                     const parser::reader::StreamRole& role);
    // Paints a colourless Type3 glyph (its procedure `entry`, its box `box`
    // in glyph space mapped by `to_pixels`, shown in `state`) from its
    // mask, drawing the mask first when none is kept for how it shows;
    // false when it cannot be masked, and its procedure is to run instead.
    bool fill_glyph_mask(const std::array<float, 4>& box, const canvas::Matrix& to_pixels,
                         const cos::object::Object& entry, const cos::object::Stream& stream,
                         const Resources& resources, const gstate::GState& state, std::uint32_t depth);
    // The coverage of what the procedure paints, drawn onto a pixmap of
    // the mask's box; none when it cannot be drawn or paints beyond its box.
    std::optional<canvas::Mask> draw_glyph_mask(const GlyphPlacing& place, const cos::object::Object& entry,
                                                const cos::object::Stream& stream, const Resources& resources,
                                                const gstate::GState& state, std::uint32_t depth);

    const parser::reader::PdfReader& reader_;
    parser::reader::StreamReads reads_;
    // The forms and glyph procedures being run: none is run inside itself.
    parser::reader::RunningStreams running_;
    canvas::Work work_;  // before the canvas, which charges it
    canvas::Canvas page_canvas_;
    // What paints go to, and how user space maps onto it: the page, or a
    // Type3 glyph's mask while it is drawn.
    canvas::Canvas* canvas_ = &page_canvas_;
    canvas::Matrix base_;
    std::uint32_t masks_under_way_ = 0;  // Type3 glyph masks being drawn, one within another
    pdf::find::SavedStates<gstate::GState> saved_;
    std::size_t operands_held_ = 0;  // by the runs under way (TokenSource)
    std::shared_ptr<RenderCaches> caches_;  // made at first use
};

}  // namespace folivant::render::content
