/*
 * Interprets a content stream. Renderer::run charges the work allowance, builds a TokenSource and
 * a heap-allocated Run, and Run's loop gathers operands until an operator keyword, then dispatches
 * it. Run holds the state of one call: graphics state, path under construction, current and
 * subpath start points, pending clip, text position and a cache of named colour spaces. Saved
 * graphics states live in the renderer and are unwound to the run's starting level when the Run is
 * destroyed. Painting operators hand the path to finish_path, which fills, strokes and then
 * narrows the clip. Text, XObjects, shadings and inline images reach the renderer only while the
 * graphics state is known.
 */
#include "render/content.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/extract/interpret.hpp"
#include "pdf/find/font_in_force.hpp"
#include "pdf/extract/inline_image.hpp"
#include "render/numbers.hpp"

namespace folivant::render::content {

namespace {

using cos::object::Object;
using parser::lexer::Token;
using TokenKind = parser::lexer::Token::Kind;

// Operators are at most three bytes long: each one packs into one number.
constexpr std::uint32_t key(std::string_view word) {
    // Empty words and words over three bytes give 0, which matches no case and falls to the
    // default.
    if (word.empty() || word.size() > 3) return 0;
    // The length goes in the top byte and the bytes run from bit 16 down: "cm" is 2<<24 | 'c'<<16
    // | 'm'<<8. Being constexpr, each key can serve as a case label.
    std::uint32_t k = static_cast<std::uint32_t>(word.size()) << 24;
    for (std::size_t i = 0; i < word.size(); ++i)
        k |= static_cast<std::uint32_t>(static_cast<unsigned char>(word[i])) << (16 - 8 * i);
    return k;
}

canvas::Matrix translation(float x, float y) { return {1, 0, 0, 1, x, y}; }

// The operators that set a colour or a colour space.
bool sets_colour(std::uint32_t op) {
    switch (op) {
        case key("CS"): case key("cs"): case key("SC"): case key("SCN"): case key("sc"): case key("scn"):
        case key("G"): case key("g"): case key("RG"): case key("rg"): case key("K"): case key("k"): return true;
        default: return false;
    }
}

bool is_value_keyword(std::string_view word) { return word == "null" || word == "true" || word == "false"; }

// The operand a token starts; arrays and dictionaries are read whole.
Object operand_value(Token& token, TokenSource& source) {
    switch (token.kind) {
        case TokenKind::Integer: return Object(token.integer);
        case TokenKind::Real: return Object(token.real);
        case TokenKind::Str: return Object(cos::object::PdfString(std::move(token.bytes)));
        case TokenKind::Name: return Object(name_from(token.bytes));
        case TokenKind::ArrayOpen:
        case TokenKind::DictOpen: return read_container(token.kind, source);
        // The remaining kinds, null included, become a null Object.
        default: return token.bytes == "true" ? Object(true) : token.bytes == "false" ? Object(false) : Object();
    }
}

// One call of Renderer::run: the operands, the saved states, the path
// under construction and the text position.
class Run {
public:
    Run(Renderer& renderer, const parser::reader::StreamRole& role, const Resources& resources,
        gstate::GState&& gstate, std::uint32_t depth)
        : renderer_(renderer), role_(role), resources_(resources), gs_(std::move(gstate)), depth_(depth) {}

    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    // Pops any q levels this run left open, down to the depth it started at, so an unbalanced
    // stream cannot leave states for its caller.
    ~Run() { renderer_.saved().close_to(base_); }

    void loop(TokenSource& source) {
        while (auto token = source.next()) {
            // null, true and false are operands, not operators.
            if (token->kind == TokenKind::Keyword && !is_value_keyword(token->bytes)) {
                if (token->bytes == "BI") {
                    inline_image(source);
                } else {
                    execute(token->bytes);
                }
                // Operands belong to one operator only: they are dropped whether or not it used
                // them.
                operands_.clear();
                source.operator_done();
                continue;
            }
            // A closing bracket with no container open is skipped.
            if (token->kind == TokenKind::ArrayClose || token->kind == TokenKind::DictClose) continue;
            auto value = operand_value(*token, source);
            // A value the source declines to keep is read and discarded; run() checks
            // source.overflowed() afterwards.
            if (source.keep()) operands_.push_back(std::move(value));
        }
    }

private:
    std::optional<float> num(std::size_t i) const {
        return i < operands_.size() ? float_of(&operands_[i]) : std::nullopt;
    }

