#pragma once
// How the stamping exports read their code arguments and report.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "ffi/editable/handle.hpp"
#include "ffi/last_error.hpp"
#include "ffi/status.hpp"
#include "pdf/edit/stamp/stamp_types.hpp"

namespace folivant::pdf_ffi::editable::stamp {

// The page a stamp goes on: a negative page is the first; a page beyond
// the last fails as check_page says, with 0 written to the placed flag.
inline std::expected<std::size_t, std::int32_t> page(const pdf::edit::EditableDoc& doc, std::int32_t value,
                                                     std::string_view label, std::int32_t* placed) {
    const std::size_t index = value < 0 ? 0 : static_cast<std::size_t>(value);
    if (auto checked = check_page(doc, index, label); !checked) {
        if (placed != nullptr) *placed = 0;
        return std::unexpected(code(checked.error()));
    }
    return index;
}

inline pdf::edit::TextAnchor anchor(std::uint32_t code) {
    return code <= 4 ? static_cast<pdf::edit::TextAnchor>(code) : pdf::edit::TextAnchor::Baseline;
}

inline pdf::edit::BoxVAlign valign(std::int32_t code) {
    if (code == 0) return pdf::edit::BoxVAlign::Top;
    return code == 2 ? pdf::edit::BoxVAlign::Bottom : pdf::edit::BoxVAlign::Middle;
}

// The _font exports take a negative id as the first font.
inline std::int32_t font_or_first(std::int32_t font) { return font < 0 ? 0 : font; }

// A stamp the level the document claims forbids: nothing placed, and the
// reason.
inline std::int32_t refused(std::int32_t* placed, std::string_view label, const std::string& fault) {
    if (placed != nullptr) *placed = 0;
    return fail(PdfStatus::Unsupported, std::string(label) + ": " + fault);
}

// Writes the placed flag when asked for, clears the slot and reports
// success: placing nothing is no error.
inline std::int32_t done(std::int32_t* placed, bool was_placed) {
    if (placed != nullptr) *placed = was_placed ? 1 : 0;
    clear_last_error();
    return code(PdfStatus::Ok);
}

}  // namespace folivant::pdf_ffi::editable::stamp
