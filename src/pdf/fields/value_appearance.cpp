#include "pdf/fields/value_appearance.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "cos/utf8.hpp"
#include "fonts/standard_fonts.hpp"
#include "parser/scaled.hpp"
#include "pdf/helvetica.hpp"
#include "pdf/edit/stamp/fixed.hpp"
#include "pdf/edit/text_string.hpp"

namespace folivant::pdf::fields {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;

constexpr std::int64_t hidden_flags = 2 | 32;  // Hidden, NoView

// How far apart the lines of a several-line appearance are, per unit of
// size, and how far the first baseline lies below the box's top.
constexpr double line_gap = 1.15;
constexpr double first_drop = 0.8;

// ZapfDingbats: the check mark (U+2713, the one viewers draw), and the
// middle of its glyphs' height (they stand from about -0.01 to 0.7 em) per
// unit of size.
constexpr char check_mark = '3';
constexpr double dingbat_middle = 0.345;
// An automatic mark fills this share of the widget's height or width.
constexpr double mark_share = 0.95;

void put_number(std::string& out, double value) { edit::put_fixed(out, value, 2); }

// The text with a space for each tab and without other control characters,
// as viewers show a value: no font has a glyph for them.
std::string without_controls(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const auto c = cos::utf8::decode_one(text, pos);
        if (c == U'\t') kept += ' ';
        if (c && (*c < 0x20 || *c == 0x7F)) continue;
        kept.append(text.substr(start, pos - start));
    }
    return kept;
}

// A text value as its field draws it: a password as one asterisk a
// character, a multi-line field broken at its line ends, any other value
// as one line.
std::vector<std::string> text_lines(const std::string& value, std::int64_t flags) {
    if ((flags & password_flag) != 0) {
        std::size_t count = 0;
        for (std::size_t pos = 0; pos < value.size(); ++count) cos::utf8::decode_one(value, pos);
        return {std::string(count, '*')};
    }
    if ((flags & multiline_flag) == 0) return {without_controls(value)};
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
        lines.push_back(without_controls(line));
        line.clear();
    }
    lines.push_back(without_controls(line));
    return lines;
}

// Whether Helvetica in WinAnsiEncoding shows every character of the lines.
bool in_winansi(std::span<const std::string> lines) {
    return std::all_of(lines.begin(), lines.end(), [](const std::string& line) { return helvetica::winansi_shows(line); });
}

class HelveticaFace final : public TextFace {
public:
    std::string_view resource() const override { return "Helv"; }
    double width(std::string_view run, double size) const override { return helvetica::text_width(run, size); }
    std::string operand(std::string_view run) const override { return "(" + edit::escape_pdf_literal(run) + ")"; }
};

using Displays = std::map<std::string, const cos::string::PdfString*>;

// The display texts of a choice field's /Opt pairs, by export value (the
// first pair wins), read once however many items are selected.
Displays option_displays(const Resolve& resolve, const Object* opt) {
    Displays displays;
    const Array* options = opt != nullptr ? opt->as_array() : nullptr;
    if (options == nullptr) return displays;
    for (const Object& option : *options) {
        const Array* pair = resolve(option).as_array();
        if (pair == nullptr || pair->size() != 2) continue;
        const auto* exported = resolve((*pair)[0]).as_string();
        const auto* shown = resolve((*pair)[1]).as_string();
        if (exported != nullptr && shown != nullptr) displays.emplace(exported->bytes, shown);
    }
    return displays;
}

