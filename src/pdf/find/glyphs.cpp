#include "pdf/find/glyphs.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <cmath>
#include <limits>
#include <span>

#include "cos/utf8.hpp"
#include "pdf/extract/interpret.hpp"
#include "pdf/extract/page_source.hpp"
#include "pdf/find/font_in_force.hpp"
#include "pdf/geometry/measure.hpp"

namespace folivant::pdf::find {

using cos::object::Dict;
using cos::object::Object;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A running minimum and maximum that ignore NaN.
void widen(double v, double& lo, double& hi) {
    if (std::isnan(v)) return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
}

// The numbers of an array (Integer and Real elements, others skipped).
std::vector<double> array_numbers(const cos::object::Array& array) {
    std::vector<double> numbers;
    for (const Object& item : array) {
        if (const auto n = item.as_number()) numbers.push_back(*n);
    }
    return numbers;
}

}  // namespace

Glyph GlyphPlace::box(char32_t ch) const {
    constexpr double inf = std::numeric_limits<double>::infinity();
    Glyph glyph{inf, inf, -inf, -inf, ch};
    const std::array<std::array<double, 2>, 4> corners{
        {{0, descent}, {width, descent}, {width, ascent}, {0, ascent}}};
    for (const auto& [px, py] : corners) {
        widen(matrix.x(px, py), glyph.x0, glyph.x1);
        widen(matrix.y(px, py), glyph.y0, glyph.y1);
    }
    return glyph;
}

void ShownChars::take_chars(std::string_view text, const GlyphPlace& place) {
    if (text.size() == 1 && static_cast<std::uint8_t>(text[0]) < 0x80) {
        take(static_cast<char32_t>(text[0]), place);
        return;
    }
    std::size_t pos = 0;
    while (pos < text.size()) take(cos::utf8::decode_one(text, pos).value_or(U'\uFFFD'), place);
}

std::optional<PageBox> page_box(const parser::reader::PdfReader& reader, const Dict& page) {
    if (!geometry::inherited_rect(reader, page, "MediaBox")) return std::nullopt;
    const PageBox box = geometry::measure(reader, page, 0).crop_box;
    // A media box without area is no usable one either.
    if (!(box[0] < box[2] && box[1] < box[3])) return std::nullopt;
    return box;
}

// The state of one content run.
class GlyphRun {
public:
    GlyphRun(GlyphReader& owner, extract::PageWork& work, const Dict* resources, const Matrix& ctm,
             std::uint32_t depth, ShownChars& shown, const PageBox* page)
        : owner_(owner), work_(work), resources_(resources), depth_(depth), shown_(shown), page_(page),
          flow_(shown.sink().follows_flow()), operands_(work.operands_held) {
        state_.ctm = ctm;
    }

    GlyphRun(const GlyphRun&) = delete;
    GlyphRun& operator=(const GlyphRun&) = delete;
    ~GlyphRun() { owner_.saved_.close_to(base_); }

    void run(cos::ByteView content, const parser::reader::StreamRole& role) {
        role_ = &role;
        const bool read = extract::interpret(
            content, extract::color_spaces_of(work_.reader, resources_), operands_,
            [this](std::string_view op) { apply(op); }, [this] { return shown_.full() || work_.reads.refused(); });
        if (!read) work_.reads.refuse(role, extract::too_many_operands());
    }

private:
    double num(std::size_t depth) const { return operands_.number_or_zero(depth); }

    // The six topmost operands as a matrix, when all are numbers.
    std::optional<Matrix> six() const {
        std::array<double, 6> v{};
        for (std::size_t i = 0; i < 6; ++i) {
            const auto n = operands_.number(5 - i);
            if (!n) return std::nullopt;
            v[i] = *n;
        }
        return Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
    }

