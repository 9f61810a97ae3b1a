#pragma once
// Whether a dictionary an edit is about to change in place plays another
// part in the file as well. A file may make one object its information
// dictionary and its form, its catalog and its form, a page and its form:
// a change made for one part would then show in the others (readers that
// walk the information dictionary meet the form's fields and go round in
// circles). Such an edit gives its part a dictionary of its own instead.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>

#include "cos/object.hpp"

namespace folivant::pdf {

// The entry through which the part's owner names the dictionary (the
// catalog's /AcroForm for the form); none for a part that only the trailer
// names.
struct OwningEntry {
    std::uint32_t object = 0;
    std::string_view key;
};

// Whether object `num` is one of `parts` (the numbers that play a part of
// their own: catalog, page tree, pages, metadata, information dictionary),
// or any object but itself refers to it anywhere except through `owner`.
bool plays_other_part(const std::map<std::uint32_t, cos::object::Object>& objects, std::uint32_t num,
                      std::span<const std::uint32_t> parts, std::optional<OwningEntry> owner);

// The entries of an interactive form dictionary that a form of its own
// takes from a shared one: the form's keys, not what the object holds for
// its other part.
cos::object::Dict form_entries(const cos::object::Dict& shared);

}  // namespace folivant::pdf
