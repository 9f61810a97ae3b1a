#include "pdf/redact/rewriter.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "pdf/edit/editable_doc.hpp"
#include "pdf/find/font_in_force.hpp"
#include "pdf/find/glyphs.hpp"
#include "pdf/find/matrix.hpp"
#include "pdf/find/saved_states.hpp"

namespace folivant::pdf::redact {

namespace {

using cos::object::Dict;
using cos::object::Object;
using find::Matrix;
using find::Op;
using parser::lexer::Token;

constexpr char hex_digits[] = "0123456789ABCDEF";

void put_hex(std::string_view bytes, std::string& out) {
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        out += hex_digits[b >> 4];
        out += hex_digits[b & 15];
    }
}

// A running minimum and maximum that ignore NaN.
void widen(double v, double& lo, double& hi) {
    if (std::isnan(v)) return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
}

struct Box {
    double x0 = std::numeric_limits<double>::infinity();
    double y0 = std::numeric_limits<double>::infinity();
    double x1 = -std::numeric_limits<double>::infinity();
    double y1 = -std::numeric_limits<double>::infinity();
};

// The box of the rectangle (lx, ly)-(hx, hy) mapped by m.
Box mapped_box(const Matrix& m, double lx, double ly, double hx, double hy) {
    Box box;
    for (const auto& [px, py] : {std::pair{lx, ly}, {hx, ly}, {hx, hy}, {lx, hy}}) {
        widen(m.x(px, py), box.x0, box.x1);
        widen(m.y(px, py), box.y0, box.y1);
    }
    return box;
}

// What q saves and Q restores; the leading is part of the text state.
struct GState {
    const RFont* font = nullptr;  // null: none, or a name that gives none
    Matrix ctm;
    double tfs = 0, tc = 0, tw = 0, th = 1, ts = 0, tl = 0;
    bool lost = false;  // restored from a level let go: placing is unknown
    int render = 0;     // the text rendering mode, 0 to 7
};

static_assert(find::max_saved_states == 65536 && PageFonts::max_entries == 4194304,
              "the messages of redact_error.cpp name them");

bool is_value_keyword(std::string_view word) { return word == "true" || word == "false" || word == "null"; }

bool is_alternate_key(std::string_view name) { return name == "ActualText" || name == "Alt" || name == "E"; }

// The operands of a BDC (as the rewriter wrote them) without the alternate
// texts among the entries of an inline property list, or with the name of
// a named one replaced as `renamed` says.
std::string without_alternates(const std::string& operands, const std::map<std::string, std::string>& renamed) {
    using K = Token::Kind;
    std::vector<Token> kept;
    std::size_t depth = 0;       // containers open
    bool in_list = false;        // inside the inline property list
    bool had_list = false;
    bool expect_key = true;      // the list's next token is a key
    bool dropping = false;       // the list's current entry is left out
    std::optional<std::size_t> last_name;  // among the operands themselves
    std::size_t names = 0;
    parser::lexer::Lexer lexer{cos::as_bytes(operands), 0};
    while (auto token = lexer.next_token()) {
        const bool opens = token->kind == K::DictOpen || token->kind == K::ArrayOpen;
        const bool closes = token->kind == K::DictClose || token->kind == K::ArrayClose;
        bool drop = false;
        if (in_list && depth == 1 && !closes) {
            if (expect_key) {
                dropping = token->kind == K::Name && is_alternate_key(token->bytes);
                expect_key = false;
            } else if (!opens) {
                expect_key = true;  // a value of one token
            }
            drop = dropping;
        } else if (in_list && depth > 1) {
            drop = dropping;
            if (closes && depth == 2) expect_key = true;  // a container value ends
        } else if (depth == 0 && token->kind == K::Name) {
            last_name = kept.size();
            ++names;
        }
        if (opens) {
            if (depth == 0 && token->kind == K::DictOpen) in_list = had_list = expect_key = true;
            ++depth;
        } else if (closes && depth > 0 && --depth == 0) {
            in_list = false;
        }
        if (!drop) kept.push_back(std::move(*token));
    }
    if (!had_list && names >= 2) {
        const auto it = renamed.find(kept[*last_name].bytes);
        if (it != renamed.end()) kept[*last_name].bytes = it->second;
    }
    std::string out;
    for (const Token& token : kept) serialize_token(token, out);
    return out;
}

// A marked-content span open at this point of the content.
struct OpenSpan {
    std::size_t number = 0;
    bool lost = false;
    std::optional<std::string> name;  // the property list a BDC names
};

class Rewriter {
public:
    Rewriter(const std::vector<Rect>& rects, const Objects& objects, const Dict* resources, const SpanEdits& edits,
             extract::FontCMaps& cmaps)
        : rects_(rects), objects_(objects), resources_(resources), fonts_(objects, resources, cmaps), edits_(edits) {}

