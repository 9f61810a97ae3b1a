#pragma once
// Embedded files as PDF/A-3 and Factur-X expect them: a stream and a /Filespec
// dictionary per file, the EmbeddedFiles name tree and the catalog's
// associated-files array.

#include <span>

#include "cos/object.hpp"
#include "pdf/attachment.hpp"
#include "writer/document.hpp"

namespace folivant::pdf::attach {

// The fixed modification date of every embedded file.
inline constexpr std::string_view mod_date = "D:20260101000000Z";

// For each attachment in order adds its embedded file stream and then its
// /Filespec dictionary (two consecutive numbers), then sets the catalog's
// /Names (after every entry it already has) and /AF. Without attachments it
// changes nothing.
void apply(writer::Document& doc, cos::object::Dict& catalog, std::span<const Attachment> attachments);

}  // namespace folivant::pdf::attach
