#include "pdf/extract/page_work.hpp"

#include "cos/utf8.hpp"

namespace folivant::pdf::extract {

using cos::object::Dict;
using cos::object::Object;

ResourceIndex::ResourceIndex(const parser::reader::PdfReader& reader, const Dict* resources,
                             std::string_view category) {
    const Object* value = resources != nullptr ? resources->get(category) : nullptr;
    const Dict* dict = value != nullptr ? reader.resolve(*value).as_dict() : nullptr;
    if (dict == nullptr) return;
    entries_.reserve(dict->size());
    for (const auto& entry : *dict) entries_.insert_or_assign(std::string_view(entry.key.text), &entry.value);
}

const Object* ResourceIndex::find(std::string_view name) const {
    const auto it = entries_.find(name);
    return it != entries_.end() ? it->second : nullptr;
}

const ResourceIndex& PageWork::index(const Dict* resources, std::string_view category) {
    const Key key{resources, category == "Font"};
    auto it = indexes_.find(key);
    if (it == indexes_.end()) it = indexes_.emplace(key, ResourceIndex(reader, resources, category)).first;
    return it->second;
}

const ResourceIndex& PageWork::fonts(const Dict* resources) { return index(resources, "Font"); }

std::optional<Form> PageWork::form(const Dict* resources, std::string_view name) {
    if (!cos::utf8::is_valid(name)) return std::nullopt;
    const Object* entry = index(resources, "XObject").find(name);
    if (entry == nullptr) return std::nullopt;
    const auto* stream = reader.resolve(*entry).as_stream();
    if (stream == nullptr) return std::nullopt;
    const Object* subtype = stream->dict.get("Subtype");
    if (subtype == nullptr || !subtype->is_name("Form")) return std::nullopt;
    return Form{stream, entry};
}

const cos::Bytes* PageWork::data(const cos::object::Stream& stream, const parser::reader::StreamRole& role) {
    auto it = forms_.find(&stream);
    if (it == forms_.end()) {
        it = forms_.emplace(&stream, reads.decode(stream, role)).first;
    } else if (!reads.again(stream, role)) {
        return nullptr;
    }
    return it->second ? &*it->second : nullptr;
}

}  // namespace folivant::pdf::extract
