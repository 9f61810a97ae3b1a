// Damaged files read as other readers read them: each crafted file is also
// given to pdfinfo or qpdf, and the page counts must agree.

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "folivant.h"
#include "parser/reader/reader.hpp"
#include "pdf/inspect/overview.hpp"
#include "support/open_reader.hpp"
#include "support/raw_pdf.hpp"
#include "support/tools.hpp"

using namespace folivant;
using folivant::cos::object::Object;
using folivant::parser::reader::PdfReader;
using fvtest::open_ok;
using fvtest::RawPdf;

namespace {

// The number after `label` on the first line that starts with it.
long number_after(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return -1;
    return std::strtol(text.c_str() + at + label.size(), nullptr, 10);
}

long pdfinfo_pages(const std::filesystem::path& file) {
    return number_after(fvtest::run("pdfinfo " + fvtest::quote(file.string()) + " 2>/dev/null").out, "Pages:");
}

long qpdf_pages(const std::filesystem::path& file) {
    const auto result = fvtest::run("qpdf --show-npages " + fvtest::quote(file.string()) + " 2>/dev/null");
    if (result.exit_code != 0 && result.exit_code != 3) return -1;
    return std::strtol(result.out.c_str(), nullptr, 10);
}

long mutool_pages(const std::filesystem::path& file) {
    return number_after(fvtest::run("mutool info " + fvtest::quote(file.string()) + " 2>/dev/null").out, "Pages:");
}

// Our page count, which must equal the checker's.
std::size_t pages_like(long (*checker)(const std::filesystem::path&), const std::string& bytes,
                       const fvtest::TempDir& dir, const std::string& name) {
    const auto path = dir.file(name);
    fvtest::write_file(path, bytes);
    const std::size_t ours = open_ok(bytes).pages().size();
    EXPECT_EQ(static_cast<long>(ours), checker(path)) << name;
    return ours;
}

std::size_t pages_like_pdfinfo(const std::string& bytes, const fvtest::TempDir& dir, const std::string& name) {
    return pages_like(pdfinfo_pages, bytes, dir, name);
}

// A catalog and `count` pages under one node, as objects 1 to count + 2.
void add_pages(RawPdf& pdf, int count, const std::string& node_type = "/Type /Pages") {
    std::string kids;
    for (int i = 0; i < count; ++i) kids += std::to_string(3 + i) + " 0 R ";
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< " + node_type + " /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
    for (int i = 0; i < count; ++i) {
        pdf.obj(static_cast<std::uint32_t>(3 + i), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    }
}

std::string title_of(const PdfReader& reader) {
    const Object* info = reader.trailer.get("Info");
    const auto* dict = info != nullptr ? reader.resolve_dict(*info) : nullptr;
    const Object* title = dict != nullptr ? dict->get("Title") : nullptr;
    return title != nullptr && title->as_string() != nullptr ? title->as_string()->bytes : "<none>";
}

}  // namespace

TEST(ReaderDamaged, BytesInFrontKeepTheEncryption) {
    FV_REQUIRE_TOOL("qpdf");
    FV_REQUIRE_TOOL("pdfinfo");
    FV_REQUIRE_TOOL("mutool");
    fvtest::TempDir dir;
    RawPdf plain;
    add_pages(plain, 2);
    plain.obj(9, "<< /Title (Quarterly figures) >>");
    plain.table("<< /Size 10 /Root 1 0 R /Info 9 0 R >>");
    fvtest::write_file(dir.file("plain.pdf"), plain.bytes);

    const std::string junk = "X-Gateway: scanned\r\nContent-Type: application/pdf\r\n\r\n";
    for (const std::string streams : {"disable", "generate"}) {
        SCOPED_TRACE(streams);
        const auto encrypted = dir.file("enc-" + streams + ".pdf");
        ASSERT_EQ(fvtest::run("qpdf --object-streams=" + streams + " --encrypt '' owner 128 --use-aes=y -- " +
                              fvtest::quote(dir.file("plain.pdf").string()) + " " + fvtest::quote(encrypted.string()))
                      .exit_code,
                  0);
        const std::string bytes = fvtest::text(fvtest::read_file(encrypted));

        // Offsets that count from the header: the chain shifted by the junk.
        const std::string shifted = junk + bytes;
        EXPECT_EQ(pages_like_pdfinfo(shifted, dir, "shifted-" + streams + ".pdf"), 2u);
        const PdfReader reader = open_ok(shifted);
        EXPECT_TRUE(reader.security.has_value());
        EXPECT_EQ(title_of(reader), "Quarterly figures");

        // No usable chain at all, and a last trailer without /Encrypt: the
        // recovery scan merges it with the earlier trailer or stream
        // dictionary that has it. (pdfinfo takes the last trailer alone and
        // cannot read encrypted object streams without it; MuPDF reads it.)
        const std::string recovered = shifted + "\ntrailer\n<< /Root 1 0 R >>\nstartxref\n999999999\n%%EOF\n";
        EXPECT_EQ(pages_like(streams == "disable" ? pdfinfo_pages : mutool_pages, recovered, dir,
                             "recovered-" + streams + ".pdf"),
                  2u);
        const PdfReader scanned = open_ok(recovered);
        EXPECT_TRUE(scanned.security.has_value());
        EXPECT_EQ(title_of(scanned), "Quarterly figures");

        // The inspection names the encryption of both.
        for (const std::string& file : {shifted, recovered}) {
            const auto overview = pdf::inspect::inspect_file(cos::as_bytes(file));
            EXPECT_EQ(overview.encryption, "AES-128");
            EXPECT_EQ(overview.page_count, 2u);
        }
    }
}

TEST(ReaderDamaged, ChainWithoutCatalogFallsToRecovery) {
    FV_REQUIRE_TOOL("pdfinfo");
    fvtest::TempDir dir;
    // The table names an old object 1 that is no catalog, and its /Prev
    // points at itself; the catalog written later is found by the scan.
    RawPdf stale;
    const std::size_t stale_at = stale.obj(1, "null");
    add_pages(stale, 11);
    stale.offsets[1] = stale_at;
    const std::size_t table_at = stale.bytes.size();
    stale.table("<< /Size 14 /Root 1 0 R /Prev " + std::to_string(table_at) + " >>", {1, 2});
    // Every offset two bytes short.
    RawPdf off;
    add_pages(off, 11);
    for (auto& [num, offset] : off.offsets) offset -= 2;
    off.table("<< /Size 14 /Root 1 0 R >>");
    // The catalog is missing from the table.
    RawPdf missing;
    add_pages(missing, 3);
    missing.table("<< /Size 6 /Root 1 0 R >>", {2, 3, 4, 5});

    EXPECT_EQ(pages_like_pdfinfo(stale.bytes, dir, "stale.pdf"), 11u);
    EXPECT_EQ(pages_like_pdfinfo(off.bytes, dir, "off.pdf"), 11u);
    EXPECT_EQ(pages_like_pdfinfo(missing.bytes, dir, "missing.pdf"), 3u);
}

TEST(ReaderDamaged, EntryLeadingToAnotherObject) {
    FV_REQUIRE_TOOL("qpdf");
    fvtest::TempDir dir;
    // The entry of page 3 points at its content stream's header.
    RawPdf pdf;
    add_pages(pdf, 2);
    pdf.obj(5, "<< /Length 8 >>\nstream\n0 0 m S\n\nendstream");
    pdf.offsets[3] = pdf.offsets[5];
    pdf.table("<< /Size 6 /Root 1 0 R >>");
    const PdfReader reader = open_ok(pdf.bytes);
    ASSERT_NE(reader.get(3), nullptr);
    EXPECT_TRUE(reader.get(3)->as_dict() != nullptr && reader.get(3)->as_dict()->get("Type")->is_name("Page"));
    fvtest::write_file(dir.file("mismatch.pdf"), pdf.bytes);
    EXPECT_EQ(static_cast<long>(reader.pages().size()), qpdf_pages(dir.file("mismatch.pdf")));

    // An object stream whose header lists its members in another order
    // than the cross-reference stream says: the header's number wins.
    RawPdf packed;
    packed.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> ";
    const std::string header = "3 0 2 " + std::to_string(page.size()) + " ";
    const std::string data = header + page + "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    packed.obj(6, "<< /Type /ObjStm /N 2 /First " + std::to_string(header.size()) + " /Length " +
                      std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    const std::string rows = RawPdf::row(0, 0, 0) + RawPdf::row(1, packed.offsets[1], 0) + RawPdf::row(2, 6, 0) +
                             RawPdf::row(2, 6, 1) + RawPdf::row(1, packed.offsets[6], 0) +
                             RawPdf::row(1, packed.bytes.size(), 0);
    packed.xref_stream(7, rows, "/W [1 4 2] /Index [0 4 6 2] /Size 8 /Root 1 0 R");
    const PdfReader unpacked = open_ok(packed.bytes);
    ASSERT_NE(unpacked.get(2), nullptr);
    EXPECT_TRUE(unpacked.get(2)->as_dict()->get("Type")->is_name("Pages"));
    fvtest::write_file(dir.file("packed.pdf"), packed.bytes);
    EXPECT_EQ(static_cast<long>(unpacked.pages().size()), qpdf_pages(dir.file("packed.pdf")));
    EXPECT_EQ(unpacked.pages().size(), 1u);
}

TEST(ReaderDamaged, PageTreeNodesAndRepeatedPages) {
    FV_REQUIRE_TOOL("pdfinfo");
    FV_REQUIRE_TOOL("qpdf");
    fvtest::TempDir dir;
    // A node without /Type over eleven pages.
    RawPdf untyped;
    add_pages(untyped, 11, "");
    untyped.table("<< /Size 14 /Root 1 0 R >>");
    EXPECT_EQ(pages_like_pdfinfo(untyped.bytes, dir, "untyped.pdf"), 11u);

    // A page listed twice counts twice.
    RawPdf twice;
    twice.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    twice.obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] /Count 3 >>");
    twice.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    twice.obj(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>");
    twice.table("<< /Size 5 /Root 1 0 R >>");
    EXPECT_EQ(pages_like_pdfinfo(twice.bytes, dir, "twice.pdf"), 3u);
    EXPECT_EQ(qpdf_pages(dir.file("twice.pdf")), 3);

    // A direct node inside the /Kids array it names again: the array is
    // walked once.
    RawPdf loop;
    loop.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    loop.obj(2, "<< /Type /Pages /Kids 4 0 R >>");
    loop.obj(3, "<< /Type /Page /Parent 2 0 R >>");
    loop.obj(4, "[3 0 R << /Kids 4 0 R >>]");
    loop.table("<< /Size 5 /Root 1 0 R >>");
    EXPECT_EQ(open_ok(loop.bytes).page_dicts().size(), 1u);
}

TEST(ReaderDamaged, RepeatedPagesStayWithinABudget) {
    // A heavy page listed 4096 times: the repeats that would weigh more
    // than a multiple of the input are left out, so the copies stay small.
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < 4096; ++i) kids += "3 0 R ";
    pdf.obj(2, "<< /Type /Pages /Kids [" + kids + "] >>");
    pdf.obj(3, "<< /Type /Page /Blob (" + std::string(64 * 1024, 'x') + ") >>");
    pdf.table("<< /Size 4 /Root 1 0 R >>");
    const PdfReader reader = open_ok(pdf.bytes);
    const std::size_t pages = reader.page_dicts().size();
    EXPECT_GT(pages, 200u);
    EXPECT_LT(pages, 400u);
}