    std::expected<Rewritten, RedactError> run(cos::ByteView content) {
        parser::lexer::Lexer lexer{content, 0};
        while (auto token = lexer.next_token()) {
            if (token->kind == Token::Kind::Keyword) {
                if (token->bytes == "BI") return std::unexpected(RedactError::InlineImage);
                // Inside an array or a dictionary true, false and null are
                // values. Any other word ends the operand for some readers
                // and not for others, who then draw different things.
                if (in_container()) {
                    if (!is_value_keyword(token->bytes)) return std::unexpected(RedactError::OperatorInContainer);
                    take(std::move(*token));
                    continue;
                }
                if (auto applied = apply(token->bytes); !applied) return std::unexpected(applied.error());
                pending_.clear();
                stack_.clear();
                open_arrays_ = skipped_ = wraps_ = 0;
                dict_depth_ = 0;
                inline_dict_ = false;
                continue;
            }
            // Dropping operands to bound the stack could drop glyphs of a
            // text-showing operator from its rewritten form, and misplace
            // the ones after them.
            if (!take(std::move(*token))) return std::unexpected(RedactError::TooManyOperands);
        }
        while (!spans_.empty()) close_span();
        result_.content.assign(out_.begin(), out_.end());
        return std::move(result_);
    }

private:
    bool in_container() const { return open_arrays_ > 0 || skipped_ > 0 || dict_depth_ > 0; }

    // False when the operands are more than the stack holds.
    bool take(Token&& token) {
        using K = Token::Kind;
        serialize_token(token, pending_);
        // Arrays nested past the bound are written through but not kept.
        if (skipped_ > 0) {
            if (token.kind == K::ArrayOpen) ++skipped_;
            if (token.kind == K::ArrayClose) --skipped_;
            return true;
        }
        switch (token.kind) {
            case K::Integer: stack_.push_back(number(static_cast<double>(token.integer))); break;
            case K::Real: stack_.push_back(number(token.real)); break;
            case K::Name: stack_.push_back(Op{Op::Kind::Name, 0, std::move(token.bytes), {}}); break;
            case K::Str: stack_.push_back(Op{Op::Kind::Str, 0, std::move(token.bytes), {}}); break;
            case K::ArrayOpen:
                if (open_arrays_ >= extract::max_operand_nesting) {
                    skipped_ = 1;
                    break;
                }
                ++open_arrays_;
                stack_.push_back(Op{Op::Kind::ArrayStart, 0, {}, {}});
                break;
            case K::ArrayClose: close_array(); break;
            case K::DictOpen:
                inline_dict_ = inline_dict_ || (dict_depth_ == 0 && open_arrays_ == 0);
                ++dict_depth_;
                break;
            case K::DictClose: dict_depth_ = dict_depth_ > 0 ? dict_depth_ - 1 : 0; break;
            case K::Keyword: break;
        }
        return stack_.size() <= extract::OperandStack::max_operands;
    }

    static Op number(double v) { return Op{Op::Kind::Num, v, {}, {}}; }

