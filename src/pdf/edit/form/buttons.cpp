// Check boxes and radio buttons: the value and each widget's appearance
// state set to state names the widgets already draw.

#include <algorithm>

#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/form/form_ops.hpp"
#include "pdf/edit/stamp/stamp_ops.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::object::Name;

FormError not_a(std::string_view full_name, FieldKind kind, std::string_view wanted) {
    return FormError{"field '" + std::string(full_name) + "' is " + std::string(kind_text(kind)) + ", not " +
                     std::string(wanted)};
}

}  // namespace

std::expected<bool, FormError> EditableDoc::set_checkbox(std::string_view full_name, bool on) {
    const auto field = find_field(full_name);
    if (!field) return false;
    // A radio group's buttons each have their own state: one state for all
    // would show none of them, or every one.
    const FieldKind kind = field_kind(objects, *field);
    if (kind != FieldKind::CheckBox && kind != FieldKind::Unknown) {
        return std::unexpected(not_a(full_name, kind, "a check box"));
    }
    const auto widgets = field_widgets(objects, *field);
    std::string on_state = "Yes";
    if (!widgets.empty()) {
        const auto states = widget_ap_states(objects, widgets.front());
        const auto it = std::find_if(states.begin(), states.end(), [](const std::string& s) { return s != "Off"; });
        if (it != states.end()) on_state = *it;
    }
    const std::string value = on ? on_state : "Off";
    set_page_key(*this, *field, "V", Name(value));
    for (const std::uint32_t widget : widgets) set_page_key(*this, widget, "AS", Name(value));
    return true;
}

std::expected<bool, FormError> EditableDoc::set_radio(std::string_view full_name, std::string_view export_name) {
    const auto field = find_field(full_name);
    if (!field) return false;
    // Check boxes that share a name behave as a group, so they are set
    // here too.
    const FieldKind kind = field_kind(objects, *field);
    if (kind != FieldKind::RadioGroup && kind != FieldKind::CheckBox && kind != FieldKind::Unknown) {
        return std::unexpected(not_a(full_name, kind, "a radio group"));
    }
    const auto widgets = field_widgets(objects, *field);
    std::vector<bool> has(widgets.size(), false);
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        const auto states = widget_ap_states(objects, widgets[i]);
        has[i] = std::find(states.begin(), states.end(), export_name) != states.end();
    }
    // Off turns the group off; any other name must be a button's, or every
    // button would be turned off under a value none of them shows.
    if (export_name != "Off" && std::find(has.begin(), has.end(), true) == has.end()) {
        return std::unexpected(FormError{"no button of field '" + std::string(full_name) + "' has the state '" +
                                         std::string(export_name) + "'"});
    }
    set_page_key(*this, *field, "V", Name(export_name));
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        set_page_key(*this, widgets[i], "AS", Name(has[i] ? export_name : std::string_view("Off")));
    }
    return true;
}

}  // namespace folivant::pdf::edit