TEST(ReaderDamaged, DecodingIsBoundedByTheInput) {
    FV_REQUIRE_TOOL("qpdf");
    // Metadata of a few kilobytes under two Flate filters that would decode
    // to 1 GiB of zeros.
    std::vector<std::uint8_t> zeros(1 << 20, 0);
    std::vector<std::uint8_t> block(compressBound(zeros.size()) + 64);
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    z.next_in = zeros.data();
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = block.data();
    z.avail_out = static_cast<uInt>(block.size());
    ASSERT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    block.resize(block.size() - z.avail_out);
    deflateEnd(&z);
    std::string inner = "\x78\x9c";
    for (int i = 0; i < 1024; ++i) inner.append(block.begin(), block.end());
    inner += std::string("\x03\x00", 2);
    std::vector<std::uint8_t> outer(compressBound(inner.size()));
    uLongf outer_len = outer.size();
    ASSERT_EQ(compress2(outer.data(), &outer_len, reinterpret_cast<const Bytef*>(inner.data()), inner.size(), 9), Z_OK);

    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    pdf.obj(4, "<< /Type /Metadata /Subtype /XML /Filter [/FlateDecode /FlateDecode] /Length " +
                   std::to_string(outer_len) + " >>\nstream\n" +
                   std::string(reinterpret_cast<const char*>(outer.data()), outer_len) + "\nendstream");
    pdf.obj(5, "<< /Filter /ASCIIHexDecode /Length 11 >>\nstream\n68656c6c6f>\nendstream");
    pdf.table("<< /Size 6 /Root 1 0 R >>");
    ASSERT_LT(pdf.bytes.size(), 8000u);
    fvtest::TempDir dir;
    fvtest::write_file(dir.file("bomb.pdf"), pdf.bytes);
    EXPECT_EQ(qpdf_pages(dir.file("bomb.pdf")), 1);

    // The inspection reads a few MiB of the packet at most, then gives up
    // on the claim.
    const auto overview = pdf::inspect::inspect_file(cos::as_bytes(pdf.bytes));
    EXPECT_EQ(overview.page_count, 1u);
    EXPECT_FALSE(overview.pdfa_level.has_value());

    const PdfReader reader = open_ok(pdf.bytes);
    const std::size_t budget = reader.decode_budget.remaining();
    EXPECT_LT(budget, std::size_t{128} << 20);
    const auto& bomb = *reader.get(4)->as_stream();
    const auto first = reader.stream_data(bomb);
    ASSERT_FALSE(first.has_value());
    EXPECT_NE(first.error().message().find("exceeds size limit"), std::string::npos);
    // Each failure pays half of what it was allowed: repeating it cannot
    // add up to more than twice the budget.
    EXPECT_LE(reader.decode_budget.remaining(), budget / 2);
    for (int i = 0; i < 64; ++i) (void)reader.stream_data(bomb);
    EXPECT_LT(reader.decode_budget.remaining(), std::size_t{1} << 10);
    // A copy of the reader draws on what is left; a refill starts over.
    PdfReader copy = reader;
    EXPECT_LE(copy.decode_budget.remaining(), reader.decode_budget.remaining() + 1);
    ASSERT_FALSE(copy.stream_data(*copy.get(5)->as_stream()).has_value());
    copy.refill_decode_budget();
    EXPECT_EQ(copy.decode_budget.remaining(), budget);
    const auto hello = copy.stream_data(*copy.get(5)->as_stream());
    ASSERT_TRUE(hello.has_value());
    EXPECT_EQ(fvtest::text(*hello), "hello");
}