    // A close without an open array wraps the whole stack, so that a run
    // of them nests what it holds deeper each time: past the bound they
    // are read past.
    void close_array() {
        if (open_arrays_ == 0 && wraps_ >= extract::max_operand_nesting) return;
        auto start = std::find_if(stack_.rbegin(), stack_.rend(), [](const Op& op) {
            return op.kind == Op::Kind::ArrayStart;
        });
        Op array{Op::Kind::Array, 0, {}, {}};
        if (start == stack_.rend()) {
            ++wraps_;
            array.items = std::move(stack_);
            stack_.clear();
            stack_.push_back(std::move(array));
            return;
        }
        --open_arrays_;
        const auto first = start.base();  // just after the marker
        array.items.assign(std::make_move_iterator(first), std::make_move_iterator(stack_.end()));
        stack_.erase(first - 1, stack_.end());
        stack_.push_back(std::move(array));
    }

    std::vector<double> numbers() const {
        std::vector<double> v;
        for (const Op& op : stack_) {
            if (op.is_num()) v.push_back(op.num);
        }
        return v;
    }

    double last_or(double fallback) const {
        const auto v = numbers();
        return v.empty() ? fallback : v.back();
    }

    std::optional<Matrix> last_six() const {
        const auto v = numbers();
        if (v.size() < 6) return std::nullopt;
        const auto* p = v.data() + v.size() - 6;
        return Matrix{p[0], p[1], p[2], p[3], p[4], p[5]};
    }

    void write_through(std::string_view keyword) {
        out_ += pending_;
        out_ += keyword;
        out_ += '\n';
    }

    void move_line(double tx, double ty) {
        tlm_ = tlm_.pre_concat(Matrix::translate(tx, ty));
        tm_ = tlm_;
    }

    std::expected<void, RedactError> apply(std::string_view op) {
        const bool shows = op == "Tj" || op == "'" || op == "\"" || op == "TJ";
        if ((shows || op == "Do") && state_.lost) return std::unexpected(RedactError::LostState);
        if (shows && state_.font != nullptr && state_.font->unreadable) return std::unexpected(*state_.font->unreadable);
        if (shows && state_.font != nullptr && state_.font->vertical) {
            return std::unexpected(RedactError::VerticalText);
        }
        if (shows) {
            show(op);
            return {};
        }
        if (op == "Do") {
            draw();
            return {};
        }
        if (op == "BMC" || op == "BDC") {
            open_span(op);
            return {};
        }
        if (op == "EMC") {
            if (!spans_.empty()) close_span();
        } else if (op == "q") {
            saved_.save(state_);
        } else if (op == "Q") {
            saved_.restore(0, state_);
        } else if (op == "cm") {
            if (const auto m = last_six()) state_.ctm = state_.ctm.pre_concat(*m);
        } else if (op == "BT") {
            // A BT inside a text object goes on collecting its clip.
            if (!in_text_) clip_lost_ = clip_kept_ = false;
            in_text_ = true;
            tm_ = tlm_ = Matrix{};
        } else if (op == "ET") {
            end_text();
            return {};
        } else if (op == "Tr") {
            // Modes past 7 draw as 0, as the renderer takes them.
            const double mode = last_or(0);
            state_.render = mode >= 0 && mode < 8 ? static_cast<int>(mode) : 0;
        } else if (op == "Tc") {
            state_.tc = last_or(0);
        } else if (op == "Tw") {
            state_.tw = last_or(0);
        } else if (op == "TL") {
            state_.tl = last_or(0);
        } else if (op == "Ts") {
            state_.ts = last_or(0);
        } else if (op == "Tz") {
            state_.th = last_or(100) / 100.0;
        } else if (op == "Tf") {
            if (const auto named = find::tf_operands(stack_)) {
                const auto font = fonts_.get(std::string(named->name));
                if (!font) return std::unexpected(font.error());
                state_.font = *font;
                state_.tfs = named->size;
            }
        } else if (op == "gs") {
            if (auto applied = apply_ext_gstate(); !applied) return applied;
        } else if (op == "Td" || op == "TD") {
            const auto v = numbers();
            if (v.size() >= 2) {
                move_line(v[v.size() - 2], v.back());
                if (op == "TD") state_.tl = -v.back();
            }
        } else if (op == "T*") {
            move_line(0, -state_.tl);
        } else if (op == "Tm") {
            if (const auto m = last_six()) tm_ = tlm_ = *m;
        }
        write_through(op);
        return {};
    }

