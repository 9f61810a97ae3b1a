/*
 * Maps a host's Factur-X profile code to its XMP name, and packages the invoice XML as an
 * attachment and as XMP entries.
 */
#include "ffi/build/facturx.hpp"

#include <string>
#include <utility>

namespace folivant::pdf_ffi::build {

std::string_view facturx_profile_name(std::int32_t profile) {
    switch (profile) {
        case 0: return "MINIMUM";
        case 1: return "BASIC WL";
        case 2: return "BASIC";
        case 4: return "EXTENDED";
        // Code 3 and every unknown code land here.
        default: return "EN 16931";
    }
}

pdf::Attachment facturx_attachment(cos::Bytes xml) {
    return pdf::Attachment{std::string(facturx_file_name), "text/xml", std::move(xml), "Factur-X invoice",
                           pdf::AfRelationship::Alternative};
}

pdf::pdfa::ZugferdXmp facturx_xmp(std::int32_t profile) {
    return pdf::pdfa::ZugferdXmp{std::string(facturx_file_name), "INVOICE", "1.0",
                                 std::string(facturx_profile_name(profile))};
}

}  // namespace folivant::pdf_ffi::build