// The lines of value_lines, a choice's items shown by the display texts
// `displays_of()` gives (asked for only when a choice has a value).
template <class DisplaysOf>
std::vector<std::string> lines_of(const FieldEntries& field, std::size_t room, DisplaysOf displays_of) {
    const Kind kind = field.kind();
    const Object* value = field.get("V");
    if (value == nullptr || !draws_text(kind)) return {};
    const std::int64_t flags = field.flags();
    if (kind == Kind::Text) {
        const auto* text = value->as_string();
        if (text == nullptr || text->bytes.empty()) return {};
        const std::string decoded = edit::decode_text_string(text->bytes);
        return decoded.empty() ? std::vector<std::string>{} : text_lines(decoded, flags);
    }
    const Resolve& resolve = field.resolve();
    std::vector<const cos::string::PdfString*> selected;
    if (const auto* one = value->as_string()) selected.push_back(one);
    if (const Array* several = value->as_array()) {
        for (const Object& item : *several) {
            if (const auto* text = resolve(item).as_string()) selected.push_back(text);
        }
    }
    // A choice shows the display text of the /Opt pair whose export value
    // it is, else the value itself.
    // Items may name one long display text over and over: the lines stop
    // once they pass the room.
    const Displays& displays = displays_of();
    std::vector<std::string> lines;
    std::size_t held = 0;
    for (const auto* text : selected) {
        const auto display = displays.find(text->bytes);
        std::string shown = without_controls(
            edit::decode_text_string(display != displays.end() ? display->second->bytes : text->bytes));
        held += shown.size();
        if (!shown.empty()) lines.push_back(std::move(shown));
        if (held > room || ((flags & combo_flag) != 0 && !lines.empty())) break;
    }
    return lines;
}

// The caption's bytes as ZapfDingbats codes: a text string in UTF-16 gives
// the codes of its one-byte characters.
std::string caption_codes(const FieldEntries& field) {
    const Object* mk = field.own("MK");
    const Dict* characteristics = mk != nullptr ? mk->dict_like() : nullptr;
    const Object* ca = characteristics != nullptr ? characteristics->get("CA") : nullptr;
    const auto* text = ca != nullptr ? field.resolve()(*ca).as_string() : nullptr;
    std::string codes;
    if (text != nullptr) {
        const std::string& bytes = text->bytes;
        if (bytes.size() >= 2 && static_cast<std::uint8_t>(bytes[0]) == 0xFE &&
            static_cast<std::uint8_t>(bytes[1]) == 0xFF) {
            for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
                if (bytes[i] == 0) codes.push_back(bytes[i + 1]);
            }
        } else {
            codes = bytes;
        }
    }
    return codes.empty() ? std::string(1, check_mark) : codes;
}

// A literal string's body holding the bytes as they are.
std::string literal_bytes(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b >= 32 && b <= 126) {
            out += c;
        } else {
            out += '\\';
            out += static_cast<char>('0' + (b >> 6));
            out += static_cast<char>('0' + ((b >> 3) & 7));
            out += static_cast<char>('0' + (b & 7));
        }
    }
    return out;
}

// The caption centred in a box w by h, at the /DA size or, without one,
// as large as fits the box's share.
cos::Bytes mark_content(std::string_view codes, double w, double h, double da) {
    double em = 0;  // the caption's width per unit of size
    for (const char c : codes) {
        em += fonts::standard_code_width(fonts::StandardFont::ZapfDingbats, static_cast<std::uint8_t>(c)).value_or(0) /
              1000.0;
    }
    const double fit = em > 0 ? std::min(h, w / em) : h;
    const double size = da > 0 ? da : mark_share * fit;
    std::string out = "q\nBT\n/ZaDb ";
    put_number(out, size);
    out += " Tf\n0 g\n";
    put_number(out, (w - em * size) / 2);
    out += ' ';
    put_number(out, h / 2 - dingbat_middle * size);
    out += " Td\n(" + literal_bytes(codes) + ") Tj\nET\nQ";
    return cos::Bytes(out.begin(), out.end());
}

}  // namespace

std::string_view font_resource(ValueFont font) { return font == ValueFont::ZapfDingbats ? "ZaDb" : "Helv"; }

Dict font_dictionary(ValueFont font) {
    Dict dict = Dict().with("Type", Name("Font")).with("Subtype", Name("Type1"));
    if (font == ValueFont::ZapfDingbats) return std::move(dict).with("BaseFont", Name("ZapfDingbats"));
    return std::move(dict).with("BaseFont", Name("Helvetica")).with("Encoding", Name("WinAnsiEncoding"));
}

