#include "parser/reader/reader.hpp"

#include <algorithm>
#include <gtest/gtest.h>

#include "support/open_reader.hpp"
#include "support/raw_pdf.hpp"
#include "support/tools.hpp"

using namespace folivant;
using namespace folivant::cos::object;
using folivant::parser::reader::PdfReader;
using fvtest::open_ok;
using fvtest::RawPdf;

namespace {

std::string open_error(const std::string& bytes) {
    auto reader = PdfReader::parse_with_password(cos::as_bytes(bytes), {});
    EXPECT_FALSE(reader.has_value());
    return reader ? std::string() : reader.error().message();
}

std::string ser(const Object& o) { return fvtest::text(o.to_bytes()); }

// An uncompressed object stream holding `members` as objects first, first+1, ...
std::string object_stream(std::uint32_t first, const std::vector<std::string>& members) {
    std::string header, body;
    for (std::size_t i = 0; i < members.size(); ++i) {
        header += std::to_string(first + i) + " " + std::to_string(body.size()) + " ";
        body += members[i] + " ";
    }
    const std::string data = header + body;
    return "<< /Type /ObjStm /N " + std::to_string(members.size()) + " /First " + std::to_string(header.size()) +
           " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

}  // namespace

TEST(Reader, HeaderAnywhereButRequired) {
    RawPdf pdf;
    fvtest::add_simple_document(pdf);
    pdf.table("<< /Size 4 /Root 1 0 R >>");

    EXPECT_EQ(open_error(pdf.bytes.substr(9)), "not a PDF (missing %PDF- header)");
    EXPECT_EQ(open_error(""), "not a PDF (missing %PDF- header)");
    EXPECT_EQ(open_error("%PDF-1.7\nnothing here"), "xref error: recovery found no objects");
    // Leading bytes shift every offset; the chain counted from the header
    // takes over.
    const PdfReader shifted = open_ok("garbage in front\n" + pdf.bytes);
    EXPECT_EQ(shifted.pages().size(), 1u);
}

TEST(Reader, EntriesDecideNumbers) {
    RawPdf pdf;
    fvtest::add_simple_document(pdf);
    pdf.obj(4, "(four)");
    pdf.bytes += "xref\n0 6\n" + RawPdf::entry(0, 'f') + RawPdf::entry(pdf.offsets[1], 'n') +
                 RawPdf::entry(pdf.offsets[2], 'n') + RawPdf::entry(pdf.offsets[3], 'n') +
                 RawPdf::entry(pdf.offsets[4], 'n') + RawPdf::entry(pdf.offsets[4], 'n') +
                 "trailer << /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(pdf.bytes.size()) + "\n%%EOF";
    const PdfReader reader = open_ok(pdf.bytes);
    // Object 5's entry points at object 4: it is stored under 5 all the same.
    ASSERT_NE(reader.get(5), nullptr);
    EXPECT_EQ(ser(*reader.get(5)), "(four)");
    EXPECT_EQ(reader.get(6), nullptr);
}

TEST(Reader, ObjectStreamMembers) {
    RawPdf pdf;
    fvtest::add_simple_document(pdf);
    pdf.obj(7, object_stream(10, {"(ten)", "<< /A", "[12]"}));
    const std::string rows = RawPdf::row(0, 0, 0) + RawPdf::row(1, pdf.offsets[1], 0) +
                             RawPdf::row(1, pdf.offsets[2], 0) + RawPdf::row(1, pdf.offsets[3], 0) +
                             RawPdf::row(1, pdf.offsets[7], 0) + RawPdf::row(2, 7, 0) + RawPdf::row(2, 7, 1) +
                             RawPdf::row(2, 7, 2) + RawPdf::row(2, 7, 3) + RawPdf::row(2, 7, 0);
    pdf.xref_stream(20, rows, "/W [1 4 2] /Index [0 4 7 1 10 4 1 1] /Size 21 /Root 1 0 R");
    // Object 1 is also listed at index 0 of the stream by the last row, but
    // /Index lists it twice: the first listing (in the file) stands.
    const PdfReader reader = open_ok(pdf.bytes);
    ASSERT_NE(reader.get(10), nullptr);
    EXPECT_EQ(ser(*reader.get(10)), "(ten)");
    EXPECT_EQ(reader.get(11), nullptr);  // malformed member
    ASSERT_NE(reader.get(12), nullptr);
    EXPECT_EQ(ser(*reader.get(12)), "[12]");
    EXPECT_EQ(reader.get(13), nullptr);  // beyond the header
    EXPECT_EQ(ser(*reader.get(1)), "<< /Type /Catalog /Pages 2 0 R >>");

    const auto members = parser::reader::objstm_objects(*reader.get(7)->as_stream());
    ASSERT_TRUE(members.has_value());
    EXPECT_EQ(members->size(), 3u);
    EXPECT_EQ(members->at(1), nullptr);
    EXPECT_EQ(members->at(5), nullptr);
}

// A key given twice takes its last value; the values it replaced, in the
// file body and in object streams, are kept aside (Ghostscript takes the
// first), and so are references Ghostscript reads where integers stand.
TEST(Reader, ValuesAKeyGivenAgainReplacesAreKeptAside) {
    RawPdf pdf;
    fvtest::add_simple_document(pdf);
    pdf.obj(4, "<< /A 5 0 R /A 6 0 R /C << /D 1 /D [8 0 R] >> /E -4294967289 0 R /F 11 70000 R >>");
    pdf.obj(7, object_stream(10, {"<< /B [9 0 R] /B 2 /B 3 >>"}));
    const std::string rows = RawPdf::row(0, 0, 0) + RawPdf::row(1, pdf.offsets[1], 0) +
                             RawPdf::row(1, pdf.offsets[2], 0) + RawPdf::row(1, pdf.offsets[3], 0) +
                             RawPdf::row(1, pdf.offsets[4], 0) + RawPdf::row(1, pdf.offsets[7], 0) +
                             RawPdf::row(2, 7, 0);
    pdf.xref_stream(20, rows, "/W [1 4 2] /Index [0 5 7 1 10 1] /Size 21 /Root 1 0 R");
    const PdfReader reader = open_ok(pdf.bytes);
    EXPECT_EQ(ser(*reader.get(4)), "<< /A 6 0 R /C << /D [8 0 R] >> /E -4294967289 /F 11 >>");
    EXPECT_EQ(ser(*reader.get(10)), "<< /B 3 >>");
    std::vector<std::string> shadowed;
    for (const Object& value : reader.shadowed) shadowed.push_back(ser(value));
    std::sort(shadowed.begin(), shadowed.end());
    EXPECT_EQ(shadowed, (std::vector<std::string>{"1", "11 0 R", "2", "5 0 R", "7 0 R", "[9 0 R]"}));
}

TEST(Reader, ResolveHopsAndNull) {
    RawPdf pdf;
    fvtest::add_simple_document(pdf);
    // 100 chained references 100 -> 101 -> ... -> 199 -> (end); 300 <-> 301.
    for (std::uint32_t n = 100; n < 200; ++n) pdf.obj(n, std::to_string(n + 1) + " 0 R");
    pdf.obj(300, "301 0 R");
    pdf.obj(301, "300 0 R");
    pdf.table("<< /Size 302 /Root 1 0 R >>");
    const PdfReader reader = open_ok(pdf.bytes);
    EXPECT_TRUE(reader.resolve(Reference{999, 0}).is_null());
    EXPECT_EQ(&reader.resolve(Reference{999, 0}), &parser::reader::shared_null());
    EXPECT_EQ(reader.resolve(Reference{100, 0}), Object(Reference{165, 0}));  // after 65 hops
    EXPECT_TRUE(reader.resolve(Reference{195, 0}).is_null());  // 200 is missing
    EXPECT_TRUE(reader.resolve(Reference{300, 0}).as_reference().has_value());
    EXPECT_EQ(ser(reader.resolve(Object(5))), "5");
    EXPECT_EQ(reader.resolve_dict(Reference{2, 0})->get("Count")->as_int(), 1);
    EXPECT_EQ(reader.resolve_dict(Reference{100, 0}), nullptr);
}

TEST(Reader, RootErrors) {
    const std::pair<std::string, std::string> cases[] = {
        {"<< /Size 4 >>", "syntax error: trailer has no /Root"},
        {"<< /Size 4 /Root 3 0 R /Root 5 0 R >>", "syntax error: /Root is not a dictionary"},
    };
    for (const auto& [trailer, message] : cases) {
        // Without /Type /Catalog anywhere, the recovery scan that a missing
        // catalog sets off finds none either, and the chain's answer stands.
        RawPdf pdf;
        pdf.obj(1, "<< /Pages 2 0 R >>");
        pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
        pdf.table(trailer);
        const PdfReader reader = open_ok(pdf.bytes);
        const auto root = reader.root();
        ASSERT_FALSE(root.has_value());
        EXPECT_EQ(root.error().message(), message);
        EXPECT_TRUE(reader.pages().empty());
    }
}

TEST(Reader, PageTreeWalk) {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // Kids refer back to the root and list a page twice (it counts twice);
    // node 4 has no /Type but /Kids, so it is a node; then a direct page,
    // and 7, a nested node whose kids loop back and end in a reference to
    // itself.
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R 2 0 R 3 0 R 4 0 R << /Type /Page /Direct true >> 7 0 R] >>");
    pdf.obj(3, "<< /Type /Page /N 3 >>");
    pdf.obj(4, "<< /Kids [3 0 R] /N 4 >>");
    pdf.obj(7, "<< /Type /Pages /Kids 8 0 R >>");
    pdf.obj(8, "[9 0 R 2 0 R 10 0 R]");
    pdf.obj(9, "<< /Type /Page /N 9 >>");
    pdf.obj(10, "10 0 R");
    pdf.table("<< /Size 11 /Root 1 0 R >>");
    const PdfReader reader = open_ok(pdf.bytes);
    std::vector<std::string> got;
    for (const Dict& page : reader.pages()) got.push_back(ser(Object(page)));
    EXPECT_EQ(got, (std::vector<std::string>{"<< /Type /Page /N 3 >>", "<< /Type /Page /N 3 >>",
                                             "<< /Type /Page /N 3 >>", "<< /Type /Page /Direct true >>",
                                             "<< /Type /Page /N 9 >>"}));
}

