/*
 * Checks, for each page, all five of its boxes: /MediaBox and /CropBox may be inherited through
 * the page tree, while the other three are read only from the page itself. Each box array is
 * judged once, however many pages share it, and a refusal names the 1-based page where it is first
 * met. An array that does not give four numbers is passed over.
 */
#include "pdf/edit/pdfa_rules/page_boxes.hpp"

#include <cmath>
#include <unordered_set>

namespace folivant::pdf::edit::pdfa_rules {

namespace {

constexpr double smallest_box = 3;
constexpr double largest_box = 14400;

}  // namespace

void check_page_boxes(PlanWalk& walk) {
    const EditableDoc& doc = walk.doc();
    std::unordered_set<const cos::object::Array*> judged;
    for (std::size_t index = 0; index < doc.pages.size(); ++index) {
        for (const std::string_view box : {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"}) {
            // Only these two are inheritable page attributes; for the others a value on an
            // ancestor is ignored.
            const bool inherits = box == "MediaBox" || box == "CropBox";
            const cos::object::Object* value = nullptr;
            if (inherits) {
                value = EditableDoc::inherited_at(doc.objects, doc.pages[index], box);
            } else if (const cos::object::Dict* page = walk.dict_at(walk.stored(doc.pages[index]))) {
                value = page->get(box);
            }
            const cos::object::Array* array = walk.array_at(value);
            // A box many pages share is judged once: a refusal names the
            // first page anyway.
            if (array == nullptr || !judged.insert(array).second) continue;
            const auto numbers = walk.chains().numbers(*array);
            if (numbers.size() != 4) continue;
            const double width = std::abs(numbers[2] - numbers[0]);
            const double height = std::abs(numbers[3] - numbers[1]);
            // Written as a negation so that a NaN width or height also fails. Example: [0 0 2 792]
            // has width 2 and is refused.
            if (!(width >= smallest_box && height >= smallest_box && width <= largest_box && height <= largest_box)) {
                walk.refuse("a page box smaller than 3 or larger than 14400 units", "page " + std::to_string(index + 1));
            }
        }
    }
}

}  // namespace folivant::pdf::edit::pdfa_rules
