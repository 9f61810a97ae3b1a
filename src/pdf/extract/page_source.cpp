/*
 * Gathers what a content interpreter reads of a page: its resources, inherited through the page
 * tree, and its decoded content bytes, from one stream or from an array of streams joined in
 * order. Decoding goes through StreamReads, whose refusal state ends the reading of the remaining
 * parts.
 */
#include "pdf/extract/page_source.hpp"

#include <string>

#include "parser/filters/filters.hpp"
#include "pdf/geometry/measure.hpp"

namespace folivant::pdf::extract {

using cos::object::Dict;
using cos::object::Object;

const Dict* page_resources(const parser::reader::PdfReader& reader, const Dict& page) {
    const Object* resources = geometry::inherited(reader, page, "Resources");
    return resources != nullptr ? resources->as_dict() : nullptr;
}

parser::reader::StreamRole content_role(const Dict& page) { return {"content stream", {}, page.get("Contents")}; }

cos::Bytes page_content(parser::reader::StreamReads& reads, const Dict& page) {
    const Object* contents = page.get("Contents");
    if (contents == nullptr) return {};
    // Contents may be an indirect reference, so it is resolved before its kind is tested.
    const Object& value = reads.reader().resolve(*contents);
    if (const auto* stream = value.as_stream()) {
        return reads.decode(*stream, {"content stream", {}, contents}).value_or(cos::Bytes{});
    }
    const auto* parts = value.as_array();
    if (parts == nullptr) return {};
    cos::Bytes content;
    for (const Object& part : *parts) {
        const auto* stream = reads.reader().resolve(part).as_stream();
        if (stream == nullptr) continue;
        auto data = reads.decode(*stream, {"content stream", {}, &part});
        // Tested before the data, so a refusal empties the whole content even when earlier parts
        // decoded.
        if (reads.refused()) return {};
        if (!data) continue;
        // Each part is bounded on its own; together they are held at once.
        if (data->size() >= parser::filters::max_output - content.size()) {
            reads.refuse({"", {}, "its content streams together decode to more than " +
                                      std::to_string(parser::filters::max_output) + " bytes", {}});
            return {};
        }
        cos::append(content, *data);
        // The line feed keeps the last token of one part from running into the first token of the
        // next.
        content.push_back('\n');
    }
    return content;
}

}  // namespace folivant::pdf::extract