TEST(Reader, DeepPageTreeAndSharedNodes) {
    // A chain of 100000 page-tree nodes, and 1000 references to a node with
    // 1000 direct pages: neither recursion nor shared nodes multiply.
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R 200000 0 R] >>");
    std::string aliases;
    for (std::uint32_t n = 3; n < 100003; ++n) {
        pdf.obj(n, "<< /Type /Pages /Kids [" + std::to_string(n + 1) + " 0 R] >>");
    }
    pdf.obj(100003, "<< /Type /Page /Deep true >>");
    for (std::uint32_t n = 0; n < 1000; ++n) aliases += "200001 0 R ";
    pdf.obj(200000, "<< /Type /Pages /Kids [" + aliases + "] >>");
    std::string direct;
    for (int i = 0; i < 1000; ++i) direct += "<< /Type /Page >> ";
    pdf.obj(200001, "<< /Type /Pages /Kids [" + direct + "] >>");
    pdf.table("<< /Size 200002 /Root 1 0 R >>");
    const PdfReader reader = open_ok(pdf.bytes);
    EXPECT_EQ(reader.pages().size(), 1001u);
}

TEST(Reader, StreamDataFollowsIndirectFilters) {
    RawPdf pdf;
    fvtest::add_simple_document(pdf);
    pdf.obj(4, "<< /Filter 5 0 R /DecodeParms 6 0 R /Length 7 >>\nstream\n48656c6c6f>\nendstream");
    pdf.obj(5, "[7 0 R]");
    pdf.obj(7, "/AHx");
    pdf.obj(6, "[null]");
    pdf.table("<< /Size 8 /Root 1 0 R >>");
    const PdfReader reader = open_ok(pdf.bytes);
    const auto data = reader.stream_data(*reader.get(4)->as_stream());
    ASSERT_TRUE(data.has_value()) << data.error().message();
    EXPECT_EQ(fvtest::text(*data), "Hello");
}