    void apply(std::string_view op) {
        if (op == "q") owner_.saved_.save(state_);
        else if (op == "Q") owner_.saved_.restore(base_, state_);
        else if (op == "cm") {
            if (const auto m = six()) state_.ctm = state_.ctm.pre_concat(*m);
        } else if (op == "BT") tm_ = tlm_ = Matrix{};
        else if (op == "Tc") state_.char_spacing = num(0);
        else if (op == "Tw") state_.word_spacing = num(0);
        else if (op == "Tz") state_.horiz_scale = operands_.number(0).value_or(100.0) / 100.0;
        else if (op == "TL") state_.leading = num(0);
        else if (op == "Ts") state_.rise = num(0);
        else if (op == "Tf") select_font();
        else if (op == "gs") apply_ext_gstate();
        else if (op == "Td") move(num(1), num(0));
        else if (op == "TD") {
            state_.leading = -num(0);
            move(num(1), num(0));
        } else if (op == "T*") move(0, -state_.leading);
        else if (op == "Tm") {
            if (const auto m = six()) tm_ = tlm_ = *m;
        } else if (op == "Tj") show_top();
        else if (op == "'") next_line_show();
        else if (op == "\"") {
            state_.word_spacing = num(2);
            state_.char_spacing = num(1);
            next_line_show();
        } else if (op == "TJ") show_array();
        else if (op == "Do") draw_form();
    }

    // False, the reading refused, when the state is lost. A sink that
    // follows the flow reads on, its text no longer placed.
    bool known() {
        if (!state_.lost || flow_) return true;
        work_.reads.refuse(*role_, state_let_go());
        return false;
    }

    std::shared_ptr<const FFont> record(const Object& entry) {
        return owner_.fonts_.get(work_.reader, entry, [&](const Dict& font) {
            return font_record(work_.reader, font, owner_.to_unicode_);
        });
    }

    void select_font() {
        const auto named = tf_operands(operands_.operands());
        if (!named) return;
        state_.font_size = named->size;
        state_.font.reset();
        if (const Object* entry = work_.fonts(resources_).find(named->name)) state_.font = record(*entry);
    }

    void apply_ext_gstate() {
        const auto name = gs_operand(operands_.operands());
        const Object* states = resources_ != nullptr ? resources_->get("ExtGState") : nullptr;
        const Dict* named = states != nullptr ? work_.reader.resolve(*states).as_dict() : nullptr;
        const Object* entry = named != nullptr && name ? named->get(*name) : nullptr;
        const Dict* state = entry != nullptr ? work_.reader.resolve(*entry).as_dict() : nullptr;
        const auto chosen = state != nullptr ? state_font(*state, resolver(work_.reader)) : std::nullopt;
        if (!chosen) return;
        auto font = record(*chosen->entry);
        if (font == nullptr) return;
        state_.font = std::move(font);
        state_.font_size = chosen->size;
    }

    void move(double tx, double ty) {
        tlm_ = tlm_.pre_concat(Matrix::translate(tx, ty));
        tm_ = tlm_;
    }

    // Text shown without a usable font reads as extraction reads it.
    void need_font() {
        if (state_.font != nullptr) return;
        if (owner_.no_font_ == nullptr) owner_.no_font_ = std::make_shared<const FFont>(no_font_record());
        state_.font = owner_.no_font_;
    }

    // A glyph lies at least in part on the page, or where it lies is not
    // known. Its box's corners are the matrix's translation plus the
    // spans of its width and of its extent, each mapped.
    bool on_page(const GlyphPlace& place) const {
        if (page_ == nullptr || state_.lost) return true;
        const Matrix& m = place.matrix;
        const double ax = m.a * place.width, cd = m.c * place.descent, ca = m.c * place.ascent;
        const double bx = m.b * place.width, dd = m.d * place.descent, da = m.d * place.ascent;
        const double x0 = m.e + std::min(0.0, ax) + std::min(cd, ca), x1 = m.e + std::max(0.0, ax) + std::max(cd, ca);
        const double y0 = m.f + std::min(0.0, bx) + std::min(dd, da), y1 = m.f + std::max(0.0, bx) + std::max(dd, da);
        if (!(x0 <= x1 && y0 <= y1)) return true;
        const PageBox& page = *page_;
        return x1 >= page[0] && x0 <= page[2] && y1 >= page[1] && y0 <= page[3];
    }

    // Every glyph a string of `count` codes shows from the line's origin
    // lies on the page, whatever its codes: along the line none reaches
    // past `count` of the widest advances and a widest glyph, across it
    // none past the font's extent, and that rectangle maps onto the page.
    // False when the font writes downwards or a bound is not finite: each
    // glyph is then tested on its own.
    bool wholly_on_page(std::size_t count, const Matrix& line, const FFont& font) const {
        if (page_ == nullptr || state_.lost) return true;
        if (font.vertical) return false;
        const double tfs = state_.font_size, th = std::fabs(state_.horiz_scale);
        const double wide = font.widest * std::fabs(tfs);
        const double step = (wide + std::fabs(state_.char_spacing) + std::fabs(state_.word_spacing)) * th;
        const double reach = static_cast<double>(count) * step + wide * th;
        const double below = tfs * font.extent.descent, above = tfs * font.extent.ascent;
        const double y0 = state_.rise + std::min(below, above), y1 = state_.rise + std::max(below, above);
        const PageBox& page = *page_;
        for (const double x : {-reach, reach}) {
            for (const double y : {y0, y1}) {
                const double px = line.x(x, y), py = line.y(x, y);
                if (!(px >= page[0] && px <= page[2] && py >= page[1] && py <= page[3])) return false;
            }
        }
        return true;
    }

