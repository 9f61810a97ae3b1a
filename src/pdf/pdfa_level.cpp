/*
 * Maps between host codes, inspection claims, display names and the XMP identification of each
 * PDF/A level, and answers what each level asks of a document. pdfa_name and pdfa_part are both
 * derived from pdfa_identification, so a new level needs a case there first. pdfa_writes_cidset
 * depends on the enum's numeric order.
 */
#include "pdf/pdfa_level.hpp"

#include <utility>

namespace folivant {

PdfaLevel pdfa_level_from_host(std::uint32_t code) {
    // Code 8 (None) and anything larger fall to A2b, so a host cannot select None through this.
    return code <= 7 ? static_cast<PdfaLevel>(code) : PdfaLevel::A2b;
}

PdfaLevel pdfa_level_of_claim(std::string_view claim) {
    // Only 1b exists as a level, so "1a" maps to it. The "u" claims map to the b level of their
    // part.
    static constexpr std::pair<std::string_view, PdfaLevel> claims[] = {
        {"1a", PdfaLevel::A1b}, {"1b", PdfaLevel::A1b}, {"2a", PdfaLevel::A2a}, {"2b", PdfaLevel::A2b},
        {"2u", PdfaLevel::A2b}, {"3a", PdfaLevel::A3a}, {"3b", PdfaLevel::A3b}, {"3u", PdfaLevel::A3b},
        {"4", PdfaLevel::A4},   {"4e", PdfaLevel::A4e}, {"4f", PdfaLevel::A4f},
    };
    for (const auto& [text, level] : claims) {
        if (text == claim) return level;
    }
    return PdfaLevel::None;
}

std::string pdfa_name(PdfaLevel level) {
    const auto identification = pdfa_identification(level);
    if (!identification) return "no PDF/A level";
    std::string name = "PDF/A-" + std::to_string(identification->part);
    // Setting bit 0x20 turns the ASCII capital into lower case: 'B' gives "PDF/A-1b". Plain
    // PDF/A-4 has no letter and stays "PDF/A-4".
    if (identification->conformance) name += static_cast<char>(*identification->conformance | 0x20);
    return name;
}

std::uint8_t pdfa_part(PdfaLevel level) {
    const auto identification = pdfa_identification(level);
    return identification ? identification->part : 0;
}

std::optional<PdfaIdentification> pdfa_identification(PdfaLevel level) {
    switch (level) {
        case PdfaLevel::A1b: return PdfaIdentification{1, 'B', false};
        case PdfaLevel::A2b: return PdfaIdentification{2, 'B', false};
        case PdfaLevel::A2a: return PdfaIdentification{2, 'A', false};
        case PdfaLevel::A3b: return PdfaIdentification{3, 'B', false};
        case PdfaLevel::A3a: return PdfaIdentification{3, 'A', false};
        case PdfaLevel::A4: return PdfaIdentification{4, std::nullopt, true};
        case PdfaLevel::A4e: return PdfaIdentification{4, 'E', true};
        case PdfaLevel::A4f: return PdfaIdentification{4, 'F', true};
        case PdfaLevel::None: return std::nullopt;
    }
    // Reached only by a value outside the enumerators, such as a cast from 9.
    return std::nullopt;
}

HeaderVersion pdfa_header_version(PdfaLevel level, HeaderVersion requested) {
    switch (level) {
        case PdfaLevel::A1b: return HeaderVersion::V1_4;
        case PdfaLevel::A4:
        case PdfaLevel::A4e:
        case PdfaLevel::A4f: return HeaderVersion::V2_0;
        default: return requested;
    }
}

bool pdfa_writes_cidset(PdfaLevel level) {
    // Relies on the enum order: codes 0 to 4 (A1b to A3a) are true, while A4 at 5 and None at 8
    // are false.
    return static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(PdfaLevel::A3a);
}

bool pdfa_forbids_transparency(PdfaLevel level) { return level == PdfaLevel::A1b; }

bool pdfa_writes_info(PdfaLevel level) {
    return level != PdfaLevel::A4 && level != PdfaLevel::A4e && level != PdfaLevel::A4f;
}

bool pdfa_requires_attachment(PdfaLevel level) { return level == PdfaLevel::A4f; }

bool pdfa_is_accessible(PdfaLevel level) {
    return level == PdfaLevel::A2a || level == PdfaLevel::A3a;
}

}  // namespace folivant
