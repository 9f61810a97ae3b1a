#pragma once
// Editable documents made from crafted files for the tests of this folder.

#include <gtest/gtest.h>

#include <string>

#include "cos/bytes.hpp"
#include "parser/reader/reader.hpp"
#include "pdf/edit/editable_doc.hpp"
#include "support/raw_pdf.hpp"

namespace fvtest::edit {

using folivant::pdf::edit::EditableDoc;

inline folivant::parser::error::Result<EditableDoc> try_load(const std::string& file,
                                                             const std::string& password = "") {
    auto reader = folivant::parser::reader::PdfReader::parse_with_password(folivant::cos::as_bytes(file),
                                                                          folivant::cos::as_bytes(password));
    if (!reader) return std::unexpected(reader.error());
    return EditableDoc::load(std::move(*reader));
}

inline EditableDoc load(const std::string& file) {
    auto doc = try_load(file);
    EXPECT_TRUE(doc) << (doc ? "" : doc.error().message());
    return doc ? std::move(*doc) : EditableDoc{};
}

// A file of the given objects (number, body) with a classic table and
// "<< /Root 1 0 R >>" as trailer unless another is given.
inline std::string file_of(const std::vector<std::pair<std::uint32_t, std::string>>& objects,
                           const std::string& trailer = "<< /Root 1 0 R >>") {
    RawPdf pdf;
    for (const auto& [num, body] : objects) pdf.obj(num, body);
    pdf.table(trailer);
    return pdf.bytes;
}

}  // namespace fvtest::edit
