// Hostile files that would make a naive reader copy the rest of the file
// once per object, recurse without bound or loop: what opening keeps stays a
// small multiple of the input.

#include <gtest/gtest.h>

#include "parser/reader/reader.hpp"
#include "support/open_reader.hpp"
#include "support/raw_pdf.hpp"
#include "support/tools.hpp"

using namespace folivant;
using namespace folivant::cos::object;
using folivant::parser::reader::PdfReader;
using fvtest::open_ok;
using fvtest::RawPdf;

namespace {

// Bytes of string and stream data held by all objects of the reader.
std::size_t footprint(const PdfReader& reader) {
    std::size_t total = 0;
    std::vector<const Object*> pending;
    for (const auto& [num, object] : reader.objects) pending.push_back(&object);
    while (!pending.empty()) {
        const Object* o = pending.back();
        pending.pop_back();
        if (const auto* s = o->as_string()) total += s->bytes.size();
        if (const auto* a = o->as_array()) {
            for (const auto& e : *a) pending.push_back(&e);
        }
        if (const auto* d = o->dict_like()) {
            for (const auto& e : *d) pending.push_back(&e.value);
        }
        if (const auto* s = o->as_stream()) total += s->data.size();
    }
    return total;
}

}  // namespace

TEST(ReaderLimits, UnterminatedStringsAndStreamsCostTheirWindow) {
    const std::pair<const char*, std::string> bodies[] = {
        {"literal string", "(no closing parenthesis, and more text after it"},
        {"stream without endstream", "<< /Length 5 >>\nstream\ndata that never ends, with more text after it"},
    };
    for (const auto& [name, body] : bodies) {
        RawPdf pdf;
        fvtest::add_simple_document(pdf);
        for (std::uint32_t n = 10; n < 3010; ++n) pdf.obj(n, body);
        pdf.table("<< /Size 3010 /Root 1 0 R >>");
        const PdfReader reader = open_ok(pdf.bytes);
        EXPECT_EQ(reader.objects.size(), 3003u) << name;
        // Naively each object would hold the rest of the file: 3000 times
        // half its size on average.
        EXPECT_LT(footprint(reader), 3 * pdf.bytes.size()) << name;
        EXPECT_EQ(reader.pages().size(), 1u) << name;
    }
}

TEST(ReaderLimits, ManyEntriesAtOneOffset) {
    RawPdf pdf;
    fvtest::add_simple_document(pdf);
    const std::string big(50000, 'x');
    pdf.obj(4, "<< /Length 50000 >>\nstream\n" + big + "\nendstream");
    std::string rows;
    for (std::uint32_t n = 0; n < 20000; ++n) rows += RawPdf::row(1, pdf.offsets[4], 0);
    rows += RawPdf::row(1, pdf.offsets[1], 0) + RawPdf::row(1, pdf.offsets[2], 0) + RawPdf::row(1, pdf.offsets[3], 0);
    pdf.xref_stream(30000, rows, "/W [1 4 2] /Index [100 20000 1 3] /Size 30001 /Root 1 0 R");
    const PdfReader reader = open_ok(pdf.bytes);
    EXPECT_EQ(reader.pages().size(), 1u);
    // 20000 copies would be a gigabyte.
    EXPECT_LT(footprint(reader), 16 * pdf.bytes.size() + (std::size_t{2} << 20));
    EXPECT_GT(reader.objects.size(), 10u);
}

TEST(ReaderLimits, ObjectStreamClaimedOverAndOver) {
    RawPdf pdf;
    fvtest::add_simple_document(pdf);
    // 20000 header pairs at one offset, each member an unterminated string.
    std::string header;
    for (std::uint32_t n = 0; n < 20000; ++n) header += std::to_string(100 + n) + " 0 ";
    const std::string data = header + "(" + std::string(50000, 'y');
    pdf.obj(4, "<< /Type /ObjStm /N 20000 /First " + std::to_string(header.size()) + " /Length " +
                   std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    std::string rows = RawPdf::row(1, pdf.offsets[1], 0) + RawPdf::row(1, pdf.offsets[2], 0) +
                       RawPdf::row(1, pdf.offsets[3], 0) + RawPdf::row(1, pdf.offsets[4], 0);
    for (std::uint32_t n = 0; n < 20000; ++n) rows += RawPdf::row(2, 4, n);
    pdf.xref_stream(30000, rows, "/W [1 4 2] /Index [1 4 100 20000] /Size 30001 /Root 1 0 R");
    const PdfReader reader = open_ok(pdf.bytes);
    EXPECT_EQ(reader.pages().size(), 1u);
    EXPECT_LT(footprint(reader), 16 * pdf.bytes.size() + (std::size_t{2} << 20));
}

TEST(ReaderLimits, LongPrevChainIsCut) {
    RawPdf pdf;
    fvtest::add_simple_document(pdf);
    std::size_t prev = pdf.table("<< /Size 4 /Root 1 0 R >>");
    for (int i = 0; i < 5000; ++i) {
        prev = pdf.table("<< /Size 4 /Root 1 0 R /Prev " + std::to_string(prev) + " >>", {1});
    }
    const auto data = pdf.data();
    parser::xref::SectionChain chain(parser::xref::Limits::for_input(data.size()));
    ASSERT_TRUE(parser::xref::parse_section(data, prev, chain).has_value());
    EXPECT_EQ(chain.offsets.size(), parser::xref::max_sections);
    // The oldest table, the only one listing the pages, was cut off.
    EXPECT_EQ(chain.entries.size(), 1u);
    const PdfReader reader = open_ok(pdf.bytes);
    EXPECT_TRUE(reader.pages().empty());
}

TEST(ReaderLimits, OverlappingTablesAreReadBoundedTimes) {
    // k tables of one 20-byte line each, one after the other; the rows of
    // table i are the lines after it, up to its own trailer, and each
    // trailer's /Prev names the next table. Read naively, the tables
    // together would read about k * k rows.
    const std::size_t k = 4000;
    const auto padded = [](std::string text, std::size_t width) {
        text.resize(width - 1, ' ');
        return text + "\n";
    };
    std::string bytes = "%PDF-1.7\n1 0 obj << /Type /Catalog >> endobj\n";
    const std::size_t p = bytes.size();
    for (std::size_t i = 0; i < k; ++i) bytes += padded("xref 0 " + std::to_string(k + i - 1), 20);
    for (std::size_t i = 0; i < k; ++i) {
        const std::string prev = i + 1 < k ? " /Prev " + std::to_string(p + 20 * (i + 1)) : "";
        bytes += padded("trailer <<" + prev + " /Root 1 0 R>>", 40);
    }
    bytes += "startxref\n" + std::to_string(p) + "\n%%EOF\n";
    const auto data = cos::to_bytes(bytes);
    parser::xref::SectionChain chain(parser::xref::Limits::for_input(data.size()));
    const auto r = parser::xref::parse_section(data, p, chain);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "xref error: xref sections exceed the size limit");
    EXPECT_LT(chain.offsets.size(), 100u);
    EXPECT_GT(chain.offsets.size(), 2u);
    // The recovery scan opens it.
    const PdfReader reader = open_ok(bytes);
    EXPECT_NE(reader.get(1), nullptr);
}
