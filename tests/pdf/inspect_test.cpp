// File inspection and page measurement, checked against qpdf and pdfinfo
// on generated files, and the PDF/A claim read from XMP.

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "folivant.h"
#include "parser/reader/reader.hpp"
#include "pdf/geometry/measure.hpp"
#include "pdf/inspect/detect_pdfa.hpp"
#include "pdf/inspect/overview.hpp"
#include "support/raw_pdf.hpp"
#include "support/tools.hpp"
#include "writer/document.hpp"

using namespace folivant;
using namespace folivant::cos::object;
using fvtest::RawPdf;

namespace {

// Calls the C inspection entry point on raw bytes and returns its JSON text; a nonzero status is
// only recorded as a failure, so the buffer is still copied and handed back to pdf_buffer_free
// with the same length it came with.
std::string inspect_json(const cos::Bytes& data) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(pdf_inspect_json(data.data(), data.size(), &out, &len), 0);
    std::string text(reinterpret_cast<const char*>(out), len);
    pdf_buffer_free(out, len);
    return text;
}

// A document of `pages` empty pages.
cos::Bytes document(HeaderVersion version, int pages, const Dict& catalog_extra = {}) {
    // The catalog and the page tree are reserved before any page is added so that each page's
    // /Parent can point at the tree before the tree is assigned. Every page gets the same 612 by
    // 792 MediaBox, and value() turns a failed write into an exception instead of an empty file.
    writer::Document doc(version);
    const Reference catalog = doc.reserve();
    const Reference tree = doc.reserve();
    Array kids;
    for (int i = 0; i < pages; ++i) {
        kids.push_back(doc.add(Dict().with("Type", Name("Page")).with("Parent", tree).with("MediaBox", Array{0, 0, 612, 792})));
    }
    doc.assign(tree, Dict().with("Type", Name("Pages")).with("Kids", std::move(kids)).with("Count", pages));
    Dict c = Dict().with("Type", Name("Catalog")).with("Pages", tree);
    // Extra catalog entries are applied after /Type and /Pages, so a duplicate key in
    // catalog_extra replaces the default entry.
    for (const auto& e : catalog_extra) c.set(e.key, e.value);
    doc.assign(catalog, std::move(c));
    doc.root = catalog;
    return doc.write().value();
}

// The field text is used as a regular expression, and only the first match counts. For example,
// "Page +1 rot" lets " +" absorb pdfinfo's padding in "Page    1 rot:". A field that is absent
// yields an empty string.
std::string pdfinfo_field(const std::string& out, const std::string& field) {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(field + ":\\s*([^\\n]*)"))) return {};
    return m[1];
}

}  // namespace