    // `count` numbers from the first operand on, or none when one is missing.
    template <std::size_t count>
    std::optional<std::array<float, count>> nums() const {
        std::array<float, count> out{};
        for (std::size_t i = 0; i < count; ++i) {
            const auto v = num(i);
            // One missing or non-numeric operand voids the whole operator: "1 2 /x 4 5 6 cm"
            // leaves the CTM as it was.
            if (!v) return std::nullopt;
            out[i] = *v;
        }
        return out;
    }

    // Every Integer and Real operand, in order.
    std::vector<float> all_numbers() const {
        std::vector<float> out;
        for (const Object& o : operands_) {
            // Names, strings and other non-numbers are skipped, so a pattern name after scn leaves
            // only the numbers.
            if (const auto v = float_of(&o)) out.push_back(*v);
        }
        return out;
    }

    const Object* operand(std::size_t i) const { return i < operands_.size() ? &operands_[i] : nullptr; }

    const cos::object::Name* name_operand() const { return operands_.empty() ? nullptr : operands_[0].as_name(); }

    void execute(std::string_view op) {
        const std::uint32_t k = key(op);
        // In a colourless state colour operators are ignored entirely, so neither the space nor
        // the colour changes.
        if (gs_.colourless && sets_colour(k)) return;
        switch (k) {
            // Graphics state.
            case key("q"): renderer_.saved().save(gs_); break;
            // Restores only down to base_: a Q with no matching q in this run cannot pop a
            // caller's state.
            case key("Q"): renderer_.saved().restore(base_, gs_); break;
            case key("cm"):
                if (const auto m = nums<6>())
                    gs_.ctm = gs_.ctm * canvas::Matrix{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]};
                break;
            case key("w"):
                if (const auto v = num(0)) gs_.line_width = *v;
                break;
            case key("J"):
                if (const auto v = num(0)) {
                    // Truncated with saturation, so 1.7 gives Round. Any value other than 1 or 2,
                    // negatives included, gives Butt.
                    const auto n = truncate_saturating(*v);
                    gs_.line_cap = n == 1   ? canvas::LineCap::Round
                                   : n == 2 ? canvas::LineCap::Square
                                            : canvas::LineCap::Butt;
                }
                break;
            case key("j"):
                if (const auto v = num(0)) {
                    const auto n = truncate_saturating(*v);
                    gs_.line_join = n == 1   ? canvas::LineJoin::Round
                                    : n == 2 ? canvas::LineJoin::Bevel
                                             : canvas::LineJoin::Miter;
                }
                break;
            case key("M"):
                // The limit is at least 1; a NaN fails the comparison and also becomes 1.
                if (const auto v = num(0)) gs_.miter_limit = *v > 1.0f ? *v : 1.0f;
                break;
            case key("d"): set_dash(); break;
            case key("gs"): renderer_.apply_ext_gstate(operands_, resources_, gs_); break;

            // Path construction.
            case key("m"):
                if (const auto p = nums<2>()) {
                    path_.move_to((*p)[0], (*p)[1]);
                    // The start is kept so that h can return the current point to it.
                    current_ = start_ = {(*p)[0], (*p)[1]};
                }
                break;
            case key("l"):
                if (const auto p = nums<2>()) {
                    // An l with no open path starts from the current point.
                    begin_segment();
                    path_.line_to((*p)[0], (*p)[1]);
                    current_ = {(*p)[0], (*p)[1]};
                }
                break;
            case key("c"):
                if (const auto p = nums<6>()) curve((*p)[0], (*p)[1], (*p)[2], (*p)[3], (*p)[4], (*p)[5]);
                break;
            case key("v"):
                // v takes the current point as its first control point.
                if (const auto p = nums<4>()) curve(current_[0], current_[1], (*p)[0], (*p)[1], (*p)[2], (*p)[3]);
                break;
            case key("y"):
                // y repeats the end point as its second control point.
                if (const auto p = nums<4>()) curve((*p)[0], (*p)[1], (*p)[2], (*p)[3], (*p)[2], (*p)[3]);
                break;
            case key("h"):
                path_.close();
                current_ = start_;
                break;
            case key("re"):
                if (const auto p = nums<4>()) {
                    const auto [x, y, w, h] = *p;
                    // The rectangle is four edges, counter-clockwise for positive width and
                    // height, closed; the current point and the start go to the corner (x, y).
                    path_.move_to(x, y);
                    path_.line_to(x + w, y);
                    path_.line_to(x + w, y + h);
                    path_.line_to(x, y + h);
                    path_.close();
                    current_ = start_ = {x, y};
                }
                break;

            // Painting and clipping.
            case key("S"): paint(false, std::nullopt, true); break;
            case key("s"): paint(true, std::nullopt, true); break;
            case key("f"):
            case key("F"): paint(false, canvas::FillRule::NonZero, false); break;
            case key("f*"): paint(false, canvas::FillRule::EvenOdd, false); break;
            case key("B"): paint(false, canvas::FillRule::NonZero, true); break;
            case key("B*"): paint(false, canvas::FillRule::EvenOdd, true); break;
            case key("b"): paint(true, canvas::FillRule::NonZero, true); break;
            case key("b*"): paint(true, canvas::FillRule::EvenOdd, true); break;
            // n paints nothing but still ends the path, applying any pending clip.
            case key("n"): paint(false, std::nullopt, false); break;
            // W only marks the clip; finish_path applies it at the next painting operator, after
            // that operator's fill and stroke.
            case key("W"): pending_clip_ = PendingClip::NonZero; break;
            case key("W*"): pending_clip_ = PendingClip::EvenOdd; break;

            // Colour.
            case key("CS"): set_space(gs_.stroke_space, gs_.stroke_rgb); break;
            case key("cs"): set_space(gs_.fill_space, gs_.fill_rgb); break;
            case key("SC"):
            case key("SCN"): set_components(gs_.stroke_space, gs_.stroke_rgb); break;
            case key("sc"):
            case key("scn"): set_components(gs_.fill_space, gs_.fill_rgb); break;
            case key("G"): set_gray(gs_.stroke_space, gs_.stroke_rgb); break;
            case key("g"): set_gray(gs_.fill_space, gs_.fill_rgb); break;
            case key("RG"): set_rgb(gs_.stroke_space, gs_.stroke_rgb); break;
            case key("rg"): set_rgb(gs_.fill_space, gs_.fill_rgb); break;
            case key("K"): set_cmyk(gs_.stroke_space, gs_.stroke_rgb); break;
            case key("k"): set_cmyk(gs_.fill_space, gs_.fill_rgb); break;

            // Text state and text.
            // A BT inside a text object starts the matrices anew but
            // keeps the outlines collected for clipping, as readers do.
            case key("BT"): text_.tm = text_.tlm = {}; break;
            case key("ET"): Renderer::end_text(gs_, text_); break;
            case key("Tc"): gs_.char_spacing = num(0).value_or(0.0f); break;
            case key("Tw"): gs_.word_spacing = num(0).value_or(0.0f); break;
            // The operand is a percentage, and a missing one means 100, a factor of 1.
            case key("Tz"): gs_.horiz_scale = num(0).value_or(100.0f) / 100.0f; break;
            case key("TL"): gs_.leading = num(0).value_or(0.0f); break;
            case key("Ts"): gs_.rise = num(0).value_or(0.0f); break;
            case key("Tr"): {
                const auto mode = num(0) ? truncate_saturating(*num(0)) : 0;
                // Modes outside 0 to 7 fall back to 0.
                gs_.render_mode = mode >= 0 && mode <= 7 ? static_cast<std::uint8_t>(mode) : 0;
                break;
            }
            case key("Tf"):
                // The font and size change only when tf_operands accepts the operands.
                if (const auto named = pdf::find::tf_operands(operands_)) {
                    gs_.font = renderer_.load_font(named->name, resources_);
                    gs_.font_size = narrow(named->size);
                }
                break;
            case key("Td"): move_text(num(0).value_or(0.0f), num(1).value_or(0.0f)); break;
            case key("TD"): {
                const float ty = num(1).value_or(0.0f);
                // TD also sets the leading to minus ty, so a later T* moves by the same amount: 0
                // -14 TD makes the leading 14.
                gs_.leading = -ty;
                move_text(num(0).value_or(0.0f), ty);
                break;
            }
            case key("Tm"):
                if (const auto m = nums<6>())
                    text_.tm = text_.tlm = {(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]};
                break;
            case key("T*"): next_line(); break;
            case key("Tj"):
                if (const auto* s = operands_.empty() ? nullptr : operands_[0].as_string()) show(s->bytes);
                break;
            case key("TJ"):
                if (const auto* items = operands_.empty() ? nullptr : operands_[0].as_array(); items && known()) {
                    renderer_.show_text_array(*items, gs_, text_, resources_, depth_);
                }
                break;
            case key("'"):
                next_line();
                if (const auto* s = operands_.empty() ? nullptr : operands_[0].as_string()) show(s->bytes);
                break;
            case key("\""):
                // Both spacings are set before the line moves and the string shows.
                gs_.word_spacing = num(0).value_or(0.0f);
                gs_.char_spacing = num(1).value_or(0.0f);
                next_line();
                if (const Object* o = operand(2); o != nullptr && o->as_string() != nullptr)
                    show(o->as_string()->bytes);
                break;

            // Objects.
            case key("Do"):
                // The XObject is drawn only while the state is known; otherwise known() refuses
                // the render.
                if (const auto* name = name_operand(); name && known()) {
                    renderer_.do_xobject(name->text, resources_, gs_, depth_);
                }
                break;
            case key("sh"):
                if (const auto* name = name_operand(); name && known()) {
                    renderer_.paint_shading(name->text, resources_, gs_);
                }
                break;
            default: break;  // marked content, compatibility sections and unknown operators
        }
    }

