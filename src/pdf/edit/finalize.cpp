// Finalisation: the objects a save writes, built over the document's own.

#include <set>

#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/page_targets.hpp"
#include "pdf/edit/stamp_fonts.hpp"
#include "pdf/edit/undrawn.hpp"
#include "pdf/edit/unreached.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;
using cos::object::Reference;

// Attributes a page may take from its ancestors, copied down in this order.
constexpr std::string_view inheritable[] = {"MediaBox", "CropBox", "Resources", "Rotate"};

// The deleted pages that are not listed again (a page can be listed twice).
std::set<std::uint32_t> removed_pages(const EditableDoc& doc) {
    if (doc.deleted_pages.empty()) return {};
    std::set<std::uint32_t> removed = doc.deleted_pages;
    for (const std::uint32_t page : doc.pages) removed.erase(page);
    return removed;
}

Dict flat_tree(const std::vector<std::uint32_t>& pages) {
    Array kids;
    kids.reserve(pages.size());
    for (const std::uint32_t page : pages) kids.emplace_back(Reference{page, 0});
    return Dict()
        .with("Type", Name("Pages"))
        .with("Kids", std::move(kids))
        .with("Count", static_cast<std::int64_t>(pages.size()));
}

}  // namespace

std::expected<Finalized, BuildError> EditableDoc::finalize() const {
    Finalized result(objects);
    const Reference tree{pages_root, 0};
    result.put(pages_root, flat_tree(pages));

    for (const std::uint32_t num : pages) {
        if (num == pages_root || result.changed(num)) continue;
        const auto it = objects.find(num);
        const Dict* stored = it != objects.end() ? it->second.dict_like() : nullptr;
        if (stored == nullptr) continue;
        Dict page = *stored;
        for (const std::string_view key : inheritable) {
            if (page.contains_key(key)) continue;
            // Looked up in the document's own objects: the copy's old tree
            // root has just been replaced by the flat one.
            if (auto value = inherited(objects, num, key)) page.set(Name(key), std::move(*value));
        }
        page.set("Type", Name("Page"));
        page.set("Parent", tree);
        // A leaf of the flat tree: readers take a dictionary with /Kids for
        // a node, whatever its /Type (a damaged file's page can carry them).
        page.remove("Kids");
        // References past the numbers readers take load as null: a null
        // among the content streams is damage to readers, and it shows
        // nothing.
        if (auto* contents = page.get_mut("Contents"); contents != nullptr && contents->as_array() != nullptr) {
            std::erase_if(*contents->as_array(), [](const Object& part) { return part.is_null(); });
        }
        if (const auto* stream = it->second.as_stream()) {
            // A damaged file's page stored as a stream keeps its data.
            result.put(num, cos::object::Stream{std::move(page), stream->data});
        } else {
            result.put(num, std::move(page));
        }
    }

    const auto it = objects.find(root);
    const Dict* stored = it != objects.end() ? it->second.dict_like() : nullptr;
    Dict catalog = stored != nullptr ? *stored : Dict();
    catalog.set("Type", Name("Catalog"));
    catalog.set("Pages", tree);
    if (metadata) catalog.set("Metadata", Reference{*metadata, 0});
    result.put(root, std::move(catalog));
    drop_targets_to(result, root, pages, removed_pages(*this));

    const font::EmbedOptions options{.cidset = pdfa_writes_cidset(pdfa)};
    if (auto embedded = embed_stamp_fonts(*this, options, result); !embedded) {
        return std::unexpected(std::move(embedded.error()));
    }
    if (redacted) {
        leave_out_undrawn(*this, result);
        leave_out_unreached(*this, result);
    }
    return result;
}

}  // namespace folivant::pdf::edit
