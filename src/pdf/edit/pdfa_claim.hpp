#pragma once
// What an edited document claims to be in its XMP metadata, and the output
// intent PDF/A reads: what the calls that change it keep it to.

#include <optional>
#include <string>
#include <string_view>

#include "pdf/edit/editable_doc.hpp"

namespace folivant::pdf::edit {

// The metadata packet the document names, decoded; none when there is none
// or it cannot be decoded within a few megabytes.
std::optional<std::string> metadata_packet(const EditableDoc& doc);

// The level the document's metadata claims (as inspection reads it);
// PdfaLevel::None without a readable claim.
PdfaLevel claimed_level(const EditableDoc& doc);

// The colour components of the profile of the output intent PDF/A reads
// (the catalog's first /GTS_PDFA1 one): 3 for sRGB; none without one.
std::optional<int> output_intent_components(const EditableDoc& doc);

// "{what}, which {level} forbids": why a call that would break the claim
// is refused.
std::string claim_forbids(PdfaLevel level, std::string_view what);

}  // namespace folivant::pdf::edit