    void begin_segment() {
        if (path_.empty()) path_.move_to(current_[0], current_[1]);
    }

    void curve(float x1, float y1, float x2, float y2, float x3, float y3) {
        begin_segment();
        path_.cubic_to(x1, y1, x2, y2, x3, y3);
        current_ = {x3, y3};
    }

    // False, the render refused, when the state is lost.
    bool known() { return !gs_.lost || renderer_.refuse_lost_state(role_); }

    void paint(bool close, std::optional<canvas::FillRule> fill, bool stroke) {
        // Only fills and strokes need a known state. n and pure clips go on, and the path is
        // always finished, so the builder restarts empty.
        if ((fill || stroke) && !known()) return;
        // Closing comes before finishing, so s and b stroke the closing edge.
        if (close) path_.close();
        renderer_.finish_path(path_, gs_, fill, stroke, pending_clip_);
        // After painting, a following l or curve without m starts from (0, 0).
        current_ = {0, 0};
    }

    void set_dash() {
        const auto* items = operands_.empty() ? nullptr : operands_[0].as_array();
        // An operand that is not an array leaves the dash unchanged. Non-numeric entries are
        // dropped, and a missing phase is 0.
        if (items == nullptr) return;
        gs_.dash.clear();
        for (const Object& item : *items) {
            if (const auto v = float_of(&item)) gs_.dash.push_back(*v);
        }
        gs_.dash_phase = num(1).value_or(0.0f);
    }