// Writes one plain three-page 1.4 file and encrypts it once per case with qpdf. The expected JSON
// is built from what pdfinfo reports, with and without the owner password, and compared field by
// field in a fixed order.
TEST(Inspect, AgreesWithQpdfAndPdfinfo) {
    FV_REQUIRE_TOOL("qpdf");
    FV_REQUIRE_TOOL("pdfinfo");
    const fvtest::TempDir dir;
    const auto plain = dir.file("plain.pdf");
    fvtest::write_file(plain, document(HeaderVersion::V1_4, 3));

    struct Case {
        std::string encrypt;  // qpdf --encrypt arguments, none for the plain file
        std::string name;     // the encryption name we report
    };
    // An empty user password ('') lets the file open without asking; "user" makes opening require
    // a password. Key length 40, and 128 without AES, both come out as RC4.
    const Case cases[] = {
        {"", "None"},
        {"'' owner 40", "RC4"},
        {"'' owner 128 --use-aes=n", "RC4"},
        {"'' owner 128 --use-aes=y", "AES-128"},
        {"'' owner 256", "AES-256"},
        {"user owner 128 --use-aes=n", "RC4"},
        {"user owner 128 --use-aes=y", "AES-128"},
        {"user owner 256", "AES-256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encrypt);
        // Encrypted cases reuse one output name, so each case overwrites the previous encrypted
        // file and leaves the plain file untouched.
        auto file = plain;
        if (!c.encrypt.empty()) {
            file = dir.file("encrypted.pdf");
            // qpdf refuses to write RC4 and 40-bit encryption unless --allow-weak-crypto is given.
            const auto r = fvtest::run("qpdf --allow-weak-crypto --encrypt " + c.encrypt + " -- " +
                                       fvtest::quote(plain.string()) + " " + fvtest::quote(file.string()));
            ASSERT_EQ(r.exit_code, 0) << r.out;
            // qpdf names the method of crypt filters; before them (V < 4)
            // everything is RC4.
            const auto shown = fvtest::run("qpdf --show-encryption-key --show-encryption --password=owner " +
                                           fvtest::quote(file.string())).out;
            const std::string method = pdfinfo_field(shown, "stream encryption method");
            // This checks the case table itself against qpdf's view first. For example, "AESv2"
            // maps to "AES-128", and a method name not listed passes through unchanged.
            EXPECT_EQ(c.name, method == "AESv2"   ? "AES-128"
                              : method == "AESv3" ? "AES-256"
                              : method.empty()    ? "RC4"
                                                  : method);
        }
        // Run without any password, pdfinfo fails exactly when a user password is set; that exit
        // status becomes the expected requiresPassword.
        const auto info = fvtest::run("pdfinfo " + fvtest::quote(file.string()));
        const bool opens = info.exit_code == 0;
        // The owner password opens every case, so the version is read even where the plain pdfinfo
        // run failed.
        const std::string version = pdfinfo_field(fvtest::run("pdfinfo -upw x -opw owner " + fvtest::quote(file.string())).out, "PDF version");
        // A file that needs a password is expected to report a page count of 0, because its pages
        // cannot be read.
        const std::string pages = opens ? pdfinfo_field(info.out, "Pages") : "0";
        // pdfaLevel is expected to be null because the generated file carries no XMP metadata.
        const std::string expected = "{\"version\":\"" + version + "\",\"pdfaLevel\":null,\"encrypted\":" +
                                     (c.encrypt.empty() ? "false" : "true") + ",\"encryption\":\"" + c.name +
                                     "\",\"requiresPassword\":" + (opens ? "false" : "true") +
                                     ",\"pageCount\":" + pages + "}";
        EXPECT_EQ(inspect_json(fvtest::read_file(file)), expected);
    }
}

TEST(Inspect, ReportsForOddInputs) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string json;
    };
    // Wraps a version and the remaining fields into the exact JSON text, with no spaces and a
    // fixed field order.
    const auto report = [](std::string version, std::string rest) {
        return "{\"version\":\"" + version + "\"," + rest + "}";
    };
    const std::string none = "\"pdfaLevel\":null,\"encrypted\":false,\"encryption\":\"None\",\"requiresPassword\":false,";
    // The shape expected when encryption is present but cannot be identified: encrypted,
    // "Unknown", and locked.
    const std::string unknown = "\"pdfaLevel\":null,\"encrypted\":true,\"encryption\":\"Unknown\",\"requiresPassword\":true,";

    // The catalog's /Version name contains the #FF escape, a raw 0xFF byte that is not valid
    // UTF-8. It is expected back as "1.7" followed by U+FFFD, replacing the header's 1.4.
    RawPdf odd_catalog_version;
    odd_catalog_version.bytes = "%PDF-1.4\n";
    odd_catalog_version.obj(1, "<< /Type /Catalog /Pages 2 0 R /Version /1.7#FF >>");
    odd_catalog_version.obj(2, "<< /Type /Pages /Kids [] >>");
    odd_catalog_version.table("<< /Size 3 /Root 1 0 R >>");

    // A trailer whose /Encrypt is null is expected to count as encrypted with an unknown method
    // and to need a password.
    RawPdf encrypt_null;
    fvtest::add_simple_document(encrypt_null);
    encrypt_null.table("<< /Size 4 /Root 1 0 R /Encrypt null >>");

    // The catalog's /Version is preferred over the header even when it is lower: a 2.0 header with
    // catalog 1.7 reports "1.7".
    RawPdf catalog_version;
    catalog_version.bytes = "%PDF-2.0\n";
    catalog_version.obj(1, "<< /Type /Catalog /Pages 2 0 R /Version /1.7 >>");
    catalog_version.obj(2, "<< /Type /Pages /Kids [] >>");
    catalog_version.table("<< /Size 3 /Root 1 0 R >>");

    // A V4 handler whose crypt filter method is V2 is expected to be reported as RC4, to open
    // without a password, and to show its one page.
    RawPdf v4_rc4;
    fvtest::add_simple_document(v4_rc4);
    v4_rc4.obj(4, "<< /Filter /Standard /V 4 /R 4 /CF << /StdCF << /CFM /V2 >> >> /StmF /StdCF /StrF /StdCF "
                  "/O <00> /U <> /P -4 >>");
    v4_rc4.table("<< /Size 5 /Root 1 0 R /Encrypt 4 0 R >>");

    // A non-integer /V of 5.9 with /R 6 is still expected to be reported as AES-256, with a
    // password required.
    RawPdf v5;
    fvtest::add_simple_document(v5);
    v5.table("<< /Size 4 /Root 1 0 R /Encrypt << /Filter /Standard /V 5.9 /R 6 /CF << /StdCF << /CFM /V2 >> >> >> >>");

    // Input with no usable header falls back to "1.7". A header keeps only its leading digits and
    // dots, so "%PDF-1.4.9x" reports "1.4.9".
    const Case cases[] = {
        {"empty", "", report("1.7", none + "\"pageCount\":0")},
        {"not a PDF", "hello", report("1.7", none + "\"pageCount\":0")},
        {"header without a dot", "%PDF-1\n", report("1.7", none + "\"pageCount\":0")},
        {"digits and dots only", "%PDF-1.4.9x\n", report("1.4.9", none + "\"pageCount\":0")},
        {"catalog version", catalog_version.bytes, report("1.7", none + "\"pageCount\":0")},
        {"catalog version not UTF-8", odd_catalog_version.bytes, report("1.7\xEF\xBF\xBD", none + "\"pageCount\":0")},
        {"encrypt null", encrypt_null.bytes, report("1.7", unknown + "\"pageCount\":0")},
        {"V4 with a V2 filter", v4_rc4.bytes,
         report("1.7", "\"pdfaLevel\":null,\"encrypted\":true,\"encryption\":\"RC4\",\"requiresPassword\":false,"
                       "\"pageCount\":1")},
        {"V5", v5.bytes,
         report("1.7", "\"pdfaLevel\":null,\"encrypted\":true,\"encryption\":\"AES-256\",\"requiresPassword\":true,"
                       "\"pageCount\":0")},
    };
    for (const Case& c : cases) EXPECT_EQ(inspect_json(cos::to_bytes(c.bytes)), c.json) << c.name;

    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    // A null data pointer with a nonzero length must still return status 0, so the entry point
    // cannot read through that pointer.
    EXPECT_EQ(pdf_inspect_json(nullptr, 99, &out, &len), 0);
    pdf_buffer_free(out, len);
}

