#pragma once
// Helpers the form operations share (not part of the document's interface).

#include <cstdint>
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

}  // namespace folivant::pdf::edit