std::size_t held_bytes(const std::map<std::uint32_t, Object>& objects) {
    std::size_t held = 0;
    std::vector<const Object*> stack;
    for (const auto& [num, top] : objects) {
        stack.push_back(&top);
        while (!stack.empty()) {
            const Object* object = stack.back();
            stack.pop_back();
            ++held;
            const Dict* dict = object->as_dict();
            if (const auto* stream = object->as_stream()) {
                held += stream->data.size();
                dict = &stream->dict;
            }
            if (const auto* text = object->as_string()) held += text->bytes.size();
            if (const auto* name = object->as_name()) held += name->text.size();
            if (const Array* array = object->as_array()) {
                for (const Object& item : *array) stack.push_back(&item);
            }
            if (dict != nullptr) {
                for (const auto& entry : *dict) {
                    held += entry.key.text.size();
                    stack.push_back(&entry.value);
                }
            }
        }
    }
    return held;
}

std::size_t value_drawing_allowance(std::size_t held) {
    return parser::scaled(held, 64, std::size_t{4} << 20);
}

const TextFace& helvetica_face() {
    static const HelveticaFace face;
    return face;
}

bool hidden(const Resolve& resolve, const Dict& widget) {
    const Object* flags = widget.get("F");
    return ((flags != nullptr ? resolve(*flags).as_int().value_or(0) : 0) & hidden_flags) != 0;
}

std::optional<std::array<double, 4>> widget_rect(const Resolve& resolve, const Dict& widget) {
    const Object* rect = widget.get("Rect");
    const Array* array = rect != nullptr ? resolve(*rect).as_array() : nullptr;
    if (array == nullptr || array->size() != 4) return std::nullopt;
    std::array<double, 4> n{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto number = resolve((*array)[i]).as_number();
        if (!number || !std::isfinite(*number)) return std::nullopt;
        n[i] = *number;
    }
    return std::array<double, 4>{std::min(n[0], n[2]), std::min(n[1], n[3]), std::max(n[0], n[2]),
                                 std::max(n[1], n[3])};
}

bool state_without_appearance(const Resolve& resolve, const Dict& widget) {
    const Object* as = widget.get("AS");
    const auto* state = as != nullptr ? resolve(*as).as_name() : nullptr;
    const Object* ap = widget.get("AP");
    const Dict* appearances = ap != nullptr ? resolve(*ap).as_dict() : nullptr;
    const Object* n = appearances != nullptr ? appearances->get("N") : nullptr;
    const Dict* states = n != nullptr ? resolve(*n).as_dict() : nullptr;
    return state != nullptr && states != nullptr && !states->contains_key(state->text);
}

bool draws_text(Kind kind) { return kind == Kind::Text || kind == Kind::Choice; }

std::vector<std::string> value_lines(const FieldEntries& field, std::size_t room) {
    Displays displays;
    return lines_of(field, room, [&]() -> const Displays& {
        displays = option_displays(field.resolve(), field.get("Opt"));
        return displays;
    });
}

const ValueLines::Read& ValueLines::of(const FieldEntries& field, std::size_t room) {
    const Kind kind = field.kind();
    const Key key{kind, field.flags() & (password_flag | multiline_flag | combo_flag), field.get("V"),
                  kind == Kind::Choice ? field.get("Opt") : nullptr};
    const auto [entry, fresh] = known_.try_emplace(key);
    Read& known = entry->second;
    // Lines that stopped past a narrower room may go on in this one.
    if (fresh || (known.bytes > known.room && room > known.room)) {
        known.lines = read(field, room);
        known.bytes = 0;
        for (const std::string& line : known.lines) known.bytes += line.size();
        known.room = room;
        known.winansi = in_winansi(known.lines);
    }
    return known;
}

std::vector<std::string> ValueLines::read(const FieldEntries& field, std::size_t room) {
    return lines_of(field, room, [&]() -> const Displays& {
        const Object* opt = field.get("Opt");
        auto known = displays_.find(opt);
        if (known == displays_.end()) known = displays_.emplace(opt, option_displays(field.resolve(), opt)).first;
        return known->second;
    });
}