    // The glyphs a text object shows in modes 4 to 7 become the clip at its
    // ET. When the box took them all, a text object left without any of
    // them would clip nothing for some readers and everything for others:
    // an empty rectangle after ET clips everything for all, as the text
    // object did inside the box, in the graphics state ET applies it to.
    void end_text() {
        write_through("ET");
        if (in_text_ && clip_lost_ && !clip_kept_) out_ += "0 0 0 0 re\nW\nn\n";
        in_text_ = clip_lost_ = clip_kept_ = false;
    }

    // A graphics state's /Font, [font size], selects a font as Tf does.
    std::expected<void, RedactError> apply_ext_gstate() {
        const auto name = find::gs_operand(stack_);
        const Dict* states = resources_ != nullptr ? look_up_dict(objects_, resources_->get("ExtGState")) : nullptr;
        const Dict* state = states != nullptr && name ? look_up_dict(objects_, states->get(*name)) : nullptr;
        const auto chosen = state != nullptr ? find::state_font(*state, resolver(objects_)) : std::nullopt;
        if (!chosen) return {};
        const auto font = fonts_.get(*chosen->entry, "of graphics state /" + std::string(*name));
        if (!font) return std::unexpected(font.error());
        if (*font == nullptr) return {};
        state_.font = *font;
        state_.tfs = chosen->size;
        return {};
    }

    // The numbers among an array's elements, each directly or through a
    // reference; none when there is no array.
    std::vector<double> numbers_of(const Object* value) const {
        std::vector<double> v;
        const auto* array = look_up_array(objects_, value);
        if (array == nullptr) return v;
        for (const Object& element : *array) {
            const Object* found = look_up(objects_, element);
            if (const auto n = found != nullptr ? found->as_number() : std::nullopt) v.push_back(*n);
        }
        return v;
    }

