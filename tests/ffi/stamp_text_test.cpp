// Text stamps through the C interface: the exact content they write, where
// pdftotext finds them on rotated and cropped pages, registered fonts
// embedded as subsets, and the arguments' clamping and errors.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "stamp_fixture.hpp"
#include "support/test_fonts.hpp"

namespace {

using namespace stamptest;

// US Letter, unrotated; the file holds objects 1 to 4, so stamps in these tests add objects from
// 5.
const std::string kLetter = one_page("/MediaBox [0 0 612 792]");

// Saved through save, so qpdf checks it when present, and returned as text so that content
// operators can be searched.
std::string saved_text(PdfEditable* doc, const fvtest::TempDir& dir, const std::string& name) {
    return fvtest::text(fvtest::read_file(save(doc, dir, name)));
}

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// Gives the first word with exactly that text; the pointer lives only as long as the vector.
const Word* find_word(const std::vector<Word>& words, const std::string& text) {
    for (const Word& w : words) {
        if (w.text == text) return &w;
    }
    return nullptr;
}

}  // namespace

TEST(StampText, HelveticaTemplates) {
    fvtest::TempDir dir;
    auto doc = open(kLetter);
    int32_t placed = -1;
    // Parentheses and the backslash must be escaped inside a literal string, and are written as \(
    // \) and \\.
    ASSERT_EQ(pdf_editable_place_text(doc.get(), 0, "a(b)c\\", 100, 700, 12, 0, 0, 0, 0, &placed), 0);
    EXPECT_EQ(placed, 1);
    // Colour clamped, right alignment by the Helvetica width, top anchor.
    ASSERT_EQ(pdf_editable_place_text_anchored(doc.get(), 0, "Hello", 1, 1, -1, 300, 500, 10, 2, -1, 0.5, 0, &placed),
              0);
    ASSERT_EQ(pdf_editable_masked_text(doc.get(), 0, "caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD", 0, 50, 50, 200, 20, 10,
                                       0, 0, 0, 1, 1, 0, &placed),
              0);
    int32_t lines = -1;
    ASSERT_EQ(pdf_editable_place_paragraph(doc.get(), 0, "aaa bbb ccc", 3, -1, 10, 400, 40, 10, 0, 0, 0, 0, 0,
                                           &lines, &placed),
              0);
    // "aaa bbb" measures 36.14 at size 10: three 556-wide letters twice, plus a 278 space. That
    // fits the 40 width, while adding " ccc" would not, so the text breaks into two lines.
    EXPECT_EQ(lines, 2);
    // Tw 3.860 is 40 − 36.14, given to the first line's one gap, and the last line resets Tw to 0;
    // baselines run from 400 − 7.18 = 392.82, then 12 lower.
    const std::string file = saved_text(doc.get(), dir, "helv.pdf");
    EXPECT_TRUE(contains(file,
                         "q\n1 0 0 1 0.00 0.00 cm\nBT\n/HelvD 12.00 Tf\n0.000 0.000 0.000 rg\n"
                         "1.00000 0.00000 -0.00000 1.00000 100.00 700.00 Tm\n(a\\(b\\)c\\\\) Tj\nET\nQ\n"));
    // Hello is 2278/1000 wide in Helvetica, 22.78 at size 10, so right alignment puts it at 300 −
    // 22.78 = 277.22. The top anchor drops the baseline by the 7.18 ascent, from 500 to 492.82.
    // Red 2 and green −1 clamp to 1 and 0.
    EXPECT_TRUE(contains(file, "1.000 0.000 0.500 rg\n1.00000 0.00000 -0.00000 1.00000 277.22 492.82 Tm\n(Hello) Tj"));
    // The masked box, then the text inset by 1.5 and centred vertically.
    EXPECT_TRUE(contains(file, " gs\n1.000 1.000 0.000 rg\n50.00 50.00 200.00 20.00 re\nf\nQ\n"));
    // The box's middle is 50 + 20/2 = 60, and the baseline sits half the 7.18 ascent below it, at
    // 56.41; é and € become octal 351 and 200, and the CJK character, having no single-byte code,
    // becomes ?.
    EXPECT_TRUE(contains(file, "51.50 56.41 Tm\n(caf\\351 \\200 ?) Tj"));
    // Two words a line in a 40-point box; the first line stretched.
    EXPECT_TRUE(contains(file, "BT\n/HelvD 10.00 Tf\n0.000 0.000 0.000 rg\n3.860 Tw\n"
                               "1.00000 0.00000 -0.00000 1.00000 10.00 392.82 Tm\n(aaa bbb) Tj\n0.000 Tw\n"
                               "1.00000 0.00000 -0.00000 1.00000 10.00 380.82 Tm\n(ccc) Tj\nET\nQ\n"));
    EXPECT_TRUE(contains(file, "/HelvD "));
}

