#pragma once
// PDF/A conformance levels of a new document and what each asks of it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cos/header_version.hpp"

namespace folivant {

// Codes 0 to 7 are the levels; 8 means no PDF/A.
enum class PdfaLevel : std::uint8_t {
    A1b = 0,
    A2b = 1,
    A2a = 2,
    A3b = 3,
    A3a = 4,
    A4 = 5,
    A4e = 6,
    A4f = 7,
    None = 8,
};

// A host's selection of a level: 0 to 7 give that level; every other value
// gives PDF/A-2b.
PdfaLevel pdfa_level_from_host(std::uint32_t code);

// The level whose rules a claim as inspection reads it ("1b", "2u", "4e",
// ...) holds a document to: conformance a and b of PDF/A-1 as 1b, u as b;
// None for anything else.
PdfaLevel pdfa_level_of_claim(std::string_view claim);

// "PDF/A-1b", "PDF/A-2a", "PDF/A-4", ...; "no PDF/A level" for None.
std::string pdfa_name(PdfaLevel level);

// The part (1 to 4) of a level; 0 for None.
std::uint8_t pdfa_part(PdfaLevel level);

// How the XMP packet identifies a level.
struct PdfaIdentification {
    std::uint8_t part = 0;               // 1 to 4
    std::optional<char> conformance;     // 'B', 'A', 'E' or 'F'; none for plain PDF/A-4
    bool revision = false;               // pdfaid:rev 2020 (the PDF/A-4 levels)
    bool operator==(const PdfaIdentification&) const = default;
};

// None for PdfaLevel::None: then no XMP packet, output intent or file
// identifier is written.
std::optional<PdfaIdentification> pdfa_identification(PdfaLevel level);

// The header version a document asking for `requested` is written with:
// PDF 1.4 for PDF/A-1b, PDF 2.0 for the PDF/A-4 levels, else `requested`.
HeaderVersion pdfa_header_version(PdfaLevel level, HeaderVersion requested);

// Whether embedded fonts carry a CIDSet (PDF/A-1 to PDF/A-3).
bool pdfa_writes_cidset(PdfaLevel level);

// Whether images must be opaque: no soft masks (PDF/A-1b).
bool pdfa_forbids_transparency(PdfaLevel level);

// Whether the file gets an information dictionary (all but PDF/A-4).
bool pdfa_writes_info(PdfaLevel level);

// Whether the document must embed at least one file (PDF/A-4f).
bool pdfa_requires_attachment(PdfaLevel level);

// The accessible levels PDF/A-2a and PDF/A-3a, whose packet also declares
// PDF/UA and whose documents the host interface tags.
bool pdfa_is_accessible(PdfaLevel level);

}  // namespace folivant