    // Moves the text matrix along the line by `d` unscaled text-space
    // units (scaled horizontally), or down the column of a font that
    // writes downwards.
    void advance(double d, bool vertical) {
        if (vertical) {
            tm_.e += d * tm_.c;
            tm_.f += d * tm_.d;
        } else {
            tm_.e += d * state_.horiz_scale * tm_.a;
            tm_.f += d * state_.horiz_scale * tm_.b;
        }
    }

    // The baseline of a string whose glyphs start from `glyph` on the line
    // `line`, for a sink that follows the flow: where it starts, the
    // direction its glyphs advance in and the font size as the page shows
    // it; and, per unit of the text space the interpreter moves along it
    // (scaled) and of a code's own advance, how far that is on it.
    struct Along {
        Baseline baseline;
        double moved = 0;
        double advance = 0;
    };
    Along along_line(const Matrix& line, const Matrix& glyph, const FFont& font) const {
        const double tfs = state_.font_size, th = state_.horiz_scale;
        const double ax = font.vertical ? line.c : line.a, ay = font.vertical ? line.d : line.b;
        const double length = std::hypot(ax, ay);
        // Along the line's x axis, or down its y axis in a column, turned
        // back where the size (or scaling) is negative.
        const double sense = font.vertical ? (tfs < 0 ? 1.0 : -1.0) : (tfs * th < 0 ? -1.0 : 1.0);
        // From a lost state, where the string starts is not known.
        const double x = state_.lost ? nan : glyph.e, y = state_.lost ? nan : glyph.f;
        return {{x, y, sense * ax / length, sense * ay / length, std::fabs(tfs) * font.em * std::hypot(line.c, line.d)},
                sense * length,
                length * std::fabs(font.vertical ? tfs : tfs * th)};
    }

    // Shows one string with the state's font: each code's characters at
    // its place, the text matrix moved past it. What the loop reads stays
    // in locals: the glyph matrix differs from one glyph to the next by
    // its translation alone, moved along the line (or down the column) by
    // the advances so far.
    void show(std::string_view bytes) {
        const FFont& font = *state_.font;
        const bool vertical = font.vertical;
        const double tfs = state_.font_size, th = state_.horiz_scale;
        const double tc = state_.char_spacing, tw = state_.word_spacing;
        const double descent = font.extent.descent, ascent = font.extent.ascent;
        const Matrix line = state_.ctm.pre_concat(tm_);
        const Matrix glyph = line.pre_concat(Matrix{tfs * th, 0, 0, tfs, 0, state_.rise});
        const double along_x = vertical ? line.c : line.a, along_y = vertical ? line.d : line.b;
        double moved = 0;  // text-space units along the line (scaled) or down the column
        const bool on = wholly_on_page(bytes.size(), line, font);
        // How far a code moves the pen, given its own advance w (its width,
        // or in a column its vertical displacement): word spacing moves past
        // the one-byte code 32, whatever it shows, as readers and redaction
        // move.
        const auto step = [&](std::uint32_t code, std::size_t length, double w) {
            const double d = w * tfs + tc + (code == 32 && length == 1 ? tw : 0.0);
            return vertical ? d : d * th;
        };
        // A sink that follows the flow takes the codes with where they
        // land, a batch at a time, on the string's baseline.
        const Along on_line = flow_ ? along_line(line, glyph, font) : Along{};
        std::array<Landed, max_landed> batch;
        std::size_t batched = 0;
        const auto land = [&](std::string_view text, double w) {
            batch[batched++] = {text, moved * on_line.moved, (vertical ? -w : w) * on_line.advance};
            if (batched == batch.size()) {
                shown_.take_landed(on_line.baseline, batch);
                batched = 0;
            }
        };
        if (flow_ && on) {
            // Every glyph lies on the page: nothing to box or test.
            font.codes.each_code(bytes, [&](std::uint32_t code, std::size_t length) {
                const std::string_view text = font.codes.text(code);
                const double w0 = font.width(code);
                const double w = vertical ? font.column.metric(font.index(code), w0)[0] : w0;
                if (!text.empty()) land(text, w);
                moved += step(code, length, w);
            });
        } else {
            font.codes.each_code(bytes, [&](std::uint32_t code, std::size_t length) {
                const std::string_view text = font.codes.text(code);
                const double w0 = font.width(code);
                // A glyph of a column stands with its horizontal origin at
                // the position vector from where the column has come to.
                const std::array<double, 3> column =
                    vertical ? font.column.metric(font.index(code), w0) : std::array<double, 3>{};
                const double w = vertical ? column[0] : w0;
                if (!text.empty() && shown_.room()) {
                    GlyphPlace place{{glyph.a, glyph.b, glyph.c, glyph.d, glyph.e + moved * along_x,
                                      glyph.f + moved * along_y},
                                     w0,
                                     descent,
                                     ascent};
                    if (vertical) place.matrix = place.matrix.pre_concat(Matrix::translate(-column[1], -column[2]));
                    if (on || on_page(place)) {
                        if (flow_) land(text, w);
                        else shown_.take_chars(text, place);
                    }
                }
                moved += step(code, length, w);
            });
        }
        if (batched > 0) shown_.take_landed(on_line.baseline, std::span<const Landed>(batch.data(), batched));
        tm_.e += moved * (vertical ? tm_.c : tm_.a);
        tm_.f += moved * (vertical ? tm_.d : tm_.b);
    }

