// The form operations on arbitrary documents: copying a page out and
// merging it, listing, filling, check boxes, radio buttons and flattening
// end (no crash, no hang, bounded memory), and a save that succeeds reads
// back with as many pages; after flattening no field is left and no page
// is gone.

#include <cstddef>
#include <cstdint>

#include "pdf/edit/editable_doc.hpp"
#include "reload.hpp"

using namespace folivant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = fuzz::load_editable(cos::ByteView(data, size));
    if (!doc) return 0;
    // A page copied out, and merged into a second copy, with its fields.
    const std::size_t first[] = {0};
    auto part = doc->extract_pages(first);
    const auto again = doc->extract_pages(first);
    if (part && again && part->merge(*again)) {
        const auto bytes = part->to_bytes();
        if (bytes && fuzz::reloaded_page_count(*bytes) != part->pages.size()) __builtin_trap();
    }
    const auto names = doc->field_names();
    for (std::size_t i = 0; i < names.size() && i < 8; ++i) {
        switch (i % 4) {
            case 0: doc->fill_text_field(names[i], "fuzz (\xC3\xA9)"); break;
            case 1: doc->set_checkbox(names[i], true); break;
            case 2: doc->set_radio(names[i], "Off"); break;
            default: doc->set_choice(names[i], ""); break;
        }
    }
    // Flattening takes only fields and widgets: every page stays.
    std::size_t present = 0;
    for (const std::uint32_t page : doc->pages) present += doc->objects.contains(page) ? 1 : 0;
    if (doc->flatten_forms() && !doc->field_names().empty()) __builtin_trap();
    for (const std::uint32_t page : doc->pages) present -= doc->objects.contains(page) ? 1 : 0;
    if (present != 0) __builtin_trap();
    const auto bytes = doc->to_bytes();
    if (bytes && fuzz::reloaded_page_count(*bytes) != doc->pages.size()) __builtin_trap();
    return 0;
}
