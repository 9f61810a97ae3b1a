// Information entries, header version and XMP metadata of an editable
// document.

#include <algorithm>
#include <span>
#include <vector>

#include "cos/string.hpp"
#include "pdf/edit/dictionary_at.hpp"
#include "pdf/edit/reference_chains.hpp"
#include "pdf/edit/text_string.hpp"
#include "pdf/pdfa/xmp.hpp"
#include "pdf/shared_dictionary.hpp"

namespace folivant::pdf::edit {

using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;
using cos::object::Reference;

std::optional<std::string> EditableDoc::get_info(std::string_view key) const {
    if (!info) return std::nullopt;
    const auto it = objects.find(*info);
    const Dict* dict = it != objects.end() ? it->second.dict_like() : nullptr;
    const Object* value = dict != nullptr ? ReferenceChains(objects).resolve(dict->get(key)) : nullptr;
    const auto* string = value != nullptr ? value->as_string() : nullptr;
    if (string == nullptr) return std::nullopt;
    return decode_text_string(string->bytes);
}

namespace {

// The entries of an information dictionary that a copy keeps: its texts
// and /Trapped, not what the object holds for its other part.
Dict info_entries(const Object* shared) {
    Dict out;
    const Dict* dict = shared != nullptr ? shared->dict_like() : nullptr;
    if (dict == nullptr) return out;
    for (const auto& entry : *dict) {
        if (entry.value.as_string() != nullptr || entry.key.text == "Trapped") out.set(entry.key, entry.value);
    }
    return out;
}

// The entries the metadata packet has properties for.
constexpr std::string_view xmp_text_keys[] = {"Title", "Author", "Subject", "Keywords", "Creator", "Producer"};
constexpr std::string_view xmp_date_keys[] = {"CreationDate", "ModDate"};

bool listed(std::span<const std::string_view> keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

void store_xmp(EditableDoc& doc, cos::ByteView xmp) {
    cos::object::Stream stream{Dict().with("Type", Name("Metadata")).with("Subtype", Name("XML")),
                               cos::Bytes(xmp.begin(), xmp.end())};
    if (!doc.metadata) doc.metadata = doc.take_id();
    doc.objects.insert_or_assign(*doc.metadata, Object(std::move(stream)));
    dictionary_at(doc.objects, doc.root).set("Metadata", Reference{*doc.metadata, 0});
}

}  // namespace

void EditableDoc::set_info(std::string_view key, std::string_view value) {
    const auto identification = pdfa_identification(pdfa);
    const bool text_key = listed(xmp_text_keys, key);
    if (!xmp_entries || !identification || (!text_key && !listed(xmp_date_keys, key))) {
        write_info(key, value);
        return;
    }
    // The metadata of a conversion follows: its packet is rebuilt from its
    // entries, this one changed, so that the two say the same.
    std::string text = text_key ? pdfa::xmp_text(value) : std::string(value);
    const auto held = std::find_if(xmp_entries->begin(), xmp_entries->end(),
                                   [&](const InfoEntry& entry) { return entry.key == key; });
    if (held != xmp_entries->end()) {
        held->value = text;
    } else {
        xmp_entries->push_back({std::string(key), text});
    }
    const std::string packet = pdfa::build_xmp(*xmp_entries, identification->part, identification->conformance,
                                               identification->revision, std::nullopt);
    store_xmp(*this, cos::as_bytes(packet));
    // PDF/A-4 keeps them in the metadata alone.
    if (pdfa_writes_info(pdfa)) write_info(key, text);
}

void EditableDoc::write_info(std::string_view key, std::string_view value) {
    if (!info || (!info_owned && plays_other_part(*info, Part::Info))) {
        // A shared dictionary edited in place would change the other
        // object, and a page tree rebuilt at saving would lose the entry:
        // the document gets an information dictionary of its own.
        const auto old = info ? objects.find(*info) : objects.end();
        Dict entries = info_entries(old != objects.end() ? &old->second : nullptr);
        info = take_id();
        objects.insert_or_assign(*info, Object(std::move(entries)));
    }
    info_owned = true;
    dictionary_at(objects, *info).set(Name(key), cos::string::PdfString::text(value));
}

bool EditableDoc::plays_other_part(std::uint32_t num, Part part) const {
    std::vector<std::uint32_t> parts = pages;
    parts.push_back(root);
    parts.push_back(pages_root);
    if (metadata) parts.push_back(*metadata);
    if (info && part != Part::Info) parts.push_back(*info);
    std::optional<OwningEntry> owner;
    if (part == Part::Form) owner = OwningEntry{root, "AcroForm"};
    return pdf::plays_other_part(objects, num, parts, owner);
}

void EditableDoc::set_version(HeaderVersion v) {
    version = v;
    dictionary_at(objects, root).remove("Version");
}

void EditableDoc::set_xmp(cos::ByteView xmp) {
    store_xmp(*this, xmp);
    xmp_entries.reset();
}

void EditableDoc::strip_pdfa() {
    Dict& catalog = dictionary_at(objects, root);
    catalog.remove("OutputIntents");
    catalog.remove("Metadata");
    catalog.remove("Version");
    if (metadata) objects.erase(*metadata);
    metadata.reset();
    pdfa = PdfaLevel::None;
    xmp_entries.reset();
}

void EditableDoc::normalize(HeaderVersion v) {
    strip_pdfa();
    set_version(v);
}

}  // namespace folivant::pdf::edit
