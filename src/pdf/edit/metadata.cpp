// Information entries, header version and XMP metadata of an editable
// document.

#include <vector>

#include "cos/string.hpp"
#include "cos/utf8.hpp"
#include "pdf/edit/dictionary_at.hpp"
#include "pdf/edit/pdfa_claim.hpp"
#include "pdf/edit/reference_chains.hpp"
#include "pdf/edit/text_string.hpp"
#include "pdf/inspect/detect_pdfa.hpp"
#include "pdf/pdfa/xmp.hpp"
#include "pdf/pdfa/xmp_edit.hpp"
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

void store_xmp(EditableDoc& doc, cos::ByteView xmp) {
    cos::object::Stream stream{Dict().with("Type", Name("Metadata")).with("Subtype", Name("XML")),
                               cos::Bytes(xmp.begin(), xmp.end())};
    if (!doc.metadata) doc.metadata = doc.take_id();
    doc.objects.insert_or_assign(*doc.metadata, Object(std::move(stream)));
    dictionary_at(doc.objects, doc.root).set("Metadata", Reference{*doc.metadata, 0});
}

bool is_date(std::string_view key) { return key == "CreationDate" || key == "ModDate"; }

}  // namespace

std::expected<void, std::string> EditableDoc::set_info(std::string_view key, std::string_view value) {
    if (pdfa == PdfaLevel::None) {
        write_info(key, value);
        return {};
    }
    // A document that claims PDF/A keeps its metadata in step: the
    // property of the entry is written afresh, the rest of the packet
    // stays as it is. PDF/A-4 keeps the entries in the metadata alone.
    const bool in_info = pdfa_writes_info(pdfa);
    const auto property = pdfa::entry_property(key);
    if (!property) {
        if (!in_info) {
            return std::unexpected(claim_forbids(pdfa, "an information dictionary") + ", and its metadata has no " +
                                   "property for " + std::string(key));
        }
        write_info(key, value);
        return {};
    }
    const std::string text = is_date(key) ? std::string(value) : pdfa::xmp_text(value);
    const InfoEntries entry{{std::string(key), text}};
    pdfa::XmpEdit edit;
    edit.replaced = {*property};
    edit.written = [&](std::string_view about) { return pdfa::entry_descriptions(entry, about); };
    const auto packet = metadata_packet(*this);
    const auto edited = packet ? pdfa::edit_xmp(*packet, edit) : std::nullopt;
    if (!edited) {
        return std::unexpected("the document's XMP metadata cannot be read to keep it in step with the information, "
                               "as " + pdfa_name(pdfa) + " asks");
    }
    store_xmp(*this, cos::as_bytes(*edited));
    if (in_info) write_info(key, text);
    return {};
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

std::expected<void, std::string> EditableDoc::set_version(HeaderVersion v) {
    // PDF/A-4 is written as PDF 2.0, the other parts as PDF 1.x.
    const std::uint8_t part = pdfa_part(pdfa);
    if (part != 0 && (part == 4) != (v == HeaderVersion::V2_0)) {
        const std::string name = v == HeaderVersion::V2_0 ? "PDF 2.0" : "a PDF 1.x header";
        return std::unexpected(claim_forbids(pdfa, name));
    }
    version = v;
    dictionary_at(objects, root).remove("Version");
    return {};
}

void EditableDoc::set_xmp(cos::ByteView xmp) {
    store_xmp(*this, xmp);
    const auto claim = inspect::claim_of_packet(cos::utf8::lossy(cos::as_text(xmp)));
    pdfa = claim ? pdfa_level_of_claim(*claim) : PdfaLevel::None;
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
    // Claiming nothing now, the document takes any version.
    (void)set_version(v);
}

}  // namespace folivant::pdf::edit