TEST(ReaderDamaged, StreamsReadByTheirLength) {
    FV_REQUIRE_TOOL("qpdf");
    FV_REQUIRE_TOOL("pdftotext");
    fvtest::TempDir dir;
    // The page content says `endstream` in a comment, and the table places
    // object 5 inside it: its /Length, followed by endstream, runs past
    // both, and qpdf, poppler and MuPDF read it whole.
    const std::string data = "BT /F1 12 Tf 72 700 Td (First) Tj ET\n% endstream\n5 0 obj (inside) endobj\n"
                             "BT /F1 12 Tf 72 600 Td (Second) Tj ET\n";
    const std::string length = std::to_string(data.size());
    struct Case {
        std::string name;
        std::string length_entry;
        bool length_object;
    };
    for (const Case& c : {Case{"direct", length, false}, Case{"indirect", "6 0 R", true}}) {
        SCOPED_TRACE(c.name);
        RawPdf pdf;
        pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                   "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>");
        pdf.obj(4, "<< /Length " + c.length_entry + " >>\nstream\n" + data + "endstream");
        pdf.offsets[5] = pdf.bytes.find("5 0 obj (inside)");
        if (c.length_object) pdf.obj(6, length);
        pdf.table("<< /Size " + std::string(c.length_object ? "7" : "6") + " /Root 1 0 R >>");
        const auto path = dir.file(c.name + ".pdf");
        fvtest::write_file(path, pdf.bytes);

        const PdfReader reader = open_ok(pdf.bytes);
        ASSERT_NE(reader.get(4), nullptr);
        ASSERT_NE(reader.get(4)->as_stream(), nullptr);
        const auto qpdf = fvtest::run("qpdf --show-object=4 --raw-stream-data " + fvtest::quote(path.string()) +
                                      " 2>/dev/null");
        EXPECT_EQ(fvtest::text(reader.get(4)->as_stream()->data), qpdf.out);
        EXPECT_EQ(fvtest::text(reader.get(4)->as_stream()->data), data);
        EXPECT_EQ(reader.get(5)->as_string()->bytes, "inside");

        std::uint8_t* out = nullptr;
        std::size_t len = 0;
        ASSERT_EQ(pdf_extract_text(reinterpret_cast<const std::uint8_t*>(pdf.bytes.data()), pdf.bytes.size(), &out,
                                   &len),
                  0);
        const std::string ours(reinterpret_cast<const char*>(out), len);
        pdf_buffer_free(out, len);
        const auto theirs = fvtest::run("pdftotext " + fvtest::quote(path.string()) + " - 2>/dev/null").out;
        EXPECT_NE(theirs.find("Second"), std::string::npos);
        EXPECT_NE(ours.find("Second"), std::string::npos) << ours;
    }
}
