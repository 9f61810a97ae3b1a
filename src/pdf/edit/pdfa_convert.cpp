// Marking an edited document as PDF/A: the content checked and mended,
// then the output intent, XMP metadata, identifier and version the level
// asks for.

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "pdf/edit/dictionary_at.hpp"
#include "pdf/edit/form/needed_appearances.hpp"
#include "pdf/edit/pdfa_claim.hpp"
#include "pdf/edit/pdfa_mend.hpp"
#include "pdf/edit/reference_chains.hpp"
#include "pdf/info.hpp"
#include "pdf/pdfa/apply.hpp"
#include "pdf/pdfa/document_id.hpp"
#include "pdf/pdfa/srgb_profile.hpp"
#include "pdf/pdfa/xmp.hpp"
#include "pdf/pdfa/xmp_edit.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;
using cos::object::Reference;

// The embedded files' /Filespec dictionaries become associated files of the document, as
// PDF/A-3 asks of every embedded file.
void associate_files(EditableDoc& doc, const std::vector<std::uint32_t>& specs) {
    if (specs.empty()) return;
    Dict& catalog = dictionary_at(doc.objects, doc.root);
    const Array* existing = ReferenceChains(doc.objects).array(catalog.get("AF"));
    Array files = existing != nullptr ? *existing : Array{};
    std::unordered_set<std::uint32_t> listed;
    for (const Object& item : files) {
        if (const auto ref = item.as_reference()) listed.insert(ref->num);
    }
    for (const std::uint32_t spec : specs) {
        if (listed.insert(spec).second) files.emplace_back(Reference{spec, 0});
    }
    catalog.set("AF", std::move(files));
}

// The packet of the conversion: the identification and the entries, beside
// what a packet the document claimed PDF/A in holds of other properties
// (as far as the level knows them); a packet that cannot be read is
// replaced whole.
std::string metadata_for(const PdfaIdentification& identification, const InfoEntries& entries,
                         const std::optional<std::string>& claimed) {
    if (claimed) {
        pdfa::XmpEdit edit;
        edit.identification = true;
        edit.part = identification.part;
        for (const InfoEntry& entry : entries) {
            if (const auto property = pdfa::entry_property(entry.key)) edit.replaced.push_back(*property);
        }
        edit.written = [&](std::string_view about) {
            return pdfa::identification_description(identification.part, identification.conformance,
                                                    identification.revision, about) +
                   pdfa::entry_descriptions(entries, about);
        };
        if (auto packet = pdfa::edit_xmp(*claimed, edit)) return std::move(*packet);
    }
    return pdfa::build_xmp(entries, identification.part, identification.conformance, identification.revision,
                           std::nullopt);
}

constexpr std::string_view carried_keys[] = {"Title", "Author", "Subject", "Keywords", "Creator", "Producer"};

}  // namespace

std::expected<void, ConvertError> EditableDoc::convert_to_pdfa(PdfaLevel level) {
    if (level == PdfaLevel::A2a || level == PdfaLevel::A3a || level == PdfaLevel::None) {
        return std::unexpected(ConvertError{ConvertError::UnsupportedLevel{}});
    }
    const auto identification = pdfa_identification(level);
    if (!identification) return std::unexpected(ConvertError{ConvertError::UnsupportedLevel{}});
    // What a redaction took away is no part of the file to convert. Letting
    // go of it changes nothing a save writes, also when conversion fails.
    drop_unreached();
    // Values the form asked viewers to draw are drawn into the fields
    // first, and judged as they are then drawn: the flag goes, and they
    // would be lost.
    auto values = NeededAppearances::make(*this, level);
    if (!values) return std::unexpected(ConvertError{ConvertError::Unmendable{{std::move(values.error().text)}}});
    values->put(*this);
    PdfaPlan plan = plan_pdfa(*this, level);
    if (!plan.unembedded.empty()) {
        values->undo(*this);
        return std::unexpected(ConvertError{ConvertError::FontsNotEmbedded{std::move(plan.unembedded)}});
    }
    if (!plan.refused.empty()) {
        values->undo(*this);
        return std::unexpected(ConvertError{ConvertError::Unmendable{std::move(plan.refused)}});
    }
    // The metadata of a document converted again keeps what the conversion
    // does not write.
    const std::optional<std::string> claimed_packet = pdfa != PdfaLevel::None ? metadata_packet(*this) : std::nullopt;
    encrypt.reset();
    apply_edits(*this, plan.edits, plan.mended);
    for (auto& [num, object] : plan.mended) objects.insert_or_assign(num, std::move(object));
    associate_files(*this, plan.associated);

    // Existing entries are read in whatever encoding they were written
    // and rewritten as text strings, as the metadata can hold them (UTF-16
    // written without its mark reads as text with a NUL before each
    // letter, which the metadata leaves out), so that the two agree.
    InfoEntries entries;
    for (const std::string_view key : carried_keys) {
        if (auto value = get_info(key)) entries.push_back({std::string(key), pdfa::xmp_text(*value)});
    }
    if (std::none_of(entries.begin(), entries.end(), [](const InfoEntry& e) { return e.key == "Producer"; })) {
        entries.push_back({"Producer", std::string(producer)});
    }
    if (pdfa_writes_info(level)) {
        for (const auto& entry : entries) write_info(entry.key, entry.value);
        // One that holds no text (a number, a missing object) would
        // disagree with the metadata, which leaves it out: it goes.
        Dict& written = dictionary_at(objects, *info);
        for (const std::string_view key : carried_keys) {
            if (!get_info(key)) written.remove(key);
        }
    } else {
        // PDF/A-4 keeps these in the metadata alone.
        info.reset();
    }

    const std::uint32_t profile = take_id();
    objects.insert_or_assign(profile, Object(cos::object::Stream{Dict().with("N", 3), pdfa::srgb_icc_profile()}));
    const std::uint32_t intent = take_id();
    objects.insert_or_assign(intent, Object(pdfa::srgb_output_intent(Reference{profile, 0})));
    dictionary_at(objects, root).set("OutputIntents", Array{Reference{intent, 0}});

    set_xmp(cos::as_bytes(metadata_for(*identification, entries, claimed_packet)));

    // A file that has an identifier keeps its first string; the second
    // tells this revision.
    const auto hash = pdfa::document_id(entries);
    const std::string id_text(hash.begin(), hash.end());
    id = std::make_pair(id ? id->first : id_text, id_text);

    pdfa = level;
    if (level == PdfaLevel::A1b) {
        version = HeaderVersion::V1_4;
        compact = false;
    } else if (identification->part == 4) {
        version = HeaderVersion::V2_0;
        dictionary_at(objects, root).set("Version", Name("2.0"));
    }
    return {};
}

std::string ConvertError::message() const {
    if (const auto* faults = std::get_if<Unmendable>(&error)) {
        std::string text = "cannot convert: ";
        for (std::size_t i = 0; i < faults->faults.size(); ++i) {
            if (i > 0) text += "; ";
            text += faults->faults[i];
        }
        return text;
    }
    if (const auto* fonts = std::get_if<FontsNotEmbedded>(&error)) {
        std::string text = "cannot convert: fonts not embedded: ";
        for (std::size_t i = 0; i < fonts->names.size(); ++i) {
            if (i > 0) text += ", ";
            text += fonts->names[i];
        }
        return text;
    }
    return "PDF/A conversion supports only basic (level-B) profiles";
}

}  // namespace folivant::pdf::edit
