#pragma once
// What a PDF/A level asks of a new document beyond its content: the sRGB
// output intent, the XMP packet and the file identifier.

#include <cstdint>
#include <optional>
#include <span>

#include "cos/object.hpp"
#include "pdf/info.hpp"
#include "pdf/pdfa/zugferd_xmp.hpp"
#include "writer/document.hpp"

namespace folivant::pdf::pdfa {

// The sRGB output intent dictionary naming `profile`, the profile stream
// (dictionary << /N 3 >>, data srgb_icc_profile()).
cos::object::Dict srgb_output_intent(cos::object::Reference profile);

// Adds, in this order, the ICC profile stream, the output intent and the
// metadata stream (three consecutive numbers); appends /OutputIntents and
// then /Metadata to the catalog; sets both strings of the writer's file
// identifier to `document_id(entries)`. `part`, `conformance` and
// `revision` are those of `build_xmp`.
void apply(writer::Document& doc, cos::object::Dict& catalog, std::span<const InfoEntry> entries,
           std::uint8_t part, std::optional<char> conformance, bool revision,
           const std::optional<ZugferdXmp>& zugferd);

}  // namespace folivant::pdf::pdfa