    void show_top() {
        const std::string* text = operands_.string(0);
        if (text == nullptr || !known()) return;
        need_font();
        show(*text);
    }

    void next_line_show() {
        move(0, -state_.leading);
        show_top();
    }

    void show_array() {
        const auto* items = operands_.array(0);
        if (items == nullptr || !known()) return;
        need_font();
        for (const Op& item : *items) {
            if (item.is_num()) {
                advance(-item.num / 1000.0 * state_.font_size, state_.font->vertical);
            } else if (item.is_str()) {
                show(item.bytes);
            }
        }
    }

    void draw_form() {
        const std::string* name = operands_.name(0);
        if (name == nullptr) return;
        const auto form = work_.form(resources_, *name);
        if (!form || depth_ + 1 > extract::max_depth) return;
        const auto run = work_.running.enter(*form->stream);
        if (!run) return;
        const parser::reader::StreamRole role{"form XObject", *name, form->entry};
        const cos::Bytes* data = work_.data(*form->stream, role);
        if (data == nullptr || !known()) return;
        const Dict& dict = form->stream->dict;
        Matrix ctm = state_.ctm;
        if (const Object* m = dict.get("Matrix")) {
            if (const auto* array = work_.reader.resolve(*m).as_array()) {
                if (const auto v = array_numbers(*array); v.size() == 6) {
                    ctm = ctm.pre_concat(Matrix{v[0], v[1], v[2], v[3], v[4], v[5]});
                }
            }
        }
        const Object* own = dict.get("Resources");
        const Dict* own_dict = own != nullptr ? work_.reader.resolve(*own).as_dict() : nullptr;
        owner_.run_content(work_, *data, role, own_dict != nullptr ? own_dict : resources_, ctm, depth_ + 1, shown_,
                           page_);
    }

    GlyphReader& owner_;
    extract::PageWork& work_;
    const Dict* resources_;
    std::uint32_t depth_;
    ShownChars& shown_;
    const PageBox* page_;  // null: the glyphs are not measured against the page
    bool flow_;            // the sink follows the flow
    extract::OperandStack operands_;
    FState state_;
    std::size_t base_ = owner_.saved_.depth();  // the levels open before this run
    const parser::reader::StreamRole* role_ = nullptr;  // the content run
    Matrix tm_;
    Matrix tlm_;
};

std::string state_let_go() { return state_let_go("shows text or draws a form"); }

void GlyphReader::run_content(extract::PageWork& work, cos::ByteView content, const parser::reader::StreamRole& role,
                              const Dict* resources, const Matrix& ctm, std::uint32_t depth, ShownChars& shown,
                              const PageBox* page) {
    if (depth > extract::max_depth) return;
    GlyphRun(*this, work, resources, ctm, depth, shown, page).run(content, role);
}