// Each case wraps an XMP fragment in a metadata stream and checks both detect_pdfa and the JSON
// field. The claim may be given as attributes or elements, in either quote style, and surrounding
// blanks are trimmed. Parts 1 to 3 default to conformance "b"; part 4 keeps only "e" or "f". Part
// "10" reads as "1b". An empty first part value yields no claim even when a later one is valid.
TEST(Inspect, PdfaClaimFromXmp) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"<rdf:Description pdfaid:part=\"2\" pdfaid:conformance=\"B\"/>", "2b"},
        {"<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>", "2b"},
        {"<pdfaid:part> 3 </pdfaid:part>", "3b"},
        {"pdfaid:part='1' pdfaid:conformance='A'", "1a"},
        {"pdfaid:part=\"2\" pdfaid:conformance=\"U\"", "2u"},
        {"pdfaid:part=\"4\"", "4"},
        {"pdfaid:part=\"4\" pdfaid:conformance=\"E\"", "4e"},
        {"pdfaid:part=\"4\" pdfaid:conformance=\"F\"", "4f"},
        {"pdfaid:part=\"4\" pdfaid:conformance=\"B\"", "4"},
        {"pdfaid:part=\"10\"", "1b"},
        {"pdfaid:part=\"x\"", std::nullopt},
        {"pdfaid:part=\"\" pdfaid:part=\"2\"", std::nullopt},
        {"no claim", std::nullopt},
    };
    for (const auto& [xmp, level] : cases) {
        RawPdf pdf;
        pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R >>");
        pdf.obj(2, "<< /Type /Pages /Kids [] >>");
        // /Length counts only the XMP bytes; the newline before endstream lies outside it.
        pdf.obj(3, "<< /Type /Metadata /Length " + std::to_string(xmp.size()) + " >>\nstream\n" + xmp + "\nendstream");
        pdf.table("<< /Size 4 /Root 1 0 R >>");
        const auto reader = parser::reader::PdfReader::parse_with_password(pdf.data(), {});
        ASSERT_TRUE(reader.has_value());
        EXPECT_EQ(pdf::inspect::detect_pdfa(*reader), level) << xmp;
        const std::string json = inspect_json(pdf.data());
        // Only the pdfaLevel fragment is searched for, so the other JSON fields of these minimal
        // files do not matter here.
        EXPECT_NE(json.find(level ? "\"pdfaLevel\":\"" + *level + "\"" : "\"pdfaLevel\":null"), std::string::npos);
    }
    // scan_value finds the key followed by = and a quote, then returns the quoted text with its
    // blanks trimmed. A key with no "=" after it gives no value.
    EXPECT_EQ(pdf::inspect::scan_value("a key=  'v al ' rest", "key"), "v al");
    EXPECT_EQ(pdf::inspect::scan_value("key but no mark", "key"), std::nullopt);
}

