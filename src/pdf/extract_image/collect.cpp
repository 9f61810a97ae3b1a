/*
 * Walks a resource dictionary's /XObject entries, recording each image XObject and descending into
 * each form XObject's own resources while the depth stays under max_form_depth. The one seen set,
 * keyed by object number, is passed down the whole recursion, so an indirect XObject reached twice
 * on one page, or a form that lists itself, is examined once. collect_page supplies the page's
 * inherited resources and a new set.
 */
#include "pdf/extract_image/collect.hpp"

#include "pdf/geometry/measure.hpp"

namespace folivant::pdf::extract_image {

namespace {

using cos::object::Dict;
using cos::object::Object;
using cos::object::Stream;
using parser::reader::PdfReader;

void collect_from(const PdfReader& reader, const Dict& resources, std::size_t page, SeenSet& seen,
                  std::vector<FoundImage>& out, std::size_t depth) {
    const Object* xobjects_entry = resources.get("XObject");
    const Dict* xobjects = xobjects_entry != nullptr ? reader.resolve_dict(*xobjects_entry) : nullptr;
    if (xobjects == nullptr) return;
    for (const auto& [key, value] : *xobjects) {
        const auto ref = value.as_reference();
        // XObjects listed directly have no number, so they are never deduplicated; a numbered one
        // is marked seen before its kind is known.
        if (ref && !seen.insert(ref->num).second) continue;
        const Stream* stream = reader.resolve(value).as_stream();
        const Object* subtype = stream != nullptr ? stream->dict.get("Subtype") : nullptr;
        const auto* kind = subtype != nullptr ? subtype->as_name() : nullptr;
        if (kind == nullptr) continue;
        if (kind->text == "Image") {
            std::optional<std::uint32_t> object;
            if (ref) object = ref->num;
            out.push_back(FoundImage{key.text, stream, page, object});
        } else if (kind->text == "Form" && depth < max_form_depth) {
            const Object* form_resources = stream->dict.get("Resources");
            const Dict* inner = form_resources != nullptr ? reader.resolve_dict(*form_resources) : nullptr;
            if (inner != nullptr) collect_from(reader, *inner, page, seen, out, depth + 1);
        }
    }
}

}  // namespace

void collect(const PdfReader& reader, const Dict& resources, std::size_t page, SeenSet& seen,
             std::vector<FoundImage>& out) {
    collect_from(reader, resources, page, seen, out, 0);
}

std::vector<FoundImage> collect_page(const PdfReader& reader, const Dict& page, std::size_t index) {
    std::vector<FoundImage> out;
    const Object* resources = geometry::inherited(reader, page, "Resources");
    const Dict* dict = resources != nullptr ? reader.resolve_dict(*resources) : nullptr;
    if (dict == nullptr) return out;
    SeenSet seen;
    collect(reader, *dict, index, seen, out);
    return out;
}

}  // namespace folivant::pdf::extract_image
