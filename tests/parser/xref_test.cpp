/*
 * Checks cross-reference reading at two levels: Xref::read over whole files built with RawPdf, and
 * parse_section filling a SectionChain for one chain of /Prev and /XRefStm sections. The helpers
 * turn an Xref into offsets and trailer text that can be compared. The cases cover newest-wins
 * merging, hybrid tables, cycles, the fall back to a recovery scan when a chain cannot be used,
 * xref stream /W and /Index decoding, classic table syntax, and the error message of each rejected
 * input.
 */
#include "parser/xref/xref.hpp"

#include <gtest/gtest.h>

#include "parser/reader/reader.hpp"
#include "support/raw_pdf.hpp"
#include "support/tools.hpp"

using namespace folivant;
using folivant::parser::xref::ObjLoc;
using folivant::parser::xref::Xref;
using fvtest::RawPdf;

namespace {

// A failed read is recorded through EXPECT, and an empty Xref is returned so the test goes on and
// its later checks fail instead of crashing.
Xref read_ok(const RawPdf& pdf) {
    const auto data = pdf.data();
    auto xref = Xref::read(data);
    EXPECT_TRUE(xref.has_value()) << (xref ? "" : xref.error().message());
    return xref ? std::move(*xref) : Xref{};
}

// UINT64_MAX stands for "absent or not stored in the file" (for example an object-stream entry),
// so it never equals a real offset.
std::uint64_t offset_of(const Xref& xref, std::uint32_t num) {
    const auto it = xref.entries.find(num);
    if (it == xref.entries.end() || it->second.file() == nullptr) return UINT64_MAX;
    return it->second.file()->offset;
}

// Compares the trailer as serialised text, so key order is part of what the tests check.
std::string trailer_text(const Xref& xref) { return fvtest::text(cos::object::Object(xref.trailer).to_bytes()); }

}  // namespace

TEST(Xref, PrevChainNewestWins) {
    RawPdf pdf;
    fvtest::add_simple_document(pdf);
    const std::size_t old_page = pdf.offsets[3];
    const std::size_t first = pdf.table("<< /Size 4 /Root 1 0 R /Info 9 0 R /Old (x) >>");
    const std::size_t new_page = pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    // The newer table lists only object 3; objects 1 and 2 must come from the older table reached
    // through /Prev.
    pdf.table("<< /Size 4 /Root 1 0 R /Info 8 0 R /Prev " + std::to_string(first) + " >>", {3});

    const Xref xref = read_ok(pdf);
    EXPECT_NE(old_page, new_page);
    EXPECT_EQ(offset_of(xref, 3), new_page);
    EXPECT_EQ(offset_of(xref, 1), pdf.offsets[1]);
    // The newer trailer's keys win; keys only the older one has are added.
    EXPECT_EQ(trailer_text(xref), "<< /Size 4 /Root 1 0 R /Info 8 0 R /Prev " + std::to_string(first) + " /Old (x) >>");
}

TEST(Xref, HybridTableWinsOverItsStream) {
    RawPdf pdf;
    fvtest::add_simple_document(pdf);
    pdf.obj(4, "(in the file)");
    // The hybrid stream lists 4 elsewhere, 5 in the file and 6 in an object stream.
    const std::string rows = RawPdf::row(1, 9999, 0) + RawPdf::row(1, pdf.offsets[1], 0) + RawPdf::row(2, 7, 3);
    const std::size_t stm = pdf.xref_stream(10, rows, "/W [1 4 2] /Index [4 3] /Size 11", false);
    // The table lists objects 1 to 4, so objects 5 and 6 come only from the stream.
    pdf.table("<< /Size 11 /Root 1 0 R /XRefStm " + std::to_string(stm) + " >>", {1, 2, 3, 4});

    const Xref xref = read_ok(pdf);
    EXPECT_EQ(offset_of(xref, 4), pdf.offsets[4]);
    EXPECT_EQ(offset_of(xref, 5), pdf.offsets[1]);
    ASSERT_TRUE(xref.entries.contains(6));
    EXPECT_EQ(xref.entries.at(6), ObjLoc::in_stream(7, 3));
}