TEST(Measure, AgreesWithPdfinfo) {
    FV_REQUIRE_TOOL("pdfinfo");
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // The parent supplies a MediaBox and Rotate 90 for pages to inherit. Page 3 has its own box
    // but inherits the rotation. Page 4 has a CropBox reaching outside the inherited box. Page 5
    // has reversed corners and Rotate -90. Page 6 has a crop inside the inherited box. Page 7 has
    // Rotate 450 and fractional corners.
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 /MediaBox [0 0 500 700] /Rotate 90 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    pdf.obj(4, "<< /Type /Page /Parent 2 0 R /CropBox [-10 -10 100.5 100] /Rotate 0 >>");
    pdf.obj(5, "<< /Type /Page /Parent 2 0 R /MediaBox [612 792 0 0] /Rotate -90 >>");
    pdf.obj(6, "<< /Type /Page /Parent 2 0 R /CropBox [50 50 300 400] /Rotate 180 >>");
    pdf.obj(7, "<< /Type /Page /Parent 2 0 R /MediaBox [10 20 210.25 320] /Rotate 450 >>");
    pdf.table("<< /Size 8 /Root 1 0 R >>");
    const fvtest::TempDir dir;
    const auto file = dir.file("boxes.pdf");
    fvtest::write_file(file, pdf.data());
    // -box makes pdfinfo print each page's rotation and boxes as "Page N rot:" and "Page N
    // MediaBox:" lines, which pdfinfo_field picks out one by one.
    const auto info = fvtest::run("pdfinfo -box -f 1 -l 5 " + fvtest::quote(file.string()));
    ASSERT_EQ(info.exit_code, 0) << info.out;

    const auto reader = parser::reader::PdfReader::parse_with_password(pdf.data(), {});
    ASSERT_TRUE(reader.has_value());
    const auto pages = reader->pages();
    ASSERT_EQ(pages.size(), 5u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto g = pdf::geometry::measure(*reader, pages[i], i);
        const std::string page = "Page +" + std::to_string(i + 1) + " ";
        EXPECT_EQ(pdfinfo_field(info.out, page + "rot"), std::to_string(g.rotation)) << i;
        for (const auto& [name, box] : {std::pair{"MediaBox", g.media_box}, std::pair{"CropBox", g.crop_box}}) {
            // Each box line is read as four numbers in order. The tolerance allows for pdfinfo
            // printing rounded figures; for example, 210.25 and 100.5 must match within 0.006.
            std::istringstream numbers(pdfinfo_field(info.out, page + name));
            for (const double expected : box) {
                double shown = 0;
                numbers >> shown;
                EXPECT_NEAR(shown, expected, 0.006) << i << " " << name;
            }
        }
        // A rotation of 90 or 270 swaps the displayed sides. Page 3, with Rotate 90 inherited,
        // gives a width of 612 and a rotated_width of 792.
        const bool sideways = g.rotation % 180 != 0;
        EXPECT_EQ(g.rotated_width, sideways ? g.height : g.width);
        // Width is taken from the crop box, not the media box.
        EXPECT_EQ(g.width, g.crop_box[2] - g.crop_box[0]);
    }
}

