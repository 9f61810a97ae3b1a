#pragma once
// What leads to a page: the catalog's named destinations, outline items,
// link annotations and the open action. When pages leave a document
// (deleted, or left behind by an extraction) whatever led to them goes
// too, so that no reader meets a destination whose page is not there.

#include <cstdint>
#include <set>
#include <span>

#include "pdf/edit/finalized.hpp"

namespace folivant::pdf::edit {

// Takes out of the objects a save writes every named destination, outline
// item, link annotation on `pages` and open action whose target page is in
// `gone`. An outline item that goes hands its children to its parent, and
// the outline's counts are made right again. Nothing changes when no
// target leads into `gone`.
void drop_targets_to(Finalized& objects, std::uint32_t root, std::span<const std::uint32_t> pages,
                     const std::set<std::uint32_t>& gone);

// Readies the links on `pages` for a move into another document, which
// takes neither this catalog's names nor the pages in `gone`: a link to a
// named destination gets the destination's explicit form, and a link whose
// target page is in `gone` goes.
void localize_links(Finalized& objects, std::uint32_t root, std::span<const std::uint32_t> pages,
                    const std::set<std::uint32_t>& gone);

}  // namespace folivant::pdf::edit
