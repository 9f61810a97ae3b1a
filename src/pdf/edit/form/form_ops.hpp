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
#include "pdf/fields/field_entries.hpp"

namespace folivant::pdf::edit {

// Everything here reads an entry through its references (resolver() of
// pdf/resolve.hpp: chains followed a bounded number of steps), and names an
// object by the number its reference stands for (resolved_number()).

// The dictionary (or stream's dictionary) of an object, if it is one.
const cos::object::Dict* dict_at(const ObjectMap& objects, std::uint32_t num);

// The dictionary's entry, resolved; null when it has none.
const cos::object::Object* entry_of(const ObjectMap& objects, const cos::object::Dict& dict, std::string_view key);
// The entry as a dictionary or an array; null when it is none.
const cos::object::Dict* dict_entry(const ObjectMap& objects, const cos::object::Dict& dict, std::string_view key);
const cos::object::Array* array_entry(const ObjectMap& objects, const cos::object::Dict& dict,
                                      std::string_view key);

// The catalog's /AcroForm dictionary, written into the catalog or referred
// to from it.
const cos::object::Dict* acro_form_of(const EditableDoc& doc);

// The fields the form's /Fields names, in order.
std::vector<std::uint32_t> form_roots(const ObjectMap& objects, const cos::object::Dict& form);

// The numbers of the objects the array's references stand for, in order.
std::vector<std::uint32_t> references_in(const ObjectMap& objects, const cos::object::Array& array);

// The widget's /AP /N when both are dictionaries.
const cos::object::Dict* normal_appearances(const ObjectMap& objects, std::uint32_t widget);

// The stream a widget shows: /AP /N itself when it is one, else its entry
// for /AS (or Off), falling back to Off; none unless that is a stream of
// the map.
std::optional<std::uint32_t> shown_appearance(const ObjectMap& objects, const cos::object::Dict& widget);

// The terminal fields of the form, depth-first, each once.
std::vector<std::uint32_t> terminal_fields(const EditableDoc& doc);

using FieldKind = fields::Kind;
using fields::combo_flag;
using fields::multiline_flag;
using fields::password_flag;
using fields::push_button_flag;
using fields::radio_flag;

// What the field is, from its /FT and flags (both inherited); Unknown when
// it names no type.
FieldKind field_kind(const ObjectMap& objects, std::uint32_t field);

// "a text field", "a check box", ... for messages.
std::string_view kind_text(FieldKind kind);

// The size the last Tf of the field's /DA gives (its own, else its
// ancestors', else the form's); 0 when there is none.
double da_font_size(const EditableDoc& doc, std::uint32_t field);

class FieldFont;

// Gives the widget a new normal appearance over its rectangle showing the
// lines in the field's own font `own`, else in the stamp font `font` (its
// glyphs recorded for embedding), else in Helvetica: one line centred
// vertically, several from the top. False, with nothing changed, when the
// widget has no usable rectangle.
bool put_text_appearance(EditableDoc& doc, std::uint32_t widget, std::span<const std::string> lines,
                         double da_size, std::optional<std::size_t> font = std::nullopt,
                         const FieldFont* own = nullptr);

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

}  // namespace folivant::pdf::edit