TEST(Xref, BrokenHybridStreamIsForgotten) {
    RawPdf pdf;
    fvtest::add_simple_document(pdf);
    const std::size_t older = pdf.table("<< /Size 4 /Root 1 0 R /FromOlder true >>");
    // /XRefStm points at a page, not a stream; /Prev still counts.
    pdf.table("<< /Size 4 /Root 1 0 R /XRefStm " + std::to_string(pdf.offsets[3]) + " /Prev " +
                  std::to_string(older) + " >>",
              {1});
    // The bad /XRefStm is dropped rather than failing the read: /FromOlder proves the older
    // trailer was merged.
    const Xref xref = read_ok(pdf);
    EXPECT_NE(xref.trailer.get("FromOlder"), nullptr);
    EXPECT_EQ(offset_of(xref, 3), pdf.offsets[3]);
}

TEST(Xref, PrevCycleReadsEachSectionOnce) {
    RawPdf pdf;
    fvtest::add_simple_document(pdf);
    // The table's /Prev names itself, through blanks in front of it as well.
    const std::size_t at = pdf.bytes.size();
    pdf.bytes += "   \n";
    pdf.table("<< /Size 4 /Root 1 0 R /Prev " + std::to_string(at) + " >>");
    parser::xref::SectionChain chain(parser::xref::Limits::for_input(pdf.bytes.size()));
    const auto data = pdf.data();
    ASSERT_TRUE(parser::xref::parse_section(data, at + 4, chain).has_value());
    // One section is recorded despite the self-reference, and its three in-use entries are objects
    // 1 to 3.
    EXPECT_EQ(chain.offsets.size(), 1u);
    EXPECT_EQ(chain.entries.size(), 3u);
}

TEST(Xref, UnusableChainsFallBackToRecovery) {
    struct Case {
        const char* name;
        std::string tail;  // what follows the objects
    };
    const Case cases[] = {
        {"no startxref", ""},
        {"startxref past the end", "startxref\n999999\n%%EOF\n"},
        {"startxref at garbage", "startxref\n9\n%%EOF\n"},
        {"table cut short", "xref\n0 4\n0000000000 65535 f\r\n0000000009 00000 n\r\nstartxref\n@\n"},
    };
    for (const Case& c : cases) {
        RawPdf pdf;
        fvtest::add_simple_document(pdf);
        std::string tail = c.tail;
        const auto at = tail.find('@');
        // '@' becomes the offset where the tail starts, so the truncated table's startxref points
        // at itself: it declares 4 entries but holds only 2.
        if (at != std::string::npos) tail.replace(at, 1, std::to_string(pdf.bytes.size()));
        pdf.bytes += tail;
        const Xref xref = read_ok(pdf);
        // Each case ends in the recovery scan, which finds the three objects of the simple
        // document.
        EXPECT_EQ(xref.entries.size(), 3u) << c.name;
        EXPECT_EQ(offset_of(xref, 2), pdf.offsets[2]) << c.name;
        // Without any trailer, the catalog is found by its /Type.
        EXPECT_EQ(trailer_text(xref), "<< /Root 1 0 R >>") << c.name;
    }
}

TEST(Xref, PrevToGarbageFailsTheWholeChain) {
    RawPdf pdf;
    fvtest::add_simple_document(pdf);
    // Offset 9 holds no section. Anything that is not a classic table is tried as a stream, so the
    // whole chain fails.
    const std::size_t table = pdf.table("<< /Size 4 /Root 1 0 R /Prev 9 >>", {1});
    const auto data = pdf.data();
    parser::xref::SectionChain chain(parser::xref::Limits::for_input(data.size()));
    const auto r = parser::xref::parse_section(data, table, chain);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "xref error: xref offset is not a stream");
    // The recovery scan then finds all three objects, not just the table's one.
    EXPECT_EQ(read_ok(pdf).entries.size(), 3u);
}

