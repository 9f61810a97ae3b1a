// Information entries, header version and XMP metadata of an editable
// document.

#include "cos/string.hpp"
#include "pdf/edit/dictionary_at.hpp"
#include "pdf/edit/text_string.hpp"

namespace folivant::pdf::edit {

using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;
using cos::object::Reference;

std::optional<std::string> EditableDoc::get_info(std::string_view key) const {
    if (!info) return std::nullopt;
    const auto it = objects.find(*info);
    const Dict* dict = it != objects.end() ? it->second.dict_like() : nullptr;
    const Object* value = dict != nullptr ? dict->get(key) : nullptr;
    const auto* string = value != nullptr ? value->as_string() : nullptr;
    if (string == nullptr) return std::nullopt;
    return decode_text_string(string->bytes);
}

void EditableDoc::set_info(std::string_view key, std::string_view value) {
    if (!info) {
        info = take_id();
        objects.insert_or_assign(*info, Object(Dict()));
    }
    dictionary_at(objects, *info).set(Name(key), cos::string::PdfString::text(value));
}

void EditableDoc::set_version(HeaderVersion v) {
    version = v;
    dictionary_at(objects, root).remove("Version");
}

void EditableDoc::set_xmp(cos::ByteView xmp) {
    cos::object::Stream stream{Dict().with("Type", Name("Metadata")).with("Subtype", Name("XML")),
                               cos::Bytes(xmp.begin(), xmp.end())};
    if (!metadata) metadata = take_id();
    objects.insert_or_assign(*metadata, Object(std::move(stream)));
    dictionary_at(objects, root).set("Metadata", Reference{*metadata, 0});
}

void EditableDoc::strip_pdfa() {
    Dict& catalog = dictionary_at(objects, root);
    catalog.remove("OutputIntents");
    catalog.remove("Metadata");
    catalog.remove("Version");
    if (metadata) objects.erase(*metadata);
    metadata.reset();
    pdfa = PdfaLevel::None;
}

void EditableDoc::normalize(HeaderVersion v) {
    strip_pdfa();
    set_version(v);
}

}  // namespace folivant::pdf::edit
