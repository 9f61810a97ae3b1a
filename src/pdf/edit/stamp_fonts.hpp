#pragma once
// Embedding the fonts registered for stamping when a document is saved.

#include <cstdint>
#include <expected>
#include <span>

#include "pdf/build_error.hpp"
#include "pdf/edit/finalized.hpp"
#include "pdf/font.hpp"

namespace folivant::pdf::edit {

struct StampFont;

// Every font that has shown a glyph becomes a subset composite font keyed
// by full-font glyph ids (the codes stamped text was written with), with
// what the options ask for (a CIDSet at some PDF/A levels): its objects take
// numbers from `first_free` on, above the highest in `objects` and every
// reserved number, and its Type0 dictionary the number reserved at
// registration. A font that cannot be subset fails the save rather than
// leave its text without a font.
std::expected<void, BuildError> embed_stamp_fonts(std::span<const StampFont> fonts, font::EmbedOptions options,
                                                  Finalized& objects, std::uint32_t first_free);

}  // namespace folivant::pdf::edit
