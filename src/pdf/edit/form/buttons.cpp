// Check boxes and radio buttons: the value and each widget's appearance
// state set to state names the widgets already draw.

#include <algorithm>

#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/stamp/stamp_ops.hpp"

namespace folivant::pdf::edit {

using cos::object::Name;

bool EditableDoc::set_checkbox(std::string_view full_name, bool on) {
    const auto field = find_field(full_name);
    if (!field) return false;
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

bool EditableDoc::set_radio(std::string_view full_name, std::string_view export_name) {
    const auto field = find_field(full_name);
    if (!field) return false;
    set_page_key(*this, *field, "V", Name(export_name));
    for (const std::uint32_t widget : field_widgets(objects, *field)) {
        const auto states = widget_ap_states(objects, widget);
        const bool has = std::find(states.begin(), states.end(), export_name) != states.end();
        set_page_key(*this, widget, "AS", Name(has ? export_name : std::string_view("Off")));
    }
    return true;
}

}  // namespace folivant::pdf::edit