TEST(StampText, FillRectAndEnclosing) {
    fvtest::TempDir dir;
    auto doc = open(kLetter);
    // In mode 1 the rectangles below carry no cm prefix, so their numbers are the page's own
    // coordinates.
    ASSERT_EQ(pdf_editable_set_stamp_space(doc.get(), 1), 0);
    int32_t placed = -1;
    ASSERT_EQ(pdf_editable_fill_rect(doc.get(), 0, 10, 20, 30, 40, 0, 0, 1, 0.5, &placed), 0);
    ASSERT_EQ(pdf_editable_fill_rect(doc.get(), 0, 0, 0, 5, 5, 0, 0, 0, 1.7, &placed), 0);
    const std::string file = saved_text(doc.get(), dir, "rect.pdf");
    // Objects 1 to 4 came from the file: the state is 5, the enclosing
    // streams 6 and 7, the rectangle 8.
    EXPECT_TRUE(contains(file, "<< /Type /ExtGState /ca 0.5 /CA 0.5 >>")) << file;
    EXPECT_TRUE(contains(file, "q\n/GSd5 gs\n0.000 0.000 1.000 rg\n10.00 20.00 30.00 40.00 re\nf\nQ\n"));
    // The second rectangle's stream is 10, appended after the first, while the original stream 4
    // stays between its enclosing pair.
    EXPECT_TRUE(contains(file, "/Contents [6 0 R 4 0 R 7 0 R 8 0 R 10 0 R]")) << file;
    EXPECT_TRUE(contains(file, "/ca 1 /CA 1") || contains(file, "/ca 1.0 /CA 1.0")) << "opacity clamped";
    // Set to 2: upright space again.
    ASSERT_EQ(pdf_editable_set_stamp_space(doc.get(), 2), 0);
    ASSERT_EQ(pdf_editable_fill_rect(doc.get(), 0, 0, 0, 5, 5, 0, 0, 0, 1, &placed), 0);
    // The saved file holds all three rectangles; only the newest, added under mode 2, starts with
    // the identity cm prefix.
    EXPECT_TRUE(contains(saved_text(doc.get(), dir, "rect2.pdf"), "q\n1 0 0 1 0.00 0.00 cm\n/GSd"));
}

// The same upright stamp lands at the same displayed place whatever the
// page's rotation and crop box.
// A page whose /Contents is a reference to an array of streams: stamps go
// after the array's streams, and the original text stays.
TEST(StampText, ContentArrayBehindAReference) {
    FV_REQUIRE_TOOL("pdftotext");
    FV_REQUIRE_TOOL("mutool");
    fvtest::RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
               "/Resources << /Font << /F1 7 0 R >> >> >>");
    // Object 4 is the array that the page's /Contents refers to, and its two streams hold the
    // original text.
    pdf.obj(4, "[5 0 R 6 0 R]");
    const std::string first = "BT /F1 12 Tf 20 150 Td (Before) Tj ET";
    const std::string second = "BT /F1 12 Tf 20 120 Td (After) Tj ET";
    pdf.obj(5, "<< /Length " + std::to_string(first.size()) + " >>\nstream\n" + first + "\nendstream");
    pdf.obj(6, "<< /Length " + std::to_string(second.size()) + " >>\nstream\n" + second + "\nendstream");
    pdf.obj(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    pdf.table("<< /Root 1 0 R /Size 8 >>");
    fvtest::TempDir dir;
    auto doc = open(pdf.bytes);
    int32_t placed = -1;
    ASSERT_EQ(pdf_editable_place_text(doc.get(), 0, "Stamp", 20, 60, 12, 0, 0, 0, 0, &placed), 0) << last();
    ASSERT_EQ(pdf_editable_fill_rect(doc.get(), 0, 200, 20, 10, 10, 0, 0, 1, 1, &placed), 0) << last();
    const auto path = save(doc.get(), dir, "array.pdf");  // qpdf finds nothing to warn about
    // pdftotext only shows that all three strings survive; the order is checked with mutool.
    const auto text = fvtest::run("pdftotext " + fvtest::quote(path.string()) + " -").out;
    EXPECT_TRUE(contains(text, "Before") && contains(text, "After") && contains(text, "Stamp")) << text;
    // 2>&1 folds mutool's warnings into the output, so any warning beyond the known build note
    // breaks the equality. The text order Before, After, Stamp shows the stamp drawn after both
    // original streams, and \f ends the page.
    auto mutool = fvtest::run("mutool draw -F txt -o - " + fvtest::quote(path.string()) + " 2>&1");
    EXPECT_EQ(mutool.exit_code, 0);
    const std::string build_note = "warning: ICC support is not available\n";  // how Debian builds it
    if (mutool.out.starts_with(build_note)) mutool.out.erase(0, build_note.size());
    EXPECT_EQ(mutool.out, "Before\n\nAfter\n\nStamp\n\n\f\n");
}

