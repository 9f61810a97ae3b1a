/*
 * Builds the PDF/A additions from the info entries and the requested level. Objects are added to
 * the writer first and only their references go into the catalog. The file identifier is derived
 * from the same entries as the XMP packet.
 */
#include "pdf/pdfa/apply.hpp"

#include <string>

#include "pdf/pdfa/document_id.hpp"
#include "pdf/pdfa/srgb_profile.hpp"
#include "pdf/pdfa/xmp.hpp"

namespace folivant::pdf::pdfa {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::PdfString;
using cos::object::Reference;
using cos::object::Stream;

namespace {

// The same text serves as both the output condition identifier and the /Info string of the intent.
constexpr std::string_view srgb_condition = "sRGB IEC61966-2.1";

Reference add_output_intent(writer::Document& doc) {
    // The profile stream is added first because the intent dictionary must hold its reference.
    const Reference profile = doc.add(Stream{Dict().with("N", 3), srgb_icc_profile()});
    return doc.add(srgb_output_intent(profile));
}

}  // namespace

Dict srgb_output_intent(Reference profile) {
    return Dict()
        .with("Type", Name("OutputIntent"))
        .with("S", Name("GTS_PDFA1"))
        .with("OutputConditionIdentifier", PdfString(std::string(srgb_condition)))
        .with("Info", PdfString(std::string(srgb_condition)))
        .with("DestOutputProfile", profile);
}

void apply(writer::Document& doc, Dict& catalog, std::span<const InfoEntry> entries,
           std::uint8_t part, std::optional<char> conformance, bool revision,
           const std::optional<ZugferdXmp>& zugferd) {
    const Reference intent = add_output_intent(doc);
    const std::string packet = build_xmp(entries, part, conformance, revision, zugferd);
    const Reference metadata = doc.add(Stream{
        Dict().with("Type", Name("Metadata")).with("Subtype", Name("XML")), cos::to_bytes(packet)});

    catalog.set("OutputIntents", Array{intent});
    catalog.set("Metadata", metadata);

    const auto id = document_id(entries);
    // Each digest byte becomes one char, so the identifier text is 16 raw bytes, not hex digits.
    const std::string id_text(id.begin(), id.end());
    doc.set_id(id_text, id_text);
}

}  // namespace folivant::pdf::pdfa
