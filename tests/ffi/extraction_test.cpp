// Text extraction and search through the C interface: statuses, messages,
// the JSON report, and documents made by the builder read back against
// pdftotext.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "folivant.h"
#include "support/raw_pdf.hpp"
#include "support/squeeze.hpp"
#include "support/test_fonts.hpp"
#include "support/tools.hpp"
#include "writer/flate.hpp"

using fvtest::RawPdf;

namespace {

std::string last() {
    const char* m = pdf_last_error_message();
    return m ? m : "<none>";
}

const std::uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

std::string take(std::uint8_t* out, std::size_t len) {
    std::string text(reinterpret_cast<const char*>(out), len);
    pdf_buffer_free(out, len);
    return text;
}

std::string extract(const std::string& file) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(pdf_extract_text(bytes_of(file), file.size(), &out, &len), 0) << last();
    return take(out, len);
}

std::string page_text(const std::string& file, std::size_t page) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(pdf_extract_page_text(bytes_of(file), file.size(), page, &out, &len), 0) << last();
    return take(out, len);
}

std::string find(const std::string& file, const char* needle, bool case_sensitive) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(pdf_find_text_json(bytes_of(file), file.size(), needle, case_sensitive ? 1 : 0, &out, &len), 0)
        << last();
    return take(out, len);
}