TEST(StampText, UprightSpaceOnRotatedAndCroppedPages) {
    FV_REQUIRE_TOOL("pdftotext");
    struct Case {
        std::string entries;
        double width, height;  // displayed
    };
    // Displayed sizes swap width and height for quarter turns, and follow the crop box's 300 × 500
    // when one is set.
    const Case cases[] = {
        {"/MediaBox [0 0 400 600]", 400, 600},
        {"/MediaBox [0 0 400 600] /Rotate 90", 600, 400},
        {"/MediaBox [0 0 400 600] /Rotate 180", 400, 600},
        {"/MediaBox [0 0 400 600] /Rotate -90", 600, 400},
        {"/MediaBox [0 0 400 600] /CropBox [50 70 350 570]", 300, 500},
        {"/MediaBox [0 0 400 600] /CropBox [50 70 350 570] /Rotate 270", 500, 300},
    };
    fvtest::TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        auto doc = open(one_page(c.entries));
        int32_t placed = 0;
        // Both stamps use upright coordinates, with the origin at the displayed page's bottom
        // left, while pdftotext measures from the top, hence c.height − 100 below.
        ASSERT_EQ(pdf_editable_place_text(doc.get(), 0, "Stamped", 40, 100, 20, 0, 0, 0, 0, &placed), 0);
        // Alignment 1 right-aligns the word 10 from the right edge, with its baseline 50 below the
        // top.
        ASSERT_EQ(pdf_editable_place_text_aligned(doc.get(), 0, "Right", 1, c.width - 10, c.height - 50, 12, 0, 0,
                                                  0, 0, &placed),
                  0);
        const auto found = words(save(doc.get(), dir, "page" + std::to_string(n++) + ".pdf"));
        const Word* left = find_word(found, "Stamped");
        ASSERT_NE(left, nullptr);
        EXPECT_NEAR(left->x_min, 40, 1.5);
        // The baseline (100 above the bottom) lies inside the word's box.
        EXPECT_LT(left->y_min, c.height - 100);
        EXPECT_GT(left->y_max, c.height - 100);
        const Word* right = find_word(found, "Right");
        ASSERT_NE(right, nullptr);
        EXPECT_NEAR(right->x_max, c.width - 10, 1.5);
        // The word box's lower edge lies below the baseline by Helvetica's descent, 0.207 × 12 ≈
        // 2.5, and the baseline is 50 from the top, so y_max is about 52.5.
        EXPECT_NEAR(right->y_max - 0.207 * 12 * 0, 50 + 2.5, 2.6);
    }
}