    // The space named by the first operand; spaces named by resources are
    // parsed once per run.
    color::ColorSpace space_operand() {
        if (operands_.empty()) return {color::ColorSpace::Gray{}};
        const Object& first = operands_[0];
        const auto* name = first.as_name();
        // Arrays and other non-names are parsed each time; only names are cached, keyed by their
        // text.
        if (name == nullptr) return color::ColorSpace::parse(renderer_.reader(), first, resources_);
        const auto found = spaces_.find(name->text);
        if (found != spaces_.end()) return found->second;
        auto space = color::ColorSpace::parse(renderer_.reader(), first, resources_);
        spaces_.emplace(name->text, space);
        return space;
    }

    // Colours of a space with tint transforms cost their evaluation.
    void set_space(color::ColorSpace& space, color::Rgb& rgb) {
        space = space_operand();
        // When the cost is not afforded, the space still changes but the colour stays as it was.
        if (renderer_.afford(space.cost())) rgb = space.default_rgb();
    }

    void set_components(const color::ColorSpace& space, color::Rgb& rgb) const {
        const std::vector<float> values = all_numbers();
        // With no numbers, such as a pattern name alone, the colour is left as it was.
        if (!values.empty() && renderer_.afford(space.cost())) rgb = space.to_rgb(values);
    }

