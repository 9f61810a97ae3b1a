#pragma once
// The XMP metadata packet that identifies a PDF/A level (with PDF/UA for
// the accessible levels and the Factur-X entries for invoices).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pdf/info.hpp"
#include "pdf/pdfa/zugferd_xmp.hpp"

namespace folivant::pdf::pdfa {

// The packet as UTF-8 text: lines joined by a line feed, none after the
// last. `part` is 1 to 4; `conformance` 'B', 'A', 'E', 'F' or none; with
// `revision` the packet carries pdfaid:rev 2020. Information values reach
// the Dublin Core, PDF and XMP basic schemas through `xml`; CreationDate
// and ModDate entries, PDF dates, the XMP basic dates (see xmp_date).
std::string build_xmp(std::span<const InfoEntry> entries, std::uint8_t part,
                      std::optional<char> conformance, bool revision,
                      const std::optional<ZugferdXmp>& zugferd);

// The rdf:Description of the PDF/A identification, about the subject
// `about` (an attribute value as written), on a line of its own.
std::string identification_description(std::uint8_t part, std::optional<char> conformance, bool revision,
                                       std::string_view about);

// The rdf:Descriptions of the Dublin Core, PDF and XMP basic properties
// the entries give, each on a line of its own; a schema the entries give
// nothing for is left out.
std::string entry_descriptions(std::span<const InfoEntry> entries, std::string_view about);

// The text as XMP can hold it: control characters other than tab, line
// feed and carriage return, and U+FFFE and U+FFFF, are dropped, and
// ill-formed UTF-8 becomes U+FFFD.
std::string xmp_text(std::string_view text);

// xmp_text() escaped for XML character data: &, < and > become entity
// references, so the packet stays well-formed, and a carriage return a
// character reference, so that it reads back as itself.
std::string xml(std::string_view text);

}  // namespace folivant::pdf::pdfa