    // The placement of an XObject: a form's /BBox through its /Matrix,
    // anything else the unit square, then the CTM. Entries are followed
    // through references, as readers follow them to draw the form.
    Box placement(const std::string* name) const {
        const Dict* xobjects = resources_ != nullptr ? look_up_dict(objects_, resources_->get("XObject")) : nullptr;
        const Object* entry = xobjects != nullptr && name != nullptr ? xobjects->get(*name) : nullptr;
        const Object* found = entry != nullptr ? look_up(objects_, *entry) : nullptr;
        const Dict* dict = found != nullptr ? found->dict_like() : nullptr;
        const Object* stored = dict != nullptr ? dict->get("Subtype") : nullptr;
        const Object* subtype = stored != nullptr ? look_up(objects_, *stored) : nullptr;
        if (subtype == nullptr || !subtype->is_name("Form")) return mapped_box(state_.ctm, 0, 0, 1, 1);
        Matrix m = state_.ctm;
        if (const auto v = numbers_of(dict->get("Matrix")); v.size() == 6) {
            m = m.pre_concat(Matrix{v[0], v[1], v[2], v[3], v[4], v[5]});
        }
        const auto v = numbers_of(dict->get("BBox"));
        if (v.size() != 4) {
            // No usable box: the form may draw anywhere.
            const double inf = std::numeric_limits<double>::infinity();
            return Box{-inf, -inf, inf, inf};
        }
        return mapped_box(m, std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]),
                          std::max(v[1], v[3]));
    }

    void draw() {
        const std::string* name = nullptr;
        for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
            if (it->is_name()) {
                name = &it->bytes;
                break;
            }
        }
        const Box box = placement(name);
        if (meets(rects_, box.x0, box.y0, box.x1, box.y1)) {
            if (name != nullptr) result_.removed.insert(*name);
            lose();
            return;
        }
        if (name != nullptr) result_.kept.insert(*name);
        write_through("Do");
    }

    // The parts of a text-showing operator: numbers and strings.
    std::vector<const Op*> parts(std::string_view op) const {
        std::vector<const Op*> list;
        for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
            if (op == "TJ" && it->is_array()) {
                for (const Op& item : it->items) {
                    if (item.is_num() || item.is_str()) list.push_back(&item);
                }
                return list;
            }
            if (op != "TJ" && it->is_str()) return {&*it};
        }
        return list;
    }

    // A span that an earlier rewrite found to lose something is opened
    // with its alternate texts left out, or its properties renamed.
    void open_span(std::string_view op) {
        OpenSpan span{result_.spans.lost.size(), false, std::nullopt};
        result_.spans.lost.push_back(false);
        std::vector<const Op*> names;
        for (const Op& operand : stack_) {
            if (operand.is_name()) names.push_back(&operand);
        }
        if (op == "BDC" && !inline_dict_ && names.size() >= 2) span.name = names.back()->bytes;
        const bool edited = edits_.lost != nullptr && span.number < edits_.lost->size() && (*edits_.lost)[span.number];
        out_ += edited && op == "BDC" ? without_alternates(pending_, edits_.renamed) : pending_;
        out_ += op;
        out_ += '\n';
        spans_.push_back(std::move(span));
    }

    // What a span loses, its enclosing spans lose too: they learn it as
    // it closes.
    void close_span() {
        OpenSpan span = std::move(spans_.back());
        spans_.pop_back();
        if (span.lost) {
            result_.spans.lost[span.number] = true;
            if (!spans_.empty()) spans_.back().lost = true;
        }
        if (span.name) (span.lost ? result_.spans.lost_names : result_.spans.kept_names).insert(std::move(*span.name));
    }

    void lose() {
        if (!spans_.empty()) spans_.back().lost = true;
    }

    void flush_run(std::string& run, std::string& body) {
        if (run.empty()) return;
        body += '<';
        put_hex(run, body);
        body += "> ";
        run.clear();
    }

    void put_adjustment(double& adjustment, std::string& body) const {
        if (state_.tfs == 0 || adjustment == 0) return;
        body += format_real(adjustment * -1000.0 / state_.tfs);
        body += ' ';
        adjustment = 0;
    }

    void show(std::string_view op) {
        if (op == "\"") {
            const auto v = numbers();
            if (v.size() >= 2) {
                state_.tw = v[v.size() - 2];
                state_.tc = v.back();
                out_ += format_real(state_.tw) + " Tw " + format_real(state_.tc) + " Tc\n";
            }
        }
        if (op == "'" || op == "\"") {
            move_line(0, -state_.tl);
            out_ += "T*\n";
        }
        static const RFont no_font;
        const RFont& font = state_.font != nullptr ? *state_.font : no_font;
        const Matrix size{state_.tfs * state_.th, 0, 0, state_.tfs, 0, state_.ts};
        const bool clips = state_.render >= 4;

        std::string body;
        std::string run;
        double adjustment = 0;
        for (const Op* part : parts(op)) {
            if (part->is_num()) {
                flush_run(run, body);
                const double d = -part->num / 1000.0 * state_.tfs;
                tm_ = tm_.pre_concat(Matrix::translate(d * state_.th, 0));
                adjustment += d;
                continue;
            }
            std::string_view rest = part->bytes;
            extract::each_code(font.cids.get(), rest, [&](std::uint32_t code, std::size_t length) {
                const std::string_view code_bytes = rest.substr(0, length);
                rest.remove_prefix(length);
                const double w0 = font.width(code);
                // Word spacing applies to the one-byte code 32, in any font.
                const double a = w0 * state_.tfs + state_.tc + (code == 32 && length == 1 ? state_.tw : 0.0);
                const Box box = mapped_box(state_.ctm.pre_concat(tm_.pre_concat(size)), 0, -0.2, w0, 0.8);
                const bool removed = meets(rects_, box.x0, box.y0, box.x1, box.y1);
                if (clips) (removed ? clip_lost_ : clip_kept_) = true;
                if (removed) {
                    flush_run(run, body);
                    adjustment += a;
                    lose();
                } else {
                    put_adjustment(adjustment, body);
                    run += code_bytes;
                }
                tm_ = tm_.pre_concat(Matrix::translate(a * state_.th, 0));
            });
        }
        flush_run(run, body);
        put_adjustment(adjustment, body);
        if (!body.empty()) out_ += "[" + body + "] TJ\n";
    }

    const std::vector<Rect>& rects_;
    const Objects& objects_;
    const Dict* resources_;
    PageFonts fonts_;
    const SpanEdits& edits_;
    std::vector<OpenSpan> spans_;
    std::vector<Op> stack_;
    std::string pending_;
    std::string out_;
    std::size_t open_arrays_ = 0;  // ArrayStart markers on the stack
    std::size_t skipped_ = 0;      // arrays open past the bound
    std::size_t wraps_ = 0;        // closes that wrapped the whole stack
    std::size_t dict_depth_ = 0;
    bool inline_dict_ = false;  // a dictionary operand stands before the operator
    GState state_;
    find::SavedStates<GState> saved_;
    Matrix tm_;
    Matrix tlm_;
    // Between BT and ET: whether the box took glyphs that add to the
    // clip, and whether any such glyph is kept.
    bool in_text_ = false;
    bool clip_lost_ = false;
    bool clip_kept_ = false;
    Rewritten result_;
};

}  // namespace

