// Values drawn afresh before flattening. A viewer draws a text or choice
// field from its value when the form says /NeedAppearances true or when the
// widget has no appearance of its own; flattening keeps only appearances,
// so it first makes them the way filling does.

#include <map>
#include <string>
#include <vector>

#include "cos/utf8.hpp"
#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/form/form_ops.hpp"
#include "pdf/edit/text_string.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;

constexpr std::int64_t hidden_flags = 2 | 32;  // Hidden, NoView

bool needs_appearances(const EditableDoc& doc) {
    const Dict* form = acro_form_of(doc);
    const Object* need = form != nullptr ? form->get("NeedAppearances") : nullptr;
    return need != nullptr && need->as_bool().value_or(false);
}

// The display texts of a choice field's /Opt pairs, by export value (the
// first pair wins), read once however many items are selected.
std::map<std::string, const cos::string::PdfString*> option_displays(const ObjectMap& objects, std::uint32_t field) {
    std::map<std::string, const cos::string::PdfString*> displays;
    const Dict* dict = dict_at(objects, field);
    const Object* opt = dict != nullptr ? dict->get("Opt") : nullptr;
    const Array* options = opt != nullptr ? opt->as_array() : nullptr;
    if (options == nullptr) return displays;
    for (const Object& option : *options) {
        const Array* pair = option.as_array();
        if (pair == nullptr || pair->size() != 2) continue;
        const auto* exported = (*pair)[0].as_string();
        const auto* shown = (*pair)[1].as_string();
        if (exported != nullptr && shown != nullptr) displays.emplace(exported->bytes, shown);
    }
    return displays;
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
    if ((flags & multiline_flag) == 0) return {value};
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
        lines.push_back(std::move(line));
        line.clear();
    }
    lines.push_back(std::move(line));
    return lines;
}

// The lines the field's widgets show for its value; none when it has no
// value. A list box shows each selected item on a line of its own, a
// drop-down its first.
std::vector<std::string> value_lines(const ObjectMap& objects, std::uint32_t field, FieldKind kind) {
    const Object* value = inherited_field_entry(objects, field, "V");
    if (value == nullptr) return {};
    const std::int64_t flags = field_flags(objects, field);
    if (kind == FieldKind::Text) {
        const auto* text = value->as_string();
        if (text == nullptr || text->bytes.empty()) return {};
        const std::string decoded = decode_text_string(text->bytes);
        return decoded.empty() ? std::vector<std::string>{} : text_lines(decoded, flags);
    }
    std::vector<const cos::string::PdfString*> selected;
    if (const auto* one = value->as_string()) selected.push_back(one);
    if (const Array* several = value->as_array()) {
        for (const Object& item : *several) {
            if (const auto* text = item.as_string()) selected.push_back(text);
        }
    }
    // A choice shows the display text of the /Opt pair whose export value
    // it is, else the value itself.
    const auto displays = option_displays(objects, field);
    std::vector<std::string> lines;
    for (const auto* text : selected) {
        const auto display = displays.find(text->bytes);
        std::string shown = decode_text_string(display != displays.end() ? display->second->bytes : text->bytes);
        if (!shown.empty()) lines.push_back(std::move(shown));
        if ((flags & combo_flag) != 0 && !lines.empty()) break;
    }
    return lines;
}

}  // namespace

void draw_values_for_flattening(EditableDoc& doc, const FormMembers& members) {
    const bool redraw = needs_appearances(doc);
    for (const std::uint32_t field : terminal_fields(doc)) {
        const FieldKind kind = field_kind(doc.objects, field);
        if (kind != FieldKind::Text && kind != FieldKind::Choice) continue;
        // An empty field keeps what it draws (its border, its background).
        const std::vector<std::string> lines = value_lines(doc.objects, field, kind);
        if (lines.empty()) continue;
        const double da_size = da_font_size(doc.objects, field);
        for (const std::uint32_t widget : EditableDoc::field_widgets(doc.objects, field)) {
            const Dict* dict = members.field_or_widget(widget);
            if (dict == nullptr) continue;
            const Object* annotation_flags = dict->get("F");
            if ((annotation_flags != nullptr ? annotation_flags->as_int().value_or(0) : 0) & hidden_flags) continue;
            if (redraw || !shown_appearance(doc.objects, *dict)) put_text_appearance(doc, widget, lines, da_size);
        }
    }
}

}  // namespace folivant::pdf::edit
