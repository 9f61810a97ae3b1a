#include "pdf/extract/page_source.hpp"

#include "pdf/geometry/measure.hpp"

namespace folivant::pdf::extract {

using cos::object::Dict;
using cos::object::Object;

const Dict* page_resources(const parser::reader::PdfReader& reader, const Dict& page) {
    const Object* resources = geometry::inherited(reader, page, "Resources");
    return resources != nullptr ? resources->as_dict() : nullptr;
}

std::optional<cos::Bytes> decoded(const parser::reader::PdfReader& reader, const cos::object::Stream& stream) {
    auto data = reader.stream_data(stream);
    if (!data) return std::nullopt;
    return std::move(*data);
}

cos::Bytes page_content(const parser::reader::PdfReader& reader, const Dict& page) {
    const Object* contents = page.get("Contents");
    if (contents == nullptr) return {};
    const Object& value = reader.resolve(*contents);
    if (const auto* stream = value.as_stream()) return decoded(reader, *stream).value_or(cos::Bytes{});
    const auto* parts = value.as_array();
    if (parts == nullptr) return {};
    cos::Bytes content;
    for (const Object& part : *parts) {
        const auto* stream = reader.resolve(part).as_stream();
        if (stream == nullptr) continue;
        if (auto data = decoded(reader, *stream)) {
            cos::append(content, *data);
            content.push_back('\n');
        }
    }
    return content;
}

}  // namespace folivant::pdf::extract