    void set_gray(color::ColorSpace& space, color::Rgb& rgb) const {
        space = {color::ColorSpace::Gray{}};
        const float g = num(0).value_or(0.0f);
        rgb = {g, g, g};
    }

    void set_rgb(color::ColorSpace& space, color::Rgb& rgb) const {
        space = {color::ColorSpace::Rgb{}};
        rgb = {num(0).value_or(0.0f), num(1).value_or(0.0f), num(2).value_or(0.0f)};
    }

    void set_cmyk(color::ColorSpace& space, color::Rgb& rgb) const {
        space = {color::ColorSpace::Cmyk{}};
        // Missing components read as 0: "0.5 k" gives (0.5, 1, 1).
        rgb = space.to_rgb(all_numbers());
    }

    void move_text(float tx, float ty) {
        // Moves count from the start of the line, not from where the last glyph ended, and both
        // matrices land on the new line start.
        text_.tlm = text_.tlm * translation(tx, ty);
        text_.tm = text_.tlm;
    }

    // Leading 12 means a move of (0, -12).
    void next_line() { move_text(0, -gs_.leading); }

    void show(const std::string& bytes) {
        if (known()) renderer_.show_text(bytes, gs_, text_, resources_, depth_);
    }

    void inline_image(TokenSource& source) {
        // The image is read even when it will not be drawn, so the token stream moves past its
        // data.
        const auto image = pdf::extract::read_inline_image(
            [&source] { return source.next(); }, source.lexer(),
            pdf::extract::color_spaces_of(renderer_.reader(), resources_.dict()));
        if (image && known()) renderer_.draw_inline_image(image->dict, image->data, resources_, gs_);
    }

    Renderer& renderer_;
    const parser::reader::StreamRole& role_;
    const Resources& resources_;
    gstate::GState gs_;
    std::uint32_t depth_;
    // Initialised from renderer_, so it relies on renderer_ being declared before it, as it is
    // here.
    std::size_t base_ = renderer_.saved().depth();  // the levels open before this run
    std::vector<Object> operands_;
    canvas::PathBuilder path_;
    std::array<float, 2> current_{0, 0};
    std::array<float, 2> start_{0, 0};
    PendingClip pending_clip_ = PendingClip::None;
    TextPosition text_;
    // Cache for space_operand; it lives only as long as this run, so a form run separately parses
    // its names again.
    std::unordered_map<std::string, color::ColorSpace> spaces_;
};

// The weighted pixels a render onto `pixmap` may paint.
std::uint64_t pixel_allowance(const canvas::Pixmap& pixmap) {
    // The raster counts as at least min_raster_pixels, times the covers allowed, and the result is
    // capped at max_painted_pixels.
    const std::uint64_t raster = std::max(std::uint64_t{pixmap.width()} * pixmap.height(), min_raster_pixels);
    return std::min(raster * max_raster_covers, max_painted_pixels);
}

}  // namespace

// The colour and alpha of a paint, each limited to 0..1; a NaN anywhere
// paints opaque black.
canvas::Paint paint_of(const color::Rgb& rgb, float alpha, canvas::BlendMode blend) {
    // Checked first because std::clamp passes a NaN through unchanged.
    if (std::isnan(rgb[0]) || std::isnan(rgb[1]) || std::isnan(rgb[2]) || std::isnan(alpha)) {
        return {0, 0, 0, 1, blend};
    }
    return {std::clamp(rgb[0], 0.0f, 1.0f), std::clamp(rgb[1], 0.0f, 1.0f), std::clamp(rgb[2], 0.0f, 1.0f),
            std::clamp(alpha, 0.0f, 1.0f), blend};
}

Renderer::Renderer(const parser::reader::PdfReader& reader, canvas::Pixmap& pixmap, const canvas::Matrix& base,
                   std::uint64_t budget)
    : reader_(reader),
      reads_(reader),
      work_(budget, pixel_allowance(pixmap)),
      page_canvas_(pixmap, work_),
      base_(base) {}