TEST(StampText, RegisteredFontIsEmbeddedAsSubsetAndExtracts) {
    FV_REQUIRE_TOOL("pdffonts");
    FV_REQUIRE_TOOL("pdftotext");
    auto font = fvtest::fonts::font_file(fvtest::fonts::kDejaVuSans);
    if (!font) GTEST_SKIP() << "DejaVu Sans missing";
    fvtest::TempDir dir;
    auto doc = open(one_page("/MediaBox [0 0 400 600] /Rotate 90"));
    int32_t id = -1;
    // The first registered font gets id 0, which the stamp calls below pass as their font
    // argument.
    ASSERT_EQ(pdf_editable_add_font(doc.get(), font->data(), font->size(), &id), 0) << last();
    EXPECT_EQ(id, 0);
    int32_t placed = -1;
    // Eleven characters (Grüße, a space and Ωμέγα) each become one four-hex-digit code in the
    // Identity-H string that the last regex expects; the colour 0, 0.3, 0 shows there as its rg.
    ASSERT_EQ(pdf_editable_place_text_font(doc.get(), 0, "Gr\xC3\xBC\xC3\x9F" "e \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1",
                                           0, -1, 30, 300, 16, 0, 0.3, 0, 0, &placed),
              0);
    EXPECT_EQ(placed, 1);
    int32_t lines = 0;
    double height = 0;
    ASSERT_EQ(pdf_editable_place_paragraph_anchored(doc.get(), 0, "fl\xC3\xBC" "chtig justified words here", 3, 0, 0,
                                                    30, 200, 120, 12, 0, 0, 0, 0, 0, 0, &height, &lines, &placed),
              0);
    EXPECT_EQ(lines, 2);
    EXPECT_GT(height, 12);
    ASSERT_EQ(pdf_editable_masked_text_valign(doc.get(), 0, "Box", 2, 0, 0, 30, 20, 100, 30, 12, 1, 1, 1, 0, 0, 0.5,
                                              &placed),
              0);
    const auto path = save(doc.get(), dir, "font.pdf");
    const auto fonts = fvtest::run("pdffonts " + fvtest::quote(path.string()));
    // Six capital letters and + form the subset tag; the three yes columns are pdffonts' embedded,
    // subset and Unicode-map flags.
    EXPECT_TRUE(std::regex_search(fonts.out, std::regex(R"([A-Z]{6}\+DejaVuSans\s+CID TrueType\s+Identity-H\s+yes\s+yes\s+yes)")))
        << fonts.out;
    const auto found = words(path);
    const Word* greek = find_word(found, "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1");
    ASSERT_NE(greek, nullptr);
    ASSERT_NE(find_word(found, "Gr\xC3\xBC\xC3\x9F" "e"), nullptr);
    EXPECT_NEAR(find_word(found, "Gr\xC3\xBC\xC3\x9F" "e")->x_min, 30, 1.5);
    EXPECT_NE(find_word(found, "fl\xC3\xBC" "chtig"), nullptr);
    EXPECT_NE(find_word(found, "Box"), nullptr);
    // Negative numbers between TJ strings move the next word right by that many thousandths of the
    // font size, which is how the stretch shows.
    const std::string file = fvtest::text(fvtest::read_file(path));
    // The justified line is written word by word with the stretch as a
    // TJ adjustment.
    EXPECT_TRUE(std::regex_search(file, std::regex(R"(Tm\n\[<[0-9A-F]+>( -[0-9]+\.[0-9] <[0-9A-F]+>)+\] TJ\n)")));
    // On the rotated 400-wide page the prefix 0 1 -1 0 400 0 maps upright (x, y) to raw (400 − y,
    // x).
    EXPECT_TRUE(std::regex_search(file, std::regex("stream\nq\n0 1 -1 0 400\\.00 0\\.00 cm\nBT\n/StF0 16\\.00 Tf\n"
                                                   "0\\.000 0\\.300 0\\.000 rg\n1\\.00000 0\\.00000 -0\\.00000 "
                                                   "1\\.00000 30\\.00 300\\.00 Tm\n<([0-9A-F]{4}){11}> Tj\nET\nQ\n")));
}

