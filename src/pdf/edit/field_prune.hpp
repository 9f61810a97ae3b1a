#pragma once
// Annotations leaving the form's field tree: the references to them leave
// the /Kids arrays and the form's /Fields, and a field left without kids
// goes too, so that its value does not survive.

#include <cstdint>
#include <functional>
#include <set>

#include "cos/object.hpp"

namespace folivant::pdf::edit {

// The object to change at a number (the document's own, or a save's copy),
// null when there is none.
using ObjectEditor = std::function<cos::object::Object*(std::uint32_t)>;
// The object at a number, to read.
using ObjectReader = std::function<const cos::object::Object*(std::uint32_t)>;

// The form's /Fields array: the catalog's /AcroForm and its /Fields, each
// directly or through one reference.
cos::object::Array* form_fields(const ObjectEditor& edit, std::uint32_t root);

// Takes the references to `removed` out of the whole tree below the form's
// /Fields (each field once, however deep). Every field visited is
// asked for through `edit`. Returns the fields taken out because none of
// their kids was left: fields without widgets, whose values must go too.
std::set<std::uint32_t> prune_fields(const ObjectEditor& edit, std::uint32_t root,
                                     const std::set<std::uint32_t>& removed);

// Whether prune_fields would find a reference to take out: the same walk,
// reading only.
bool fields_list_any(const ObjectReader& read, std::uint32_t root, const std::set<std::uint32_t>& numbers);

}  // namespace folivant::pdf::edit