std::expected<void, parser::reader::Refusal> GlyphReader::page_glyphs(const Dict& page, GlyphSink& sink) {
    if (!reads_.refused()) {
        fonts_.forget_direct();
        reads_.begin_page();
        extract::PageWork work(reads_, kept_);
        const std::size_t call_left = max_call_glyphs - shown_;
        ShownChars shown(sink, std::min(max_page_glyphs, call_left));
        const auto box = page_box(reader_, page);
        run_content(work, extract::page_content(reads_, page), extract::content_role(page),
                    extract::page_resources(reader_, page), Matrix{}, 0, shown, box ? &*box : nullptr);
        values_.begin_page();
        for (const extract::ValueDrawn& drawn : values_.page(page, reads_)) {
            if (reads_.refused() || shown.full()) break;
            const parser::reader::StreamRole role{"annotation", {}, drawn.entry};
            run_content(work, drawn.content, role, drawn.resources, Matrix::translate(drawn.x, drawn.y), 1, shown,
                        box ? &*box : nullptr);
        }
        if (!reads_.refused() && shown.count() >= max_page_glyphs) {
            reads_.refuse({"", {}, "it shows " + std::to_string(max_page_glyphs) +
                                       " characters or more, the most one page may hold", {}});
        } else if (!reads_.refused() && shown.count() >= call_left) {
            reads_.refuse({"", {}, "with it the pages show " + std::to_string(max_call_glyphs) +
                                       " characters or more, the most one call may read", {}});
        }
        shown_ += shown.count();
    }
    if (reads_.refused()) return std::unexpected(*reads_.refusal());
    return {};
}

std::expected<void, parser::reader::Refusal> GlyphReader::page_flow(const Dict& page, GlyphSink& sink) {
    if (!reads_.refused()) {
        fonts_.forget_direct();
        reads_.begin_page();
        extract::PageWork work(reads_, kept_);
        values_.begin_page();
        ShownChars shown(sink, std::numeric_limits<std::size_t>::max());
        const auto box = page_box(reader_, page);
        run_content(work, extract::page_content(reads_, page), extract::content_role(page),
                    extract::page_resources(reader_, page), Matrix{}, 0, shown, box ? &*box : nullptr);
        annotations(work, page, shown);
    }
    if (reads_.refused()) return std::unexpected(*reads_.refusal());
    return {};
}

void GlyphReader::annotations(extract::PageWork& work, const Dict& page, ShownChars& shown) {
    const Object* annots = page.get("Annots");
    const auto* list = annots != nullptr ? reader_.resolve(*annots).as_array() : nullptr;
    if (list == nullptr) return;
    for (const Object& item : *list) {
        if (reads_.refused()) return;
        const Dict* annotation = reader_.resolve_dict(item);
        if (annotation == nullptr) continue;
        const Object* entry = extract::normal_appearance(reader_, *annotation);
        const auto* appearance = entry != nullptr ? reader_.resolve(*entry).as_stream() : nullptr;
        if (appearance == nullptr) {
            // A field without an appearance of its own reads as its value
            // draws it.
            if (const auto drawn = values_.drawn(item, reads_)) {
                shown.sink().appearance();
                run_content(work, drawn->content, {"annotation", {}, &item}, drawn->resources, Matrix{}, 1, shown,
                            nullptr);
            }
            continue;
        }
        const Object* own = appearance->dict.get("Resources");
        const Dict* resources = own != nullptr ? reader_.resolve(*own).as_dict() : nullptr;
        const auto run = work.running.enter(*appearance);
        const parser::reader::StreamRole role{"appearance stream", {}, entry};
        const cos::Bytes* data = work.data(*appearance, role);
        if (data == nullptr) continue;
        shown.sink().appearance();
        run_content(work, *data, role, resources, Matrix{}, 1, shown, nullptr);
    }
}

namespace {

// Keeps every character with its box.
class GlyphList final : public GlyphSink {
public:
    explicit GlyphList(std::vector<Glyph>& glyphs) : glyphs_(glyphs) {}
    void take(char32_t ch, const GlyphPlace& place) override { glyphs_.push_back(place.box(ch)); }

private:
    std::vector<Glyph>& glyphs_;
};

}  // namespace

std::expected<void, parser::reader::Refusal> GlyphReader::page_glyphs(const Dict& page, std::vector<Glyph>& glyphs) {
    GlyphList list(glyphs);
    return page_glyphs(page, list);
}

}  // namespace folivant::pdf::find