void Renderer::run(cos::ByteView content, const parser::reader::StreamRole& role, const Resources& resources,
                   gstate::GState&& gstate, std::uint32_t depth) {
    // A stream nested too deep is not read at all. The same holds for one whose charge is refused:
    // a fixed run cost plus one operation per content_bytes_per_operation bytes.
    if (depth > max_run_depth || !work_.take_operations(run_cost + content.size() / content_bytes_per_operation)) {
        return;
    }
    TokenSource source(content, work_, operands_held_);
    // On the heap, so that forms nested max_run_depth deep take little of
    // the caller's stack.
    const auto interpreter = std::make_unique<Run>(*this, role, resources, std::move(gstate), depth);
    interpreter->loop(source);
    // If operands were dropped, the stream is recorded as refused for too many operands.
    if (source.overflowed()) reads_.refuse(role, pdf::extract::too_many_operands());
}

bool Renderer::refuse_lost_state(const parser::reader::StreamRole& role) {
    reads_.refuse(role, pdf::find::state_let_go("paints"));
    // Stopping spends the work, so nothing more is read or painted on this page; the false return
    // makes known() fail.
    work_.stop();
    return false;
}

void Renderer::finish_path(canvas::PathBuilder& builder, gstate::GState& gstate, std::optional<canvas::FillRule> fill,
                           bool stroke, PendingClip& pending) {
    // The path is finished before anything else, so the builder is emptied even when nothing is
    // painted.
    auto finished = builder.finish();
    // The pending clip is consumed by every painting operator, even one whose path finish()
    // rejects; in that case no clip is added.
    const PendingClip clip = std::exchange(pending, PendingClip::None);
    if (!finished) return;
    // Path coordinates stay in user space; the page base matrix and the CTM go to the canvas
    // together.
    const canvas::Matrix transform = base_ * gstate.ctm;
    if (fill) {
        canvas_->fill(*finished, transform, *fill, paint_of(gstate.fill_rgb, gstate.fill_alpha, gstate.blend_mode),
                     gstate.clip);
    }
    if (stroke) this->stroke(*finished, gstate, transform);
    // The clip narrows after the fill and stroke, so the path's own paint is not cut by it; the
    // path is moved only now, once both are done.
    if (clip != PendingClip::None) {
        intersect_clip(gstate, std::make_shared<const canvas::Path>(std::move(*finished)),
                       clip == PendingClip::EvenOdd ? canvas::FillRule::EvenOdd : canvas::FillRule::NonZero, transform);
    }
}

void Renderer::stroke(const canvas::Path& path, const gstate::GState& gstate, const canvas::Matrix& t) {
    // k is the geometric mean of the scale along the two axes. A uniform scale by 2 gives k = 2,
    // so a width of 0.3 (0.6 pixels) becomes 0.5 user units. The floor keeps 1/k finite for a
    // degenerate matrix.
    const float k = std::max(std::sqrt(std::sqrt(t.a * t.a + t.c * t.c) * std::sqrt(t.b * t.b + t.d * t.d)), 0.000001f);
    canvas::StrokeStyle style;
    // No stroke is thinner than about one pixel.
    style.width = gstate.line_width * k < 1.0f ? 1.0f / k : gstate.line_width;
    style.miter_limit = gstate.miter_limit;
    style.cap = gstate.line_cap;
    style.join = gstate.line_join;
    // A dash of only zeros, or an empty one, strokes solid.
    if (std::any_of(gstate.dash.begin(), gstate.dash.end(), [](float v) { return v > 0.0f; })) {
        style.dash = gstate.dash;
        style.dash_phase = gstate.dash_phase;
    }
    canvas_->stroke(path, t, style, paint_of(gstate.stroke_rgb, gstate.stroke_alpha, gstate.blend_mode), gstate.clip);
}

void Renderer::intersect_clip(gstate::GState& gstate, std::shared_ptr<const canvas::Path> path, canvas::FillRule rule,
                              const canvas::Matrix& transform) {
    gstate.clip = canvas::narrow(gstate.clip, std::move(path), rule, transform);
}

}  // namespace folivant::render::content
