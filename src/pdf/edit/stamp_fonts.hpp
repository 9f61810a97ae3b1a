#pragma once
// Embedding the fonts registered for stamping when a document is saved.

#include <cstdint>
#include <expected>

#include "pdf/build_error.hpp"
#include "pdf/edit/finalized.hpp"
#include "pdf/font.hpp"

namespace folivant::pdf::edit {

struct EditableDoc;

// Every font the document registered for stamping that has shown a glyph
// becomes a subset composite font keyed by full-font glyph ids (the codes
// stamped text was written with), with what the options ask for (a CIDSet
// at some PDF/A levels): its objects take new numbers by the document's
// rule (from next_id, above the highest in `objects` and every reserved
// number), and its Type0 dictionary the number reserved at registration.
// A font that cannot be subset fails the save rather than leave its text
// without a font; so do numbers running out.
std::expected<void, BuildError> embed_stamp_fonts(const EditableDoc& doc, font::EmbedOptions options,
                                                  Finalized& objects);

}  // namespace folivant::pdf::edit
