#pragma once
// Changes to dictionaries found while reading a document that must not
// change yet: each names the object that holds the dictionary and the
// dictionary itself as read, and they are made later on a copy of that
// object (which may have changed meanwhile in other places).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cos/object.hpp"
#include "pdf/edit/editable_doc.hpp"

namespace folivant::pdf::edit {

struct DictEdit {
    std::uint32_t holder = 0;               // the object the dictionary is part of
    const cos::object::Dict* target = nullptr;  // the dictionary, in the document as read
    std::string key;
    // The new value; none removes the key.
    std::optional<cos::object::Object> value;
    // When set, the value is a reference to a new stream holding these bytes
    // under an empty dictionary.
    std::optional<cos::Bytes> new_stream;
};

// Makes the edits, which refer to `doc.objects`, on copies of their
// holders: the copy already in `changed` when there is one, else a copy of
// the document's object; the copies, and the new streams under numbers
// the document gives out, go into `changed`. The document's objects are
// not changed.
void apply_edits(EditableDoc& doc, const std::vector<DictEdit>& edits, ObjectMap& changed);

}  // namespace folivant::pdf::edit