bool meets(const std::vector<Rect>& rects, double x0, double y0, double x1, double y1) {
    for (const Rect& r : rects) {
        // With NaN the first corner serves as both bounds.
        const double lx = r[2] < r[0] ? r[2] : r[0];
        const double hx = r[2] > r[0] ? r[2] : r[0];
        const double ly = r[3] < r[1] ? r[3] : r[1];
        const double hy = r[3] > r[1] ? r[3] : r[1];
        if (x1 >= lx && y1 >= ly && x0 <= hx && y0 <= hy) return true;
    }
    return false;
}

std::string format_real(double value) {
    // PDF has no form for these: NaN (of arithmetic on them) writes 0, a
    // number too large for a double the largest one of its sign.
    if (std::isnan(value)) return "0";
    if (std::isinf(value)) value = std::copysign(std::numeric_limits<double>::max(), value);
    // The largest double in fixed form: 309 digits, a sign, a point and six
    // decimals.
    char buf[330];
    if (value == std::trunc(value) && std::abs(value) < 1e15) {
        const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(value)).ptr;
        return std::string(buf, end);
    }
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc{}) return "0";
    std::string text(buf, result.ptr);
    while (!text.empty() && text.back() == '0') text.pop_back();
    while (!text.empty() && text.back() == '.') text.pop_back();
    if (text == "-0" || text.empty()) return "0";
    // A whole number past what 64 bits hold keeps a point: readers that
    // read integers into 64 bits (qpdf) report digits alone as an error.
    constexpr double integer_reach = 9223372036854775808.0;  // 2^63
    if (std::abs(value) >= integer_reach && text.find('.') == std::string::npos) text += ".0";
    return text;
}

void serialize_token(const Token& token, std::string& out) {
    using K = Token::Kind;
    switch (token.kind) {
        case K::Integer: {
            char buf[24];
            out.append(buf, std::to_chars(buf, buf + sizeof buf, token.integer).ptr);
            out += ' ';
            break;
        }
        case K::Real: out += format_real(token.real) + " "; break;
        case K::Name:
            out += '/';
            for (const char c : token.bytes) {
                const auto b = static_cast<std::uint8_t>(c);
                const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                                   b == '+' || b == '-' || b == '.' || b == '_';
                if (plain) {
                    out += c;
                } else {
                    out += '#';
                    out += hex_digits[b >> 4];
                    out += hex_digits[b & 15];
                }
            }
            out += ' ';
            break;
        case K::Str:
            out += '<';
            put_hex(token.bytes, out);
            out += "> ";
            break;
        case K::ArrayOpen: out += '['; break;
        case K::ArrayClose: out += "] "; break;
        case K::DictOpen: out += "<< "; break;
        case K::DictClose: out += ">> "; break;
        case K::Keyword: out += token.bytes + "\n"; break;
    }
}

std::expected<Rewritten, RedactError> rewrite(cos::ByteView content, const std::vector<Rect>& rects,
                                              const Objects& objects, const Dict* resources,
                                              const SpanEdits& edits, extract::FontCMaps* cmaps) {
    extract::FontCMaps own;
    return Rewriter(rects, objects, resources, edits, cmaps != nullptr ? *cmaps : own).run(content);
}

}  // namespace folivant::pdf::redact
