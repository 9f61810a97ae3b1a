/*
 * Checks that embedding files writes an embedded-files name tree sorted by raw bytes and an AF
 * array in the given order. It also checks that each file specification reads back through
 * pikepdf, that equal names keep their order, that an empty list changes nothing, and how
 * relationship codes and names map to each other. Each test builds Attachments with the helper
 * below and passes them, with a document and its catalog, to pdf::attach::apply. The result is
 * then either written out and read by the Python script, or checked in the catalog and the
 * document's object list.
 */
#include <gtest/gtest.h>

#include "mini_pdf.hpp"
#include "pdf/attach/embedded_files.hpp"

using namespace folivant;
using namespace folivant::cos::object;
using folivant::pdf::AfRelationship;
using folivant::pdf::Attachment;

namespace {

// Fills an Attachment in the order name, MIME type, contents, description, relationship; the
// contents string becomes bytes through cos::to_bytes.
Attachment attachment(std::string name, std::string mime, std::string data, std::string description,
                      AfRelationship relationship) {
    return Attachment{std::move(name), std::move(mime), cos::to_bytes(data), std::move(description),
                      relationship};
}

// Prints the name tree's keys in order, then per /Filespec dictionary in AF
// order: F (hex), UF (hex of the raw string), Desc, relationship, MIME type,
// Params and contents; and checks that EF names one stream under both keys.
constexpr const char* describe_files = R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
names = pdf.Root.Names.EmbeddedFiles.Names
print('names', [bytes(names[i]).decode('utf-8') for i in range(0, len(names), 2)])
for spec in pdf.Root.AF:
    assert spec.Type == '/Filespec'
    assert spec.EF.F.objgen == spec.EF.UF.objgen
    ef = spec.EF.F
    assert ef.Type == '/EmbeddedFile'
    print(bytes(spec.F).hex(), bytes(spec.UF).hex(), repr(str(spec.Desc)), str(spec.AFRelationship),
          str(ef.Subtype), int(ef.Params.Size), str(ef.Params.ModDate), ef.read_bytes())
print('pikepdf sees', sorted(spec.filename for spec in pdf.attachments.values()))
)";

}  // namespace

// Names sort by their bytes, so "Z.txt" (0x5A) comes before "a.txt" (0x61), and the UTF-8 name
// starting with 'r' comes last. AF keeps the given order b, a, Z, résumé, which is why the
// per-file lines below follow it and not the names line.
TEST(Attachments, NamesSortedByBytesAndRelationsReadBack) {
    fvtest::TempDir dir;
    fvtest::MiniPdf mini({""});
    const std::vector<Attachment> files = {
        attachment("b.txt", "text/plain", "second", "", AfRelationship::Source),
        attachment("a.txt", "application/octet-stream", "first", "data", AfRelationship::Data),
        attachment("Z.txt", "text/plain", "", "upper case first", AfRelationship::Supplement),
        attachment("r\xC3\xA9sum\xC3\xA9.xml", "text/xml", "<x/>", "\xC3\xBC", AfRelationship::Unspecified),
    };
    pdf::attach::apply(mini.doc, mini.catalog, files);
    const auto path = mini.write(dir, "attached.pdf");

    // For ASCII names UF holds the same bytes as F; for the accented name F keeps the UTF-8 bytes
    // while UF is UTF-16BE after a FEFF mark. Size follows the data length: "second" gives 6 and
    // the empty file 0.
    EXPECT_EQ(fvtest::python_out(describe_files, {path.string()}),
              "names ['Z.txt', 'a.txt', 'b.txt', 'résumé.xml']\n"
              "622e747874 622e747874 '' /Source /text/plain 6 D:20260101000000Z b'second'\n"
              "612e747874 612e747874 'data' /Data /application/octet-stream 5 D:20260101000000Z b'first'\n"
              "5a2e747874 5a2e747874 'upper case first' /Supplement /text/plain 0 D:20260101000000Z b''\n"
              "72c3a973756dc3a92e786d6c feff007200e900730075006d00e9002e0078006d006c "
              "'ü' /Unspecified /text/xml 4 D:20260101000000Z b'<x/>'\n"
              "pikepdf sees ['Z.txt', 'a.txt', 'b.txt', 'résumé.xml']\n");
}

// Two attachments with the same name; the document is built by hand so its object list and the
// catalog can be checked directly.
TEST(Attachments, TwoNumbersPerFileAndEscapedMimeName) {
    writer::Document doc(HeaderVersion::V1_7);
    doc.reserve();
    Dict catalog = Dict().with("Type", Name("Catalog"));
    const std::vector<Attachment> files = {
        attachment("factur-x.xml", "text/xml", "<a/>", "Factur-X invoice", AfRelationship::Alternative),
        attachment("factur-x.xml", "text/xml", "<b/>", "", AfRelationship::Alternative),
    };
    pdf::attach::apply(doc, catalog, files);
    // Names and AF are appended after the catalog's existing Type entry, in that order.
    ASSERT_EQ(catalog.size(), 3u);
    EXPECT_EQ(catalog.entries[1].key.text, "Names");
    EXPECT_EQ(catalog.entries[2].key.text, "AF");
    // Each file adds an embedded-file stream and then its file specification: references 2 and 3
    // for the first file, 4 and 5 for the second.
    ASSERT_EQ(doc.objects.size(), 6u);
    // The '/' in the MIME type cannot stand in a PDF name, so the Subtype writes it as #2F.
    EXPECT_EQ(fvtest::text(doc.objects[2]->to_bytes()),
              "<< /Type /EmbeddedFile /Subtype /text#2Fxml /Params << /Size 4 /ModDate (D:20260101000000Z) >> "
              "/Length 4 >>\nstream\n<a/>\nendstream");
    // F and UF under EF both point at the one stream, so the file is stored once.
    EXPECT_EQ(*doc.objects[3]->as_dict()->get("EF"),
              Object(Dict().with("F", Reference{2, 0}).with("UF", Reference{2, 0})));
    // Equal names keep attachment order.
    EXPECT_EQ(*catalog.get("Names"),
              Object(Dict().with("EmbeddedFiles", Dict().with("Names", Array{PdfString("factur-x.xml"), Reference{3, 0},
                                                                          PdfString("factur-x.xml"), Reference{5, 0}}))));
    EXPECT_EQ(*catalog.get("AF"), Object(Array{Reference{3, 0}, Reference{5, 0}}));

    // An empty attachment list adds neither catalog keys nor objects.
    Dict untouched = Dict().with("Type", Name("Catalog"));
    pdf::attach::apply(doc, untouched, {});
    EXPECT_EQ(untouched.size(), 1u);
    EXPECT_EQ(doc.objects.size(), 6u);
}

TEST(Attachments, RelationshipCodes) {
    // Codes 0 and 3 name Source and Supplement; both 4 and the negative code -1 give Unspecified.
    EXPECT_EQ(pdf::relationship_from_code(0), AfRelationship::Source);
    EXPECT_EQ(pdf::relationship_from_code(3), AfRelationship::Supplement);
    EXPECT_EQ(pdf::relationship_from_code(4), AfRelationship::Unspecified);
    EXPECT_EQ(pdf::relationship_from_code(-1), AfRelationship::Unspecified);
    EXPECT_EQ(pdf::relationship_name(AfRelationship::Alternative), "Alternative");
}
