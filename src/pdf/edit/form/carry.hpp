#pragma once
// Forms that travel with copied pages: the field objects above each copied
// widget, and the receiving document's /AcroForm listing the copied fields.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "cos/object.hpp"
#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/finalized.hpp"
#include "pdf/edit/remap.hpp"

namespace folivant::pdf::edit {

// What a copy of some pages keeps of their document.
struct PageClosure {
    std::set<std::uint32_t> kept;             // every object to copy
    std::set<std::uint32_t> parent_fields;    // fields kept only as a widget's ancestors
    std::vector<std::uint32_t> top_fields;    // the copied top-level fields, in form order
};

// Everything the chosen pages reach, their /Parent aside (the page tree is
// rebuilt, and following it would copy every page); for each widget, the
// fields above it, without their /Kids (which name the widgets of pages
// left behind); and, when a field is copied, what the form's /DR needs.
// Nothing in `left` (the pages left behind) is copied, whatever leads to it.
PageClosure page_closure(const Finalized& objects, std::uint32_t root, std::span<const std::uint32_t> chosen,
                         const std::set<std::uint32_t>& left);

// The source form's part in a copy: its copied top-level fields and the
// settings the receiving form takes, in the receiving document's numbers.
struct CarriedForm {
    std::vector<std::uint32_t> roots;
    std::optional<cos::object::Object> dr;
    std::optional<cos::object::Object> da;
    std::optional<cos::object::Object> q;
    bool need_appearances = false;
};

// The source form's settings and `roots` (source numbers), renumbered by
// `map`; none when the source has no form.
std::optional<CarriedForm> carried_form(const Finalized& objects, std::uint32_t root,
                                        std::span<const std::uint32_t> roots, const Renumbering& map);
// The top-level fields of the source form, in order.
std::vector<std::uint32_t> form_fields_of(const Finalized& objects, std::uint32_t root);

// After the copy: the /Kids of `fields` (receiving numbers) without the
// entries that were not copied.
void trim_copied_kids(EditableDoc& doc, const std::set<std::uint32_t>& fields);

// Lists the copied fields in the document's /AcroForm, made when it has
// none. A copied top-level field whose name the form already has is renamed
// NAME_2, NAME_3, ... (the first free one), so that two documents' fields
// never fuse; the form takes the source's /DR entries it lacks and its
// /NeedAppearances, and a copied field keeps its source's /DA and /Q.
void attach_fields(EditableDoc& doc, const CarriedForm& carried);

}  // namespace folivant::pdf::edit
