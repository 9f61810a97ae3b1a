#pragma once
// Helpers the form operations share (not part of the document's interface).

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/edit/editable_doc.hpp"

namespace folivant::pdf::edit {

// The dictionary (or stream's dictionary) of an object, if it is one.
const cos::object::Dict* dict_at(const ObjectMap& objects, std::uint32_t num);

// The catalog's /AcroForm dictionary, written into the catalog or referred
// to from it.
const cos::object::Dict* acro_form_of(const EditableDoc& doc);

// The references of the form's /Fields, in order.
std::vector<std::uint32_t> form_roots(const cos::object::Dict& form);

// The object numbers of the array's references, in order.
std::vector<std::uint32_t> references_in(const cos::object::Array& array);

// The widget's /AP /N when both are direct dictionaries.
const cos::object::Dict* normal_appearances(const ObjectMap& objects, std::uint32_t widget);

// The stream a widget shows: /AP /N itself when it is a reference, else its
// entry for /AS (or Off), falling back to Off; none unless that names a
// stream of the map.
std::optional<std::uint32_t> shown_appearance(const ObjectMap& objects, const cos::object::Dict& widget);

// The terminal fields of the form, depth-first, each once.
std::vector<std::uint32_t> terminal_fields(const EditableDoc& doc);

// The field's own entry, else the nearest ancestor's (following /Parent).
const cos::object::Object* inherited_field_entry(const ObjectMap& objects, std::uint32_t field,
                                                 std::string_view key);

// The field's flags (/Ff, inherited), 0 when there are none.
std::int64_t field_flags(const ObjectMap& objects, std::uint32_t field);

inline constexpr std::int64_t multiline_flag = 1 << 12;
inline constexpr std::int64_t password_flag = 1 << 13;
inline constexpr std::int64_t radio_flag = 1 << 15;
inline constexpr std::int64_t push_button_flag = 1 << 16;
inline constexpr std::int64_t combo_flag = 1 << 17;

enum class FieldKind : std::uint8_t { Unknown, Text, Choice, CheckBox, RadioGroup, PushButton, Signature };

// What the field is, from its /FT and flags (both inherited); Unknown when
// it names no type.
FieldKind field_kind(const ObjectMap& objects, std::uint32_t field);

// "a text field", "a check box", ... for messages.
std::string_view kind_text(FieldKind kind);

// The size before "Tf" in the field's own /DA, or 0 when there is none.
double da_font_size(const ObjectMap& objects, std::uint32_t field);

// Gives the widget a new normal appearance over its rectangle showing the
// lines in Helvetica: one line centred vertically, several from the top.
// False, with nothing changed, when the widget has no usable rectangle.
bool put_text_appearance(EditableDoc& doc, std::uint32_t widget, std::span<const std::string> lines,
                         double da_size);

// What flattening may enter, draw or delete: a field or widget dictionary,
// never the catalog, the form, a page, the page tree, a stream or anything
// typed otherwise, whatever /Kids or /Annots names.
class FormMembers {
public:
    FormMembers(const EditableDoc& doc, std::optional<std::uint32_t> form);
    // The object's dictionary when it may be a field or widget.
    const cos::object::Dict* field_or_widget(std::uint32_t num) const;

private:
    const ObjectMap& objects_;
    std::set<std::uint32_t> others_;
};

// Before flattening: the widgets of text and choice fields whose value a
// viewer would draw afresh get an appearance drawn from it.
void draw_values_for_flattening(EditableDoc& doc, const FormMembers& members);

}  // namespace folivant::pdf::edit