TEST(Xref, RecoveryTakesTheLastCopyAndHeadersInsideStreams) {
    RawPdf pdf;
    fvtest::add_simple_document(pdf);
    // The 18 data bytes are exactly "12 0 obj (inside)\n", so the stream's data hold a fake object
    // header.
    pdf.obj(4, "<< /Length 18 >>\nstream\n12 0 obj (inside)\nendstream");
    // A second copy of object 2 comes later in the file, and recovery must take this last one.
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Updated true >>");
    pdf.bytes += "trailer\n<< /Root 1 0 R /Size 5 >>\n";  // no startxref
    const Xref xref = read_ok(pdf);
    EXPECT_EQ(offset_of(xref, 2), pdf.offsets[2]);
    // Recovery records the header found inside the stream data as object 12.
    EXPECT_EQ(offset_of(xref, 12), pdf.bytes.find("12 0 obj"));
    EXPECT_EQ(trailer_text(xref), "<< /Root 1 0 R /Size 5 >>");

    // The stream holding the fake header still reads whole.
    const auto reader = parser::reader::PdfReader::parse_with_password(pdf.data(), {});
    ASSERT_TRUE(reader.has_value());
    // The fake header does not shorten stream 4: its data are read by /Length.
    const auto* stream = reader->get(4)->as_stream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(fvtest::text(stream->data), "12 0 obj (inside)\n");
    EXPECT_NE(reader->get(2)->as_dict()->get("Updated"), nullptr);
}

TEST(Xref, RecoveryTrailerFollowedByGarbage) {
    RawPdf pdf;
    pdf.obj(7, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.obj(9, "<< /Type /Catalog /Pages 7 0 R >>");
    // The trailer keyword is followed by no dictionary, so the trailer is built from the catalog
    // found by its /Type, object 9.
    pdf.bytes += "trailer\n] garbage";
    const Xref xref = read_ok(pdf);
    EXPECT_EQ(trailer_text(xref), "<< /Root 9 0 R >>");
}

TEST(Xref, StreamRowsWidthsAndIndex) {
    struct Case {
        const char* name;
        std::string dict;
        std::string rows;
        std::vector<std::uint32_t> expect;  // numbers listed
    };
    // Rows of width 1 4 2, or 0 2 1 for the second case.
    const std::string two_rows = RawPdf::row(1, 100, 0) + RawPdf::row(1, 200, 0);
    // Two 3-byte rows for /W [0 2 1]: the fields hold 100 and 200 with a zero third byte, and
    // there is no type field.
    const std::string no_type = std::string("\x00\x64\x00\x00\xC8\x00", 6);
    // "index pairs" ends in an unpaired 99 that is ignored; "rows run out" claims 10 numbers from
    // 5 but gets two; an empty /Index lists nothing even with /Size present.
    const Case cases[] = {
        {"index pairs", "/W [1 4 2] /Index [20 1 30 1 99]", two_rows, {20, 30}},
        {"size only", "/W [1 4 2] /Size 2", two_rows, {0, 1}},
        {"no type field", "/W [0 2 1] /Size 2", no_type, {0, 1}},
        {"empty index", "/W [1 4 2] /Index [] /Size 2", two_rows, {}},
        {"neither index nor size", "/W [1 4 2]", two_rows, {}},
        {"rows run out", "/W [1 4 2] /Index [5 10]", two_rows, {5, 6}},
    };
    for (const Case& c : cases) {
        RawPdf pdf;
        // Builds the stream and takes the data at once, so pdf.offsets[50] is known before
        // parse_section runs.
        const auto data_bytes = [&] {
            pdf.xref_stream(50, c.rows, c.dict + " /Root 1 0 R");
            return pdf.data();
        }();
        parser::xref::SectionChain chain(parser::xref::Limits::for_input(data_bytes.size()));
        ASSERT_TRUE(parser::xref::parse_section(data_bytes, pdf.offsets[50], chain).has_value()) << c.name;
        std::vector<std::uint32_t> listed;
        for (const auto& [n, loc] : chain.entries) listed.push_back(n);
        EXPECT_EQ(listed, c.expect) << c.name;
        // The stream dictionary reaches the trailer.
        EXPECT_NE(chain.trailer.get("W"), nullptr) << c.name;
    }
}

TEST(Xref, MalformedStreamWidthsAreRejected) {
    struct Case {
        std::string w;
        std::string message;
    };
    // Widths are rejected when there are not three of them, when all are zero, when one is
    // negative, or when one is above 8 (9 and 4000000000 both fail).
    const Case cases[] = {
        {"", "xref error: xref stream missing /W"},
        {"/W [1 2]", "xref error: xref /W must have 3 widths"},
        {"/W [0 0 0]", "xref error: xref /W widths are all zero"},
        {"/W [1 -2 1]", "xref error: xref /W width out of range"},
        {"/W [1 4000000000 1]", "xref error: xref /W width out of range"},
        {"/W [1 9 1]", "xref error: xref /W width out of range"},
    };
    for (const Case& c : cases) {
        RawPdf pdf;
        pdf.xref_stream(50, RawPdf::row(1, 10, 0), c.w + " /Size 1");
        const auto data = pdf.data();
        parser::xref::SectionChain chain(parser::xref::Limits::for_input(data.size()));
        const auto r = parser::xref::parse_section(data, pdf.offsets[50], chain);
        ASSERT_FALSE(r.has_value()) << c.w;
        EXPECT_EQ(r.error().message(), c.message);
    }
}

TEST(Xref, ClassicEntries) {
    // The second entry's offset field has a blank inside it and still reads as 12345. The two free
    // entries are not recorded, which leaves one entry.
    const std::string data =
        "xref\n"
        "0 3\n"
        "0000000000 65535 f\r\n"
        "00001 2345 00000 n\r\n"
        "0000000777 00000 f\r\n"
        "trailer << /Size 3 >>";
    parser::xref::Entries entries;
    const auto trailer = parser::xref::parse_classic(cos::as_bytes(data), 0, entries);
    ASSERT_TRUE(trailer.has_value());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.at(1), ObjLoc::in_file(12345));

    const std::pair<std::string, std::string> failures[] = {
        {"xre", "xref error: expected 'xref'"},
        {"xref\n0 -1\n", "xref error: bad subsection count"},
        {"xref\n0 1\n0000000000 65535 f\r\n", "xref error: malformed xref subsection"},
        {"xref\ntrailer 5", "xref error: trailer is not a dictionary"},
    };
    for (const auto& [input, message] : failures) {
        parser::xref::Entries e;
        const auto r = parser::xref::parse_classic(cos::as_bytes(input), 0, e);
        ASSERT_FALSE(r.has_value()) << input;
        EXPECT_EQ(r.error().message(), message);
    }
}

