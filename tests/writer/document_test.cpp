/*
 * Tests the writer Document by building numbered objects through reserve, add and assign, then
 * checking what write() produces. The checks cover which error wins, the exact byte layout of the
 * classic table and of the object-stream layout, how the header version follows the mode, and how
 * encryption forces a classic trailer. Other tests cover how patch edits /Annots, whether output
 * is deterministic, and whether qpdf and pikepdf accept the files. The helper sample builds the
 * shared one-page document, and inflate_all decodes a cross-reference stream.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include "support/tools.hpp"
#include "writer/document.hpp"
#include "writer/flate.hpp"

using namespace folivant;
using namespace folivant::cos::object;
using folivant::writer::WriteError;

namespace {

// Turns written bytes into a std::string so the tests can use find and substr on them.
std::string text(const cos::Bytes& b) { return fvtest::text(b); }

// A one-page document: catalog, page tree, page, content stream, info.
folivant::writer::Document sample(HeaderVersion version, bool object_streams) {
    folivant::writer::Document doc(version);
    // Catalog and page tree are reserved first because the page and the catalog refer to them
    // before their dictionaries exist; each must be assigned before write(), or it fails with
    // Unassigned.
    const Reference catalog = doc.reserve();
    const Reference pages = doc.reserve();
    const Reference content = doc.add(Stream{Dict(), cos::to_bytes("0 0 1 rg 10 10 100 50 re f")});
    const Reference page = doc.add(Dict()
                                       .with("Type", Name("Page"))
                                       .with("Parent", pages)
                                       .with("MediaBox", Array{0, 0, 595.276, 841.89})
                                       .with("Contents", content));
    doc.assign(pages, Dict().with("Type", Name("Pages")).with("Kids", Array{page}).with("Count", 1));
    doc.assign(catalog, Dict().with("Type", Name("Catalog")).with("Pages", pages));
    // The title is non-ASCII UTF-8, which pikepdf must hand back as the same bytes.
    doc.info = doc.add(Dict().with("Title", PdfString::text("Caf\xC3\xA9")));
    doc.root = catalog;
    // The first ID holds non-printable bytes, so the pikepdf check compares it as hex, 0102ab; the
    // second is printable and compared as text.
    doc.set_id(std::string("\x01\x02\xAB", 3), "zz");
    doc.object_streams = object_streams;
    return doc;
}

std::vector<std::uint8_t> inflate_all(folivant::cos::ByteView data) {
    // A 64 KiB buffer; if the inflated data were larger, uncompress would not return Z_OK and the
    // EXPECT would report it.
    std::vector<std::uint8_t> out(1 << 16);
    uLongf len = out.size();
    EXPECT_EQ(uncompress(out.data(), &len, data.data(), data.size()), Z_OK);
    out.resize(len);
    return out;
}

}  // namespace

// The document has both no root and a reserved-but-unassigned object; the missing-root error is
// the one reported.
TEST(Writer, NoRootWinsOverUnassigned) {
    folivant::writer::Document doc(HeaderVersion::V1_7);
    doc.reserve();
    auto r = doc.write();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "document has no /Root catalog");
}

// Object 1 is the root and 2 and 3 stay reserved; the error names the smallest, 2, in either
// layout.
TEST(Writer, SmallestUnassignedInBothModes) {
    for (bool streams : {false, true}) {
        folivant::writer::Document doc(HeaderVersion::V1_7);
        doc.root = doc.add(Dict());
        doc.reserve();
        doc.reserve();
        doc.object_streams = streams;
        auto r = doc.write();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, WriteError::Kind::Unassigned);
        EXPECT_EQ(r.error().message(), "object 2 was reserved but never assigned");
    }
}

TEST(Writer, AssignForeignNumberIsProgrammingError) {
    folivant::writer::Document doc(HeaderVersion::V1_7);
    // Number 1 was never handed out by this document, so assign throws rather than returning an
    // error.
    EXPECT_THROW(doc.assign(Reference{1, 0}, Object(1)), std::logic_error);
}

TEST(Writer, ClassicLayout) {
    folivant::writer::Document doc(HeaderVersion::V1_4);
    doc.root = doc.add(Dict().with("Type", Name("Catalog")));
    doc.add(Object(1));
    doc.add(Object(2));
    const std::string out = text(*doc.write());
    // Header line plus comment line make 15 bytes (9 + 6), so object 1 starts at offset 15, the
    // offset its table entry carries.
    EXPECT_EQ(out.substr(0, 15), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    EXPECT_EQ(out.substr(15, 8), "1 0 obj\n");
    // Four entries: the free entry 0 plus objects 1 to 3, matching /Size 4.
    const auto xref = out.find("xref\n0 4\n0000000000 65535 f\r\n0000000015 00000 n\r\n");
    ASSERT_NE(xref, std::string::npos);
    const auto trailer = out.find("trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    EXPECT_NE(trailer, std::string::npos);
    // Three 20-byte entries after the free one.
    EXPECT_EQ(out.find("trailer"), xref + 9 + 20 * 4);
}

TEST(Writer, ObjectStreamLayout) {
    folivant::writer::Document doc(HeaderVersion::V1_4);
    doc.root = doc.add(Dict().with("Type", Name("Catalog")).with("Pages", Reference{2, 0}));
    doc.add(Dict().with("Type", Name("Pages")).with("Kids", Array{}).with("Count", 0));
    doc.add(Stream{Dict(), cos::to_bytes("data")});
    doc.object_streams = true;
    const std::string out = text(*doc.write());
    // Version 1.4 was asked for, but object-stream mode raises the header to 1.5.
    EXPECT_EQ(out.substr(0, 8), "%PDF-1.5");
    const auto s3 = out.find("3 0 obj\n");
    // The two dictionaries, 1 and 2, go into object stream 4 (/N 2); the stream object 3 stays
    // top-level ahead of it.
    const auto s4 = out.find("4 0 obj\n<< /Type /ObjStm /N 2 /First ");
    // /W [1 4 2] gives 7-byte rows: type, 4-byte offset or stream number, 2-byte generation or
    // index; six rows for numbers 0 to 5.
    const auto s5 = out.find("5 0 obj\n<< /Type /XRef /Size 6 /Root 1 0 R /W [1 4 2] /Index [0 6] /Filter /FlateDecode /Length ");
    ASSERT_NE(s3, std::string::npos);
    ASSERT_NE(s4, std::string::npos);
    ASSERT_NE(s5, std::string::npos);
    EXPECT_LT(s3, s4);
    EXPECT_LT(s4, s5);
    EXPECT_NE(out.find("startxref\n" + std::to_string(s5) + "\n%%EOF\n"), std::string::npos);

    // Decode the cross-reference rows.
    const auto data_start = out.find("stream\n", s5) + 7;
    const auto data_end = out.find("\nendstream", data_start);
    // The compressed rows are the bytes between "stream\n" and "\nendstream".
    const folivant::cos::Bytes packed(out.begin() + static_cast<long>(data_start), out.begin() + static_cast<long>(data_end));
    const auto rows = inflate_all(packed);
    ASSERT_EQ(rows.size(), 6u * 7u);
    auto row = [&](int n) { return std::vector<std::uint8_t>(rows.begin() + n * 7, rows.begin() + n * 7 + 7); };
    // Row 0 is free with generation 0xFFFF, rows 1 and 2 are type 2 at index 0 and 1 of stream 4,
    // and row 3 is type 1 at offset 15, right after the header.
    EXPECT_EQ(row(0), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0xFF, 0xFF}));
    EXPECT_EQ(row(1), (std::vector<std::uint8_t>{2, 0, 0, 0, 4, 0, 0}));
    EXPECT_EQ(row(2), (std::vector<std::uint8_t>{2, 0, 0, 0, 4, 0, 1}));
    EXPECT_EQ(row(3), (std::vector<std::uint8_t>{1, 0, 0, 0, 15, 0, 0}));
}

TEST(Writer, ObjectStreamModeWithOnlyStreams) {
    folivant::writer::Document doc(HeaderVersion::V1_7);
    // The only object is a stream, which cannot go into an object stream, so no ObjStm is written
    // and the cross-reference stream takes number 2.
    doc.root = doc.add(Stream{Dict(), {}});
    doc.object_streams = true;
    const std::string out = text(*doc.write());
    EXPECT_EQ(out.find("ObjStm"), std::string::npos);
    EXPECT_NE(out.find("2 0 obj\n<< /Type /XRef /Size 3 "), std::string::npos);
}

TEST(Writer, EncryptForcesClassicMode) {
    folivant::writer::Document doc(HeaderVersion::V1_7);
    doc.root = doc.add(Dict());
    doc.encrypt = doc.add(Dict().with("Filter", Name("Standard")));
    doc.object_streams = true;
    doc.set_id("ab", "cd");
    const std::string out = text(*doc.write());
    // object_streams is set, yet the output has a classic trailer; both IDs are written in hex.
    EXPECT_NE(out.find("trailer\n<< /Size 3 /Root 1 0 R /Encrypt 2 0 R /ID [<6162> <6364>] >>"), std::string::npos);
}

TEST(Writer, HeaderByVersionAndMode) {
    struct Case {
        HeaderVersion version;
        const char* classic;
        const char* streams;
    };
    // Only 1.4 differs between modes, raised to 1.5 for object streams; later versions stay as
    // given.
    const Case cases[] = {
        {HeaderVersion::V1_4, "%PDF-1.4", "%PDF-1.5"},
        {HeaderVersion::V1_5, "%PDF-1.5", "%PDF-1.5"},
        {HeaderVersion::V1_7, "%PDF-1.7", "%PDF-1.7"},
        {HeaderVersion::V2_0, "%PDF-2.0", "%PDF-2.0"},
    };
    for (const auto& c : cases) {
        for (bool streams : {false, true}) {
            folivant::writer::Document doc(c.version);
            doc.root = doc.add(Dict());
            doc.object_streams = streams;
            EXPECT_EQ(text(*doc.write()).substr(0, 8), streams ? c.streams : c.classic);
        }
    }
}

TEST(Writer, PatchAnnots) {
    folivant::writer::Document doc(HeaderVersion::V1_7);
    // /Annots starts as a reference; the first patch replaces it with an array of the given
    // references, and later patches append to that array.
    const Reference page = doc.add(Dict().with("Annots", Reference{7, 0}).with("Type", Name("Page")));
    const Reference other = doc.add(Object(5));
    const Reference refs[] = {{3, 0}, {4, 0}};
    doc.patch(page.num, refs);
    doc.patch(other.num, refs);
    // Object 5 is not a dictionary and 99 does not exist; both calls leave the document unchanged
    // without throwing.
    doc.patch(99, refs);
    EXPECT_EQ(fvtest::text(doc.objects[page.num]->to_bytes()), "<< /Annots [3 0 R 4 0 R] /Type /Page >>");
    EXPECT_EQ(*doc.objects[other.num], Object(5));
    doc.patch(page.num, std::span<const Reference>(refs, 1));
    EXPECT_EQ(fvtest::text(doc.objects[page.num]->to_bytes()), "<< /Annots [3 0 R 4 0 R 3 0 R] /Type /Page >>");
}

TEST(Writer, WritingTwiceGivesSameBytes) {
    for (bool streams : {false, true}) {
        const auto doc = sample(HeaderVersion::V1_7, streams);
        // write() works on a const document and gives identical bytes each time.
        EXPECT_EQ(*doc.write(), *doc.write());
    }
}

TEST(Writer, IndependentReadersAcceptBothModes) {
    // The test is skipped when qpdf is not installed.
    FV_REQUIRE_TOOL("qpdf");
    fvtest::TempDir dir;
    for (bool streams : {false, true}) {
        const auto path = dir.file(streams ? "objstm.pdf" : "classic.pdf");
        fvtest::write_file(path, *sample(HeaderVersion::V1_7, streams).write());
        const auto check = fvtest::run("qpdf --check " + fvtest::quote(path.string()));
        EXPECT_EQ(check.exit_code, 0) << check.out;

        // pikepdf sees the same objects we wrote.
        const auto py = fvtest::run_python(R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
page = pdf.pages[0]
print(len(pdf.pages), [float(x) for x in page.MediaBox], page.Contents.read_bytes().decode())
print(str(pdf.docinfo.Title), bytes(pdf.trailer.ID[0]).hex(), bytes(pdf.trailer.ID[1]).decode())
)", {path.string()});
        // The script prints the page count, MediaBox, content, title and both IDs, which must
        // match what sample wrote.
        EXPECT_EQ(py.exit_code, 0) << py.out;
        EXPECT_EQ(py.out,
                  "1 [0.0, 0.0, 595.276, 841.89] 0 0 1 rg 10 10 100 50 re f\n"
                  "Caf\xC3\xA9 0102ab zz\n");
    }
}