TEST(StampText, CodesClampedAndNothingPlaced) {
    fvtest::TempDir dir;
    auto doc = open(kLetter);
    int32_t placed = -1;
    int32_t lines = -1;
    // A negative page is page 0.
    EXPECT_EQ(pdf_editable_place_text(doc.get(), -3, "x", 1, 1, 10, 0, 0, 0, 0, &placed), 0);
    EXPECT_EQ(placed, 1);
    EXPECT_EQ(pdf_editable_place_text_font(doc.get(), 0, "x", 0, -1, 1, 1, 10, 0, 0, 0, 0, &placed), 0);
    EXPECT_EQ(placed, 0) << "no font registered";
    // The masked variant also returns 0, with nothing placed, for the unregistered id.
    EXPECT_EQ(pdf_editable_masked_text_font(doc.get(), 0, "x", 0, 3, 1, 1, 10, 10, 10, 0, 0, 0, 1, 1, 1, &placed), 0);
    EXPECT_EQ(placed, 0);
    // A zero width yields no lines and no stamp, yet still returns 0.
    EXPECT_EQ(pdf_editable_place_paragraph(doc.get(), 0, "x", 0, -1, 1, 1, 0, 10, 0, 0, 0, 0, 0, &lines, &placed), 0);
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(placed, 0);
    // A NaN height likewise places nothing.
    EXPECT_EQ(pdf_editable_place_paragraph(doc.get(), 0, "x", 0, -1, 1, 1, 10, NAN, 0, 0, 0, 0, 0, &lines, &placed), 0);
    EXPECT_EQ(placed, 0);
    // Fit to height: lines at -7.18, -19.18, -31.18; the third ends below 30.
    double height = 0;
    EXPECT_EQ(pdf_editable_place_paragraph_anchored(doc.get(), 0, "a\nb\nc", 0, 1, -1, 0, 500, 100, 10, 0, 0, 0, 30,
                                                    0, 0, &height, &lines, &placed),
              0);
    // The two lines span the 7.18 ascent + 12 leading + 2.07 descent = 21.25. A third line would
    // end 31.18 + 2.07 = 33.25 below the top, past the 30 limit, so it is dropped.
    EXPECT_EQ(lines, 2);
    EXPECT_NEAR(height, 21.25, 1e-9);
    // Anchor 7 is the baseline, align 9 left; padding 0 starts at the edge;
    // valign 0 sits at the top.
    EXPECT_EQ(pdf_editable_place_text_anchored(doc.get(), 0, "q", 9, 7, -1, 5, 6, 10, 0, 0, 0, 0, &placed), 0);
    EXPECT_EQ(pdf_editable_masked_text_pad(doc.get(), 0, "p", 0, 0, -1, 20, 30, 100, 40, 10, 0, 0, 0, 1, 1, 1, 0,
                                           &placed),
              0);
    const std::string file = saved_text(doc.get(), dir, "codes.pdf");
    // The baseline anchor and left alignment leave (5, 6) unshifted.
    EXPECT_TRUE(contains(file, "5.00 6.00 Tm\n(q) Tj"));
    // Top valign with no padding: the box top 30 + 40 = 70, less the 7.18 ascent, gives 62.82, and
    // x stays at 20.
    EXPECT_TRUE(contains(file, "20.00 62.82 Tm\n(p) Tj"));
    // The two kept lines sit at 500 − 7.18 and 500 − 19.18.
    EXPECT_TRUE(contains(file, "0.00 492.82 Tm\n(a) Tj") && contains(file, "0.00 480.82 Tm\n(b) Tj") &&
                !contains(file, "(c) Tj"));
}

TEST(StampText, ErrorsAndNullHandles) {
    int32_t placed = -1;
    // A null handle gives code 1 and a message naming the function.
    EXPECT_EQ(pdf_editable_place_text(nullptr, 0, "x", 0, 0, 1, 0, 0, 0, 0, &placed), 1);
    EXPECT_EQ(last(), "pdf_editable_place_text: null handle");
    EXPECT_EQ(pdf_editable_masked_text_pad(nullptr, 0, "x", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, &placed), 1);
    EXPECT_EQ(last(), "pdf_editable_masked_text_pad: null handle");
    auto doc = open(kLetter);
    // A null text also gives 1, with a message naming the call and the argument.
    EXPECT_EQ(pdf_editable_place_paragraph(doc.get(), 0, nullptr, 0, -1, 0, 0, 1, 1, 0, 0, 0, 0, 0, nullptr, nullptr),
              1);
    EXPECT_EQ(last(), "place_paragraph:text: null string");
    // A lone 0xFF byte is not valid UTF-8 and gives code 2.
    EXPECT_EQ(pdf_editable_watermark_text(doc.get(), "\xFF", 0, 10, 0, 0, 0, 1, 0), 2);
    EXPECT_EQ(last(), "watermark_text:text: not valid UTF-8");
    int32_t id = 5;
    const uint8_t junk[] = {1, 2, 3};
    EXPECT_EQ(pdf_editable_add_font(doc.get(), junk, sizeof junk, &id), 7);
    EXPECT_EQ(last().rfind("font load failed: ", 0), 0u) << last();
    EXPECT_EQ(pdf_editable_add_font_file(doc.get(), "/nonexistent/font.ttf", &id), 7);
    EXPECT_EQ(last().rfind("font load failed for '/nonexistent/font.ttf': ", 0), 0u) << last();
    // The id keeps its earlier 5, since the failed loads do not write it.
    EXPECT_EQ(id, 5);
}

