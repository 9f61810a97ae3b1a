#pragma once
// What makes a new document a Factur-X invoice: the attached XML and the
// XMP entries that point at it.

#include <cstdint>
#include <string_view>

#include "cos/bytes.hpp"
#include "pdf/attachment.hpp"
#include "pdf/pdfa/zugferd_xmp.hpp"

namespace folivant::pdf_ffi::build {

inline constexpr std::string_view facturx_file_name = "factur-x.xml";

// A host's profile code: 0 "MINIMUM", 1 "BASIC WL", 2 "BASIC", 3 "EN 16931",
// 4 "EXTENDED"; every other value "EN 16931".
std::string_view facturx_profile_name(std::int32_t profile);

// The invoice XML as the attachment "factur-x.xml" (text/xml, Alternative).
pdf::Attachment facturx_attachment(cos::Bytes xml);

// The XMP entries of an invoice of that profile.
pdf::pdfa::ZugferdXmp facturx_xmp(std::int32_t profile);

}  // namespace folivant::pdf_ffi::build