TEST(Reader, StreamDataSkipsCryptFilters) {
    // Crypt filters were undone at opening; the filters around them keep
    // their parameters. A long chain of them costs one pass.
    std::string filters, parms;
    for (int i = 0; i < 200000; ++i) {
        filters += "/Crypt /AHx ";
        parms += "<< /Name /Identity >> null ";
    }
    RawPdf pdf;
    fvtest::add_simple_document(pdf);
    pdf.obj(4, "<< /Filter [/Crypt /FlateDecode /Crypt] /DecodeParms [null << /Predictor 12 /Columns 1 >> null] "
               "/Length 12 >>\nstream\n" + std::string("\x78\x9c\x63\x62\x64\x62\x04\x00\x00\x14\x00\x07", 12) +
               "\nendstream");
    pdf.obj(5, "<< /Filter [" + filters + "] /DecodeParms [" + parms + "] /Length 0 >>\nstream\n\nendstream");
    pdf.table("<< /Size 6 /Root 1 0 R >>");
    const PdfReader reader = open_ok(pdf.bytes);
    const auto predicted = reader.stream_data(*reader.get(4)->as_stream());
    ASSERT_TRUE(predicted.has_value()) << predicted.error().message();
    EXPECT_EQ(*predicted, cos::Bytes({1, 2}));
    const auto long_chain = reader.stream_data(*reader.get(5)->as_stream());
    ASSERT_TRUE(long_chain.has_value()) << long_chain.error().message();
    EXPECT_TRUE(long_chain->empty());
}

TEST(Reader, EncryptEntryErrors) {
    struct Case {
        std::string trailer_extra;
        std::string message;
    };
    const Case cases[] = {
        {"/Encrypt 99 0 R", "encryption error: /Encrypt not found"},
        {"/Encrypt 4 0 R", "encryption error: /Encrypt is not a dict"},
        {"/Encrypt null", "encryption error: bad /Encrypt"},
        {"/Encrypt 5 0 R", "syntax error: expected 'obj'"},
        {"/Encrypt << /Filter /Other >>", "encryption error: unsupported security handler Some(\"Other\")"},
    };
    for (const Case& c : cases) {
        RawPdf pdf;
        fvtest::add_simple_document(pdf);
        // A stream does not count as a dictionary.
        pdf.obj(4, "<< /Length 0 >>\nstream\n\nendstream");
        pdf.offsets[5] = pdf.bytes.size();
        pdf.bytes += "5 0 xbj << >>\n";
        pdf.table("<< /Size 6 /Root 1 0 R " + c.trailer_extra + " >>");
        EXPECT_EQ(open_error(pdf.bytes), c.message) << c.trailer_extra;
    }
}
