#pragma once
// What PDF/A asks of the content of an edited document, beyond the marks
// conversion adds (output intent, metadata, identifier): what can be
// mended, and what cannot and so refuses the conversion.

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/edit/editable_doc.hpp"

namespace folivant::pdf::edit {

struct PdfaPlan {
    // What cannot be mended: distinct phrases, each naming one place it
    // occurs, in the order found. Conversion is refused unless empty.
    std::vector<std::string> refused;
    // Objects to store in place of the document's own. Annotations print and
    // show, appearance dictionaries hold only the normal appearance, TrueType
    // CID fonts map CIDs as glyph ids, LZW data is Flate data, images are not
    // interpolated, forms need no appearances made, and embedded files carry
    // the names and relationship their level asks for.
    ObjectMap mended;
    // /Filespec dictionaries the catalog's /AF gains (PDF/A-3, PDF/A-4f).
    std::vector<std::uint32_t> associated;
};

// Reads the document against a level; changes nothing.
PdfaPlan plan_pdfa(const EditableDoc& doc, PdfaLevel level);

}  // namespace folivant::pdf::edit