cos::Bytes text_content(std::span<const std::string> lines, double height, double da_size,
                        const TextPlacement& placement, const TextFace& face) {
    const double size = da_size > 0 ? da_size : std::min(12.0, std::max(6.0, height - 4));
    const double baseline =
        lines.size() > 1 ? std::max(height - 2 - first_drop * size, 2.0) : std::max((height - size) / 2, 2.0);
    // Where each run of text starts, moved to from the last start.
    double x = 0, y = 0;
    std::string out = "/Tx BMC\nq\nBT\n/";
    out += face.resource();
    out += ' ';
    put_number(out, size);
    out += " Tf\n0 g\n";
    const auto show = [&](double to_x, double to_y, std::string_view text) {
        put_number(out, to_x - x);
        out += ' ';
        put_number(out, to_y - y);
        out += " Td\n" + face.operand(text) + " Tj\n";
        x = to_x;
        y = to_y;
    };
    if (placement.comb > 0 && !lines.empty()) {
        const double cell = placement.width / static_cast<double>(placement.comb);
        const std::string& line = lines.front();
        std::size_t index = 0;
        // Characters past the last cell would lie outside the box.
        for (std::size_t pos = 0; pos < line.size() && index < placement.comb; ++index) {
            const std::size_t start = pos;
            cos::utf8::decode_one(line, pos);
            const std::string_view one(line.data() + start, pos - start);
            show(cell * static_cast<double>(index) + (cell - face.width(one, size)) / 2, baseline, one);
        }
    } else {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const bool aligned = placement.quadding == 1 || placement.quadding == 2;
            const double free = aligned ? placement.width - 4 - face.width(lines[i], size) : 0;
            const double left = placement.quadding == 1 ? 2 + free / 2 : 2 + free;
            show(left, baseline - line_gap * size * static_cast<double>(i), lines[i]);
        }
    }
    out += "ET\nQ\nEMC";
    return cos::Bytes(out.begin(), out.end());
}

std::optional<ValueAppearance> value_appearance(const FieldEntries& field, std::size_t room, ValueLines& lines) {
    const Dict& widget = field.widget();
    if (hidden(field.resolve(), widget)) return std::nullopt;
    const auto rect = widget_rect(field.resolve(), widget);
    if (!rect) return std::nullopt;
    const double w = (*rect)[2] - (*rect)[0];
    const double h = (*rect)[3] - (*rect)[1];
    if (!(w > 0 && h > 0)) return std::nullopt;
    const Kind kind = field.kind();
    const double da = da_size(field.da());
    if (draws_text(kind)) {
        const ValueLines::Read& read = lines.of(field, room);
        if (read.lines.empty()) return std::nullopt;
        if (read.bytes > room) return ValueAppearance{{}, w, h, ValueFont::Helvetica, std::nullopt, true, std::nullopt};
        const std::int64_t flags = field.flags();
        const Object* q = field.get("Q");
        const Object* max_len = field.get("MaxLen");
        const std::int64_t cells = max_len != nullptr ? max_len->as_int().value_or(0) : 0;
        const bool comb = kind == Kind::Text && (flags & comb_flag) != 0 && cells > 0 &&
                          (flags & (multiline_flag | password_flag | file_select_flag)) == 0;
        const TextPlacement placement{w, q != nullptr ? q->as_int().value_or(0) : 0,
                                      comb ? static_cast<std::size_t>(cells) : 0};
        const TextSetting setting{read.lines, h, da, placement};
        if (!read.winansi) return ValueAppearance{{}, w, h, ValueFont::Helvetica, setting, false, setting};
        return ValueAppearance{text_content(read.lines, h, da, placement), w, h, ValueFont::Helvetica,
                               std::nullopt, false, setting};
    }
    if (kind != Kind::CheckBox && kind != Kind::RadioGroup) return std::nullopt;
    // Viewers take a button for on by its own state alone: without /AS it
    // is off, whatever the field's value.
    const Object* state = field.own("AS");
    const auto* name = state != nullptr ? state->as_name() : nullptr;
    if (name == nullptr || name->text == "Off") return std::nullopt;
    return ValueAppearance{mark_content(caption_codes(field), w, h, da), w, h, ValueFont::ZapfDingbats, std::nullopt,
                           false, std::nullopt};
}

}  // namespace folivant::pdf::fields
