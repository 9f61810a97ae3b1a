#pragma once
// What PDF/A asks of the content of an edited document, beyond the marks
// conversion adds (output intent, metadata, identifier): what can be
// mended, and what cannot and so refuses the conversion.
//
// The content is read as readers and validators read it: from the
// catalog and the pages, each dictionary known by what leads to it. A key
// means what it means only where it stands (/TR is a transfer function in
// a graphics state, a table row in a role map), and an object nothing
// reaches is no part of the document. Only what every stream of the file
// is asked (its filters, no external data) holds for all of them.
//
// The walk (pdfa_rules/plan_walk.hpp) gives each value to the rules of
// what it is taken for, each kind in a unit of pdfa_rules/ named for it:
// file syntax, graphics, colour, fonts, content, annotations and forms,
// actions, embedded files, optional content and page boxes.

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/edit/dict_edits.hpp"
#include "pdf/edit/editable_doc.hpp"

namespace folivant::pdf::edit {

struct PdfaPlan {
    // The names of the fonts content shows text in without their programs,
    // sorted and distinct. Conversion is refused unless empty.
    std::vector<std::string> unembedded;
    // What cannot be mended: distinct phrases, each naming one place it
    // occurs, in the order found. Conversion is refused unless empty.
    std::vector<std::string> refused;
    // Objects to store in place of the document's own: LZW data as Flate
    // data, a chain of references that ends nowhere as null, optional
    // content configurations as later parts want them.
    ObjectMap mended;
    // Changes to dictionaries, made over `mended` (see apply_edits):
    // annotations print and show, appearance dictionaries hold only the
    // normal appearance, TrueType CID fonts map CIDs as glyph ids, CID
    // fonts list the CIDs of their programs and Type 1 fonts the glyph
    // names of theirs, images are not interpolated, forms need no
    // appearances made, ICC colour spaces give their components, and
    // embedded files carry the names and relationship their level asks for.
    std::vector<DictEdit> edits;
    // /Filespec dictionaries the catalog's /AF gains (PDF/A-3, PDF/A-4f).
    std::vector<std::uint32_t> associated;
};

// Reads the document against a level; changes nothing.
PdfaPlan plan_pdfa(const EditableDoc& doc, PdfaLevel level);

}  // namespace folivant::pdf::edit
