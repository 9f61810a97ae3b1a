// Whole documents compared with mutool draw and pdftoppm
// (reference_compare.hpp): one made by our builder (an embedded TrueType
// font, a PNG with alpha, a JPEG) and real files of the corpus.

#include <gtest/gtest.h>

#include <string>

#include "folivant.h"
#include "reference_compare.hpp"
#include "render_fixture.hpp"
#include "support/png_fixture.hpp"
#include "support/test_fonts.hpp"

namespace {

using namespace fvtest;

// Renders page `page` of the file at 72 dpi over white into `out`.
void render_file(const std::filesystem::path& pdf, const std::filesystem::path& out, std::size_t page) {
    const auto reader = open_pdf(read_file(pdf));
    fr::RenderOptions options;
    options.background = std::array<std::uint8_t, 4>{255, 255, 255, 255};
    const auto png = fr::render_page_to_png(reader, reader.pages().at(page), options);
    ASSERT_TRUE(png.has_value());
    write_file(out, *png);
}

TEST(DocumentReference, BuilderDocument) {
    FV_REQUIRE_TOOL("mutool");
    FV_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    // A JPEG written by PIL, and a PNG whose alpha fades from left to right.
    const auto jpeg = dir.file("photo.jpg");
    ASSERT_EQ(run_python("from PIL import Image\nimport sys\n"
                         "im = Image.new('RGB', (60, 40))\n"
                         "im.putdata([(x * 4, y * 6, 128) for y in range(40) for x in range(60)])\n"
                         "im.save(sys.argv[1], quality=95)\n",
                         {jpeg.string()})
                  .exit_code,
              0);
    PngSpec spec;
    spec.width = 32;
    spec.height = 16;
    spec.color_type = 6;
    for (std::uint32_t y = 0; y < spec.height; ++y) {
        for (std::uint32_t x = 0; x < spec.width; ++x) {
            for (const int v : {200, 40, 40, static_cast<int>(x * 8)}) spec.rows.push_back(static_cast<std::uint8_t>(v));
        }
    }
    const auto png = make_png(spec);

    PdfDocument* doc = pdf_document_new();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(pdf_document_add_page_sized(doc, 300, 300), 0);
    std::int32_t font = -1, photo = -1, faded = -1;
    ASSERT_EQ(pdf_document_add_font_file(doc, fonts::kDejaVuSans.c_str(), &font), 0);
    ASSERT_EQ(pdf_document_add_image_file(doc, jpeg.string().c_str(), &photo), 0);
    ASSERT_EQ(pdf_document_add_image_png(doc, png.data(), png.size(), &faded), 0);
    ASSERT_EQ(pdf_page_show_text(doc, font, "Rendering, text: \xC3\xA9t\xC3\xA9 \xE2\x80\x94 42", 0, 22, 15, 250), 0);
    ASSERT_EQ(pdf_page_show_text(doc, font, "The quick brown fox jumps", 0, 14, 15, 220), 0);
    ASSERT_EQ(pdf_page_draw_image(doc, photo, 20, 40, 120, 80), 0);
    ASSERT_EQ(pdf_page_draw_image(doc, faded, 150, 40, 128, 64), 0);
    const auto pdf = dir.file("builder.pdf");
    ASSERT_EQ(pdf_document_save(doc, pdf.string().c_str()), 0);
    pdf_document_free(doc);

    // The text, the photo and the faded image are there at all.
    const auto reader = open_pdf(read_file(pdf));
    const auto page = fr::render_page(reader, reader.pages().at(0), {});
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(at(*page, 80, 80)[3], 255);
    EXPECT_LT(at(*page, 152, 70)[3], 40);
    EXPECT_GT(at(*page, 270, 70)[3], 200);
    std::size_t text = 0;
    for (std::uint32_t x = 15; x < 250; ++x) text += at(*page, x, 255)[3] > 128;
    EXPECT_GT(text, 20u);

    const auto ours = dir.file("builder-ours.png");
    render_file(pdf, ours, 0);
    expect_close_to_references(dir, "builder", pdf, ours, 0);
}

// Widths of codes 32..126 from a font's metrics file ("C code ; WX width").
std::string afm_widths(const std::string& afm) {
    std::vector<int> widths(95, 0);
    std::size_t at = 0;
    while ((at = afm.find("\nC ", at)) != std::string::npos) {
        at += 3;
        const int code = std::atoi(afm.c_str() + at);
        const auto wx = afm.find("WX ", at);
        if (code >= 32 && code <= 126 && wx != std::string::npos) widths[code - 32] = std::atoi(afm.c_str() + wx + 3);
    }
    std::string out = "[";
    for (const int w : widths) out += std::to_string(w) + " ";
    return out + "]";
}

TEST(DocumentReference, EmbeddedType1Font) {
    const std::string base = "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular";
    if (!std::filesystem::exists(base + ".t1")) GTEST_SKIP() << "no Type 1 font";
    FV_REQUIRE_TOOL("mutool");
    FV_REQUIRE_TOOL("pdftoppm");
    const auto program = read_file(base + ".t1");
    const auto afm = read_file(base + ".afm");
    // The program's own encoding for most codes; A is drawn as Eacute by
    // its glyph name.
    const std::string content = "BT /R 28 Tf 10 150 Td (Type 1: AVA fig. 42) Tj 0 -40 Td 3 Tr (hidden) Tj 0 Tr "
                                "(Quick brown fox) Tj ET";
    PageSpec page = spec(content, "[0 0 300 200]", "", "<< /Font << /R 5 0 R >> >>",
                         {"<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Regular /FirstChar 32 /LastChar 126 "
                          "/Widths " + afm_widths(std::string(afm.begin(), afm.end())) +
                              " /Encoding << /Differences [65 /Eacute] >> /FontDescriptor 6 0 R >>",
                          "<< /Type /FontDescriptor /FontName /NimbusRoman-Regular /Flags 34 /FontBBox [-168 -281 1000 924] "
                          "/ItalicAngle 0 /Ascent 683 /Descent -217 /CapHeight 662 /StemV 84 /FontFile 7 0 R >>",
                          "<< /Length " + std::to_string(program.size()) + " >>\nstream\n" +
                              std::string(program.begin(), program.end()) + "\nendstream"});
    TempDir dir;
    const auto pdf = dir.file("type1.pdf");
    write_file(pdf, page_pdf(page));
    const auto ours = dir.file("type1-ours.png");
    render_file(pdf, ours, 0);
    // Tighter than the default: the fallback font would differ on several
    // per cent of the pixels.
    expect_close_to_references(dir, "type1", pdf, ours, 0, 0.005);
}

// Text in standard fonts stored without /Widths, drawn invisible, moves a
// square after it as far as the standard fonts' metrics say, through the
// font's encoding, as both renderers move it.
TEST(DocumentReference, StandardFontAdvances) {
    FV_REQUIRE_TOOL("mutool");
    FV_REQUIRE_TOOL("pdftoppm");
    const struct {
        const char* font;
        const char* shown;
    } lines[] = {
        {"/BaseFont /Helvetica", "(Quick zephyrs blow)"},
        {"/BaseFont /Times-BoldItalic", "(Vexing daft Jim)"},
        {"/BaseFont /Courier-Bold", "(Mono spaced)"},
        {"/BaseFont /Symbol", "(abgd WXYZ)"},
        {"/BaseFont /ZapfDingbats", "(!#%')"},
        {"/BaseFont /Arial,Bold /Encoding /WinAnsiEncoding", "(Caf\\351 \\223W\\224)"},
        {"/BaseFont /Times-Roman /Encoding << /Differences [97 /W /M] >>", "(aabab)"},
    };
    std::string content = "BT 3 Tr ";
    std::string fonts;
    for (std::size_t i = 0; i < std::size(lines); ++i) {
        const std::string name = "/S" + std::to_string(i);
        content += "1 0 0 1 10 " + std::to_string(180 - 24 * i) + " Tm " + name + " 18 Tf " + lines[i].shown +
                   " Tj /Q 10 Tf 0 Tr (A) Tj 3 Tr ";
        fonts += name + " << /Type /Font /Subtype /Type1 " + lines[i].font + " >> ";
    }
    content += "ET";
    const std::vector<std::string> square = {
        "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
        "/CharProcs << /sq 6 0 R >> /Encoding << /Differences [65 /sq] >> /FirstChar 65 /Widths [1000] >>",
        "<< /Length 43 >>\nstream\n1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f\nendstream"};
    TempDir dir;
    const auto pdf = dir.file("standard.pdf");
    write_file(pdf, page_pdf(spec(content, "[0 0 300 200]", "", "<< /Font << /Q 5 0 R " + fonts + ">> >>", square)));
    const auto ours = dir.file("standard-ours.png");
    render_file(pdf, ours, 0);
    // Only the squares are drawn: their edges may round a pixel apart (as
    // poppler's do from MuPDF's on three lines); squares placed by the
    // fallback font's advances differ on more than one per cent.
    expect_close_to_references(dir, "standard", pdf, ours, 0, 0.002);
}

TEST(DocumentReference, CorpusFiles) {
    const auto corpus = corpus_dir();
    if (!corpus) GTEST_SKIP() << "no corpus";
    FV_REQUIRE_TOOL("mutool");
    FV_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    // Embedded TrueType text with a WinAnsi encoding; Type 1 text without a
    // program, drawn in the fallback font (so a little further off).
    for (const char* name : {"form-filled-by-acrobat.pdf", "11-pages.pdf"}) {
        SCOPED_TRACE(name);
        const auto pdf = *corpus / "qpdf" / name;
        if (!std::filesystem::exists(pdf)) continue;
        const auto ours = dir.file(std::string(name) + "-ours.png");
        render_file(pdf, ours, 0);
        expect_close_to_references(dir, name, pdf, ours, 0);
    }
}

}  // namespace