TEST(Measure, FallbacksAndOddValues) {
    struct Case {
        const char* page;  // the page's own entries
        pdf::geometry::Rect media, crop;
        std::int32_t rotation;
    };
    // The default box stands in whenever no usable MediaBox is found; for the 32-level case below
    // its width is 595.276.
    const pdf::geometry::Rect a4 = pdf::geometry::default_media_box;
    const pdf::geometry::Rect letter{0, 0, 612, 792};
    // Arrays with five or three entries fall back to the default. An array with a name among four
    // numbers still reads as letter size. A crop box that misses the media box, or only touches
    // its edge, gives way to the media box. An indirect box is followed. Rotation 90.7 becomes 90,
    // 45 becomes 0, -450 becomes 270, and a name becomes 0.
    const Case cases[] = {
        {"", a4, a4, 0},
        {"/MediaBox [0 0 612 792 5]", a4, a4, 0},
        {"/MediaBox [0 0 612]", a4, a4, 0},
        {"/MediaBox [0 0 /x 612 792]", letter, letter, 0},
        {"/MediaBox [0 0 612 792] /CropBox [700 700 800 800]", letter, letter, 0},
        {"/MediaBox [0 0 612 792] /CropBox [612 0 700 792]", letter, letter, 0},
        {"/MediaBox 9 0 R /Rotate 90.7", letter, letter, 90},
        {"/MediaBox [0 0 612 792] /Rotate 45", letter, letter, 0},
        {"/MediaBox [0 0 612 792] /Rotate -450", letter, letter, 270},
        {"/MediaBox [0 0 612 792] /Rotate /x", letter, letter, 0},
    };
    for (const Case& c : cases) {
        RawPdf pdf;
        pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] >>");
        pdf.obj(3, std::string("<< /Type /Page /Parent 2 0 R ") + c.page + " >>");
        // Object 9 is written in every case so that "/MediaBox 9 0 R" has something to resolve to;
        // other cases simply never refer to it.
        pdf.obj(9, "[0 0 612 792]");
        pdf.table("<< /Size 10 /Root 1 0 R >>");
        const auto reader = parser::reader::PdfReader::parse_with_password(pdf.data(), {});
        ASSERT_TRUE(reader.has_value());
        const auto g = pdf::geometry::measure(*reader, reader->pages().at(0), 0);
        EXPECT_EQ(g.media_box, c.media) << c.page;
        EXPECT_EQ(g.crop_box, c.crop) << c.page;
        EXPECT_EQ(g.rotation, c.rotation) << c.page;
    }
}

// Counting the page itself, levels = 31 puts the box-holding root in the 32nd dictionary, where it
// is still read (width 100). With 32 levels the box sits in the 33rd dictionary and is not
// reached, so the default 595.276 applies.
TEST(Measure, InheritanceStopsAfter32Dictionaries) {
    for (const std::uint32_t levels : {31u, 32u}) {
        // `levels` page-tree nodes above the page; the top one has the box.
        RawPdf pdf;
        pdf.obj(1, "<< /Type /Catalog /Pages 100 0 R >>");
        // Node 100 is the root and holds the box. Each later node n names n - 1 as its parent and
        // n + 1 as its only kid, so the page object is 100 + levels. /Size 200 covers every number
        // used.
        for (std::uint32_t n = 100; n < 100 + levels; ++n) {
            const std::string parent = n == 100 ? "/MediaBox [0 0 100 100]" : "/Parent " + std::to_string(n - 1) + " 0 R";
            pdf.obj(n, "<< /Type /Pages " + parent + " /Kids [" + std::to_string(n + 1) + " 0 R] >>");
        }
        pdf.obj(100 + levels, "<< /Type /Page /Parent " + std::to_string(99 + levels) + " 0 R >>");
        pdf.table("<< /Size 200 /Root 1 0 R >>");
        const auto reader = parser::reader::PdfReader::parse_with_password(pdf.data(), {});
        ASSERT_TRUE(reader.has_value());
        const auto pages = reader->pages();
        ASSERT_EQ(pages.size(), 1u);
        const auto g = pdf::geometry::measure(*reader, pages[0], 0);
        EXPECT_EQ(g.width, levels == 31 ? 100 : 595.276) << levels;
    }
}