// Three pages: Hello / nothing / a line in an unknown font.
std::string three_pages() {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /Resources << /Font << /F1 8 0 R >> >> >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R >>");
    pdf.obj(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    pdf.obj(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R >>");
    const std::string hello = "BT /F1 12 Tf 100 700 Td (Hello) Tj 0 -14 Td (hello) Tj ET";
    pdf.obj(6, "<< /Length " + std::to_string(hello.size()) + " >>\nstream\n" + hello + "\nendstream");
    const std::string other = "BT /F1 12 Tf 100 700 Td (Caf\351) Tj ET";
    pdf.obj(7, "<< /Length " + std::to_string(other.size()) + " >>\nstream\n" + other + "\nendstream");
    pdf.obj(8, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 255 /Widths [" +
                   [] {
                       std::string w;
                       for (int i = 32; i <= 255; ++i) w += "500 ";
                       return w;
                   }() +
                   "] >>");
    pdf.table("<< /Size 9 /Root 1 0 R >>");
    return pdf.bytes;
}

}  // namespace

TEST(ExtractionExports, TextOfPages) {
    const std::string file = three_pages();
    EXPECT_EQ(extract(file), "Hello\nhello\n\nCaf\xC3\xA9");
    EXPECT_EQ(pdf_last_error_message(), nullptr);
    EXPECT_EQ(page_text(file, 0), "Hello\nhello");
    EXPECT_EQ(page_text(file, 1), "");

    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(pdf_extract_page_text(bytes_of(file), file.size(), 3, &out, &len), 11);
    EXPECT_EQ(last(), "extract_page_text: page 3 out of range");
    EXPECT_EQ(pdf_extract_page_text(nullptr, 0, 0, &out, &len), 6);
    EXPECT_EQ(last(), "extract_page_text failed: not a PDF (missing %PDF- header)");
    EXPECT_EQ(pdf_extract_text(nullptr, 5, &out, &len), 6);
    EXPECT_EQ(last(), "extract_text failed: not a PDF (missing %PDF- header)");
    EXPECT_EQ(pdf_extract_text(bytes_of(file), file.size(), nullptr, &len), 1);
    EXPECT_EQ(last(), "null out parameter");
    EXPECT_EQ(out, nullptr);

    RawPdf empty;
    empty.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    empty.obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    empty.table("<< /Size 3 /Root 1 0 R >>");
    EXPECT_EQ(extract(empty.bytes), "");
}

TEST(ExtractionExports, SearchJson) {
    const std::string file = three_pages();
    EXPECT_EQ(find(file, "ello", true),
              "[{\"page\":0,\"text\":\"ello\",\"x\":106,\"y\":697.6,\"width\":24,\"height\":12},"
              "{\"page\":0,\"text\":\"ello\",\"x\":106,\"y\":683.6,\"width\":24,\"height\":12}]");
    EXPECT_EQ(find(file, "HELLO", true), "[]");
    EXPECT_EQ(find(file, "HELLO", false),
              "[{\"page\":0,\"text\":\"Hello\",\"x\":100,\"y\":697.6,\"width\":30,\"height\":12},"
              "{\"page\":0,\"text\":\"hello\",\"x\":100,\"y\":683.6,\"width\":30,\"height\":12}]");
    // Without a ToUnicode map a simple font's bytes are Latin-1 characters.
    EXPECT_EQ(find(file, "CAF\xC3\x89", false),
              "[{\"page\":2,\"text\":\"Caf\xC3\xA9\",\"x\":100,\"y\":697.6,\"width\":24,\"height\":12}]");
    EXPECT_EQ(find(file, "", false), "[]");

    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(pdf_find_text_json(bytes_of(file), file.size(), nullptr, 0, &out, &len), 1);
    EXPECT_EQ(last(), "pdf_find_text_json: null string");
    EXPECT_EQ(pdf_find_text_json(bytes_of(file), file.size(), "\xFF", 0, &out, &len), 2);
    EXPECT_EQ(last(), "pdf_find_text_json: not valid UTF-8");
    EXPECT_EQ(pdf_find_text_json(nullptr, 0, "x", 0, &out, &len), 6);
    EXPECT_EQ(last(), "find_text failed: not a PDF (missing %PDF- header)");
    EXPECT_EQ(out, nullptr);
}

namespace {


const char* const kParagraphs[] = {
    "Über die Ränder der Seite hinaus: justified paragraphs with accents (café, naïve, Œuvre), "
    "quotes “like these” and dashes – of several kinds — set in a composite font.",
    "The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs. "
    "Sphinx of black quartz, judge my vow. ΟΔΟΣ Ελληνικά and Кириллица too.",
    "Numbers 1234567890, symbols % & @ # and a long word antidisestablishmentarianism "
    "that must not be hyphenated by the line breaker of the builder.",
};

struct Built {
    std::string bytes;
    std::filesystem::path path;
};

// A document of two pages made by the builder: a heading line and the
// paragraphs above in each alignment.
Built build_document(const fvtest::TempDir& dir) {
    Built built;
    PdfDocument* doc = pdf_document_new();
    std::int32_t font = -1;
    EXPECT_EQ(pdf_document_add_font_file(doc, fvtest::fonts::kDejaVuSans.c_str(), &font), 0) << last();
    for (int page = 0; page < 2; ++page) {
        EXPECT_EQ(pdf_document_add_page(doc), 0);
        EXPECT_EQ(pdf_page_show_text(doc, font, "Heading of the page", 1, 18, 72, 780), 0);
        double y = 740;
        for (int align = 0; align < 4; ++align) {
            EXPECT_EQ(pdf_page_paragraph(doc, font, align, kParagraphs[(align + page) % 3], 10, 72, y, 450), 0);
            y -= 150;
        }
    }
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(pdf_document_write(doc, &out, &len), 0) << last();
    built.bytes = take(out, len);
    pdf_document_free(doc);
    built.path = dir.file("built.pdf");
    fvtest::write_file(built.path, built.bytes);
    return built;
}

struct Word {
    std::string text;
    double x0, y0, x1, y1;  // page space, y upwards
};

// The words of pdftotext -bbox on one page of a 792-point-high page.
std::vector<Word> bbox_words(const std::filesystem::path& file, double page_height) {
    const auto result = fvtest::run("pdftotext -q -bbox -f 1 -l 1 " + fvtest::quote(file.string()) + " -");
    std::vector<Word> words;
    static const std::regex word(
        R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(result.out.begin(), result.out.end(), word); it != std::sregex_iterator();
         ++it) {
        const auto& m = *it;
        words.push_back({m[5].str(), std::stod(m[1].str()), page_height - std::stod(m[4].str()),
                         std::stod(m[3].str()), page_height - std::stod(m[2].str())});
    }
    return words;
}

double number_after(const std::string& json, const std::string& key) {
    const auto at = json.find("\"" + key + "\":");
    return at == std::string::npos ? NAN : std::stod(json.substr(at + key.size() + 3));
}

}  // namespace

TEST(ExtractionExports, BuiltDocumentsReadLikePdftotext) {
    FV_REQUIRE_TOOL("pdftotext");
    fvtest::TempDir dir;
    const Built built = build_document(dir);
    const auto reference = fvtest::run("pdftotext -q -raw " + fvtest::quote(built.path.string()) + " -");
    ASSERT_EQ(reference.exit_code, 0);
    const std::string text = extract(built.bytes);
    EXPECT_NE(text.find("antidisestablishmentarianism"), std::string::npos);
    EXPECT_NE(text.find("ΟΔΟΣ Ελληνικά"), std::string::npos);
    EXPECT_EQ(fvtest::squeezed(text), fvtest::squeezed(reference.out));
    EXPECT_EQ(extract(built.bytes), page_text(built.bytes, 0) + "\n" + page_text(built.bytes, 1));
}

TEST(ExtractionExports, SearchBoxesMatchPdftotextWords) {
    FV_REQUIRE_TOOL("pdftotext");
    fvtest::TempDir dir;
    const Built built = build_document(dir);
    const auto words = bbox_words(built.path, 841.89);
    ASSERT_GT(words.size(), 50u);
    std::size_t checked = 0;
    for (const Word& w : words) {
        if (w.text.size() < 6 || w.text.find('&') != std::string::npos) continue;
        const std::string json = find(built.bytes, w.text.c_str(), true);
        // The word's first occurrence on page 0 that lies on its line.
        std::size_t at = 0;
        bool matched = false;
        while ((at = json.find("{\"page\":0", at)) != std::string::npos) {
            const std::string hit = json.substr(at, json.find('}', at) - at);
            ++at;
            const double x = number_after(hit, "x"), y = number_after(hit, "y");
            const double width = number_after(hit, "width"), height = number_after(hit, "height");
            if (std::fabs(y + height / 2 - (w.y0 + w.y1) / 2) > 3) continue;
            if (std::fabs(x - w.x0) > 3) continue;
            matched = true;
            // Horizontal extents agree closely; vertical ones differ by the
            // font's ascent and descent, which boxes here take as 0.8 and
            // 0.2 of the size.
            EXPECT_NEAR(x, w.x0, 0.5) << w.text;
            EXPECT_NEAR(x + width, w.x1, 0.5) << w.text;
            EXPECT_NEAR(y, w.y0, 0.35 * (w.y1 - w.y0)) << w.text;
            EXPECT_NEAR(y + height, w.y1, 0.35 * (w.y1 - w.y0)) << w.text;
            break;
        }
        EXPECT_TRUE(matched) << w.text << " " << json;
        ++checked;
    }
    EXPECT_GT(checked, 20u);
}

namespace {

// One page showing the codes 7, 4, 11, 11, 14 in each of `fonts` composite
// fonts without a program, which share one ToUnicode map of `ranges` ranges
// over the whole two-byte code space: the i-th maps code c to the letter
// 'a' + i % 26 + c, the last to 'A' + c, so the codes read HELLO by the last
// mappings only; then a bfchar maps code 14 to "!". The map is compressed:
// 20,000 ranges take under 3 KB, and 400 KB decoded.
std::string overlapping_ranges_pdf(int ranges, int fonts) {
    std::string cmap = std::to_string(ranges) + " beginbfrange\n";
    static constexpr char digits[] = "0123456789ABCDEF";
    for (int i = 0; i + 1 < ranges; ++i) {
        const int letter = 0x61 + i % 26;
        cmap += std::string("<0000> <FFFF> <00") + digits[letter >> 4] + digits[letter & 0xF] + ">\n";
    }
    cmap += "<0000> <FFFF> <0041>\nendbfrange\n1 beginbfchar <000E> <0021> endbfchar\n";
    const folivant::cos::Bytes packed = folivant::writer::flate_encode(folivant::cos::as_bytes(cmap));
    std::string content = "BT 72 700 Td";
    std::string names;
    for (int i = 0; i < fonts; ++i) {
        // Each font's word in the same place on the page.
        content += " /F" + std::to_string(i) + " 24 Tf 1 0 0 1 72 700 Tm <00070004000B000B000E> Tj";
        names += " /F" + std::to_string(i) + " " + std::to_string(10 + i) + " 0 R";
    }
    content += " ET";
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font <<" + names +
                   " >> >> /Contents 4 0 R >>");
    pdf.obj(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    pdf.obj(5, "<< /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" +
                   std::string(packed.begin(), packed.end()) + "\nendstream");
    pdf.obj(6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) "
               "/Ordering (Identity) /Supplement 0 >> /DW 500 >>");
    for (int i = 0; i < fonts; ++i) {
        pdf.obj(static_cast<std::uint32_t>(10 + i),
                "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [6 0 R] "
                "/ToUnicode 5 0 R >>");
    }
    pdf.table("<< /Size " + std::to_string(10 + fonts) + " /Root 1 0 R >>");
    return pdf.bytes;
}

}  // namespace

// A short ToUnicode map of many overlapping ranges costs a step per range,
// not one per code it writes over, in every export that reads the page; the
// last mapping of each code wins, as poppler reads it. Fonts that share the
// map decode and read it once: 300 decodings would pass what the reader
// may decode for so small a file.
TEST(ExtractionExports, OverlappingCmapRangesReadAsTheLastMapping) {
    const std::string one = overlapping_ranges_pdf(20000, 1);
    EXPECT_LT(one.size(), 4000u);
    EXPECT_EQ(extract(one), "HELL!");
    EXPECT_EQ(find(one, "hell", false),
              "[{\"page\":0,\"text\":\"HELL\",\"x\":72,\"y\":695.2,\"width\":48,\"height\":24}]");
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    ASSERT_EQ(pdf_render_page_to_png(bytes_of(one), one.size(), 0, 72, &out, &len), 0) << last();
    pdf_buffer_free(out, len);

    const std::string shared = overlapping_ranges_pdf(20000, 300);
    // Each word goes back over the one before: a line of its own.
    std::string all = "HELL!";
    for (int i = 1; i < 300; ++i) all += "\nHELL!";
    EXPECT_EQ(extract(shared), all);
    const std::string hits = find(shared, "L!H", true);
    EXPECT_EQ(std::count(hits.begin(), hits.end(), '{'), 299);

    FV_REQUIRE_TOOL("pdftotext");
    fvtest::TempDir dir;
    const auto path = dir.file("ranges.pdf");
    const std::string fewer = overlapping_ranges_pdf(300, 1);  // poppler writes every code of every range
    fvtest::write_file(path, fewer);
    const auto reference = fvtest::run(fvtest::with_timeout("pdftotext -q " + fvtest::quote(path.string()) + " -"));
    ASSERT_EQ(reference.exit_code, 0) << reference.out;
    EXPECT_EQ(fvtest::squeezed(reference.out), "HELL!");
    EXPECT_EQ(extract(fewer), "HELL!");
}

// Text shown in a font the resources do not hold reads as Windows-1252 in
// extraction, and search finds what extraction reads (mutool shows it too,
// in a fallback font; poppler leaves it out).
TEST(ExtractionExports, TextInAMissingFontIsFoundAsExtracted) {
    const std::string content = "BT /F9 24 Tf 72 700 Td (Hello world \\200) Tj ET";
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
               "/Contents 4 0 R >>");
    pdf.obj(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    pdf.obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    pdf.table("<< /Size 6 /Root 1 0 R >>");
    const std::string file = pdf.bytes;
    EXPECT_EQ(extract(file), "Hello world \xE2\x82\xAC");
    // Each code takes the default width of a simple font, half the size.
    EXPECT_EQ(find(file, "world \xE2\x82\xAC", true),
              "[{\"page\":0,\"text\":\"world \xE2\x82\xAC\",\"x\":144,\"y\":695.2,\"width\":84,\"height\":24}]");

    FV_REQUIRE_TOOL("mutool");
    fvtest::TempDir dir;
    const auto path = dir.file("missing.pdf");
    fvtest::write_file(path, file);
    const auto reference = fvtest::run(
        fvtest::with_timeout("mutool draw -q -F txt -o - " + fvtest::quote(path.string()) + " 2>/dev/null"));
    ASSERT_EQ(reference.exit_code, 0) << reference.out;
    EXPECT_NE(reference.out.find("Hello world"), std::string::npos) << reference.out;
}