// The upright prefix from the page's boxes and rotation, inherited or not.
TEST(StampText, PageGeometry) {
    struct Case {
        std::string page, parent, prefix;
    };
    // The reversed box [612 792 0 0] reads as 0 0 612 792, a non-number inside a box is skipped,
    // and a three-number box is ignored. For rotation, 450 acts as 90, 90.9 counts as 90, and 45,
    // not a quarter turn, gives no rotation.
    const Case cases[] = {
        {"", "", "1 0 0 1 0.00 0.00 cm\n"},
        {"/MediaBox [612 792 0 0] /Rotate 90", "", "0 1 -1 0 612.00 0.00 cm\n"},
        {"/MediaBox [0 0 /Foo 612 792] /Rotate 180", "", "-1 0 0 -1 612.00 792.00 cm\n"},
        {"/MediaBox [0 0 612]", "", "1 0 0 1 0.00 0.00 cm\n"},
        {"/CropBox [10 20 300 400] /Rotate -90", "/MediaBox [0 0 100 100]", "0 -1 1 0 10.00 400.00 cm\n"},
        {"/Rotate 450", "/MediaBox [0 0 200 300]", "0 1 -1 0 200.00 0.00 cm\n"},
        {"/Rotate 90.9", "/MediaBox [5 5 200 300]", "0 1 -1 0 200.00 5.00 cm\n"},
        {"/Rotate 45", "/MediaBox [5 6 200 300]", "1 0 0 1 5.00 6.00 cm\n"},
        {"", "/MediaBox [0 0 200 300] /Rotate 270", "0 -1 1 0 0.00 300.00 cm\n"},
    };
    fvtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page + " | " + c.parent);
        fvtest::RawPdf pdf;
        pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        // For /Rotate 90 on [0 0 200 300], the prefix 0 1 -1 0 200 0 maps upright (x, y) to raw
        // (200 − y, x), so the upright origin sits at the raw lower-right corner. A page's own
        // CropBox wins over an inherited MediaBox, and Rotate is inherited from the parent.
        pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + c.parent + " >>");
        pdf.obj(3, "<< /Type /Page /Parent 2 0 R " + c.page + " >>");
        pdf.table("<< /Root 1 0 R /Size 4 >>");
        auto doc = open(pdf.bytes);
        int32_t placed = 0;
        ASSERT_EQ(pdf_editable_fill_rect(doc.get(), 0, 1, 2, 3, 4, 0, 0, 0, 1, &placed), 0);
        ASSERT_EQ(pdf_editable_fill_rect(doc.get(), 0, 1, 2, 3, 4, 0, 0, 0, 1, &placed), 0);
        const std::string file = saved_text(doc.get(), dir, "geom.pdf");
        // With only objects 1 to 3 in the file, stamp objects start at 4.
        EXPECT_TRUE(contains(file, "stream\nq\n" + c.prefix + "/GSd4 gs\n")) << file;
        // A page without content is never enclosed: two stamps, two streams.
        EXPECT_TRUE(contains(file, "/Contents [5 0 R 7 0 R]")) << file;
    }
}

// Values that have no number form in content are written as 0, so the
// page stays readable.
TEST(StampText, NonFiniteValuesKeepContentValid) {
    FV_REQUIRE_TOOL("pdftotext");
    fvtest::TempDir dir;
    auto doc = open(kLetter);
    int32_t placed = 0;
    const double inf = INFINITY;
    ASSERT_EQ(pdf_editable_place_text(doc.get(), 0, "x", NAN, 1e300, inf, NAN, 0, 0, NAN, &placed), 0);
    ASSERT_EQ(pdf_editable_fill_rect(doc.get(), 0, -inf, 0, inf, NAN, NAN, 0, 0, NAN, &placed), 0);
    ASSERT_EQ(pdf_editable_watermark_text(doc.get(), "W", 1, NAN, inf, -inf, 0, NAN, inf), 0);
    ASSERT_EQ(pdf_editable_place_text(doc.get(), 0, "after", 100, 100, 12, 0, 0, 0, 0, &placed), 0);
    const auto path = save(doc.get(), dir, "nonfinite.pdf");
    const std::string file = fvtest::text(fvtest::read_file(path));
    EXPECT_FALSE(contains(file, "nan ") || contains(file, "inf ")) << file;
    // The stamp added after the non-finite ones still extracts, and 2>&1 lets any parser complaint
    // on stderr reach the Error check.
    const auto run = fvtest::run("pdftotext " + fvtest::quote(path.string()) + " - 2>&1");
    EXPECT_TRUE(contains(run.out, "after")) << run.out;
    EXPECT_FALSE(contains(run.out, "Error")) << run.out;
}
