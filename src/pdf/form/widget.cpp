/*
 * Holds the pieces shared by widget dictionaries: the common entries, the rectangle array, and the
 * partial name taken from a dotted full name.
 */
#include "pdf/form/widget.hpp"

#include "cos/serialize.hpp"

namespace folivant::pdf::form {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::PdfString;
using cos::object::Reference;

Array rect_array(const Rect& rect) {
    using cos::serialize::computed;
    // The corners are written in the order given and are not reordered to put the lower-left
    // corner first.
    return Array{computed(rect[0]), computed(rect[1]), computed(rect[2]), computed(rect[3])};
}

Dict widget_base(std::string_view partial_name, std::optional<Reference> page, const Rect& rect) {
    Dict dict = Dict()
                    .with("Type", Name("Annot"))
                    .with("Subtype", Name("Widget"))
                    .with("T", PdfString::text(partial_name))
                    .with("Rect", rect_array(rect))
                    .with("F", 4);
    if (page) dict.set("P", *page);
    return dict;
}

// address.city gives city, and a.b. gives an empty name.
std::string_view partial_name(std::string_view full_name) {
    const auto dot = full_name.rfind('.');
    return dot == std::string_view::npos ? full_name : full_name.substr(dot + 1);
}

}  // namespace folivant::pdf::form