TEST(Xref, IndirectObjectsAndHelpers) {
    // Offset 5 starts "12 3 obj"; offset 32 starts "7 x obj", whose generation is not a number;
    // offset 5000 lies past the end.
    const std::string data = "junk 12 3 obj << /A 1 >> endobj 7 x obj";
    const auto parsed = parser::xref::parse_indirect_at(cos::as_bytes(data), 5);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->num, 12u);
    EXPECT_EQ(parsed->gen, 3);
    const std::pair<std::size_t, std::string> failures[] = {
        {0, "syntax error: expected object number"},
        {32, "syntax error: expected generation"},
        {5000, "syntax error: expected object number"},
    };
    for (const auto& [offset, message] : failures) {
        const auto r = parser::xref::parse_indirect_at(cos::as_bytes(data), offset);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), message);
    }

    using cos::object::Array;
    using cos::object::Object;
    // array_of_ints accepts only an array whose elements are all integers: an empty array gives an
    // empty vector, while a real element or a non-array gives no value.
    EXPECT_EQ(parser::xref::array_of_ints(Object(Array{1, 2})), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(parser::xref::array_of_ints(Object(Array{})), std::vector<std::int64_t>{});
    EXPECT_FALSE(parser::xref::array_of_ints(Object(Array{1, 2.5})).has_value());
    EXPECT_FALSE(parser::xref::array_of_ints(Object(cos::object::Reference{1, 0})).has_value());

    cos::object::Stream s;
    // The integer 3 among the filters is skipped, leaving two names. The null in the parameter
    // array gives an empty slot and the dictionary a filled one.
    s.dict.set("Filter", Array{cos::object::Name("AHx"), 3, cos::object::Name("Fl")});
    s.dict.set("DP", Array{Object(), cos::object::Dict().with("Predictor", 12)});
    const auto chain = parser::xref::filter_chain(s);
    EXPECT_EQ(chain.names, (std::vector<std::string>{"AHx", "Fl"}));
    ASSERT_EQ(chain.params.size(), 2u);
    EXPECT_FALSE(chain.params[0].has_value());
    EXPECT_TRUE(chain.params[1].has_value());
}
