// The limits rendering shares with text extraction and search, so that the
// three agree on a page or fail it alike: the operands a page holds at
// once, the graphics states it keeps, how deep forms nest, and the widths
// of composite fonts.

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <vector>

#include "folivant.h"
#include "pdf/find/saved_states.hpp"
#include "render/content.hpp"
#include "render_fixture.hpp"
#include "support/tools.hpp"

namespace {

using namespace fvtest;

std::string repeat(const std::string& text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

std::string stream(const std::string& entries, const std::string& data) {
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string form(const std::string& resources, const std::string& body) {
    return stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources " + resources, body);
}

// What an export answered: its status, and its output or its message
// without the export's name.
struct Answer {
    std::int32_t status = -1;
    std::string text;
};

Answer answer(std::int32_t status, std::uint8_t* out, std::size_t len) {
    if (status != 0) {
        const std::string message = pdf_last_error_message();
        return {status, message.substr(message.find("failed: ") + 8)};
    }
    Answer a{status, std::string(reinterpret_cast<const char*>(out), len)};
    pdf_buffer_free(out, len);
    return a;
}

Answer rendered(const std::string& file) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    const auto status = pdf_render_page_to_png(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), 0,
                                               72, &out, &len);
    return answer(status, out, len);
}

Answer extracted(const std::string& file) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    const auto status =
        pdf_extract_page_text(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), 0, &out, &len);
    return answer(status, out, len);
}

Answer found(const std::string& file, const char* needle) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    const auto status =
        pdf_find_text_json(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), needle, 1, &out, &len);
    return answer(status, out, len);
}

std::string file_of(const PageSpec& page) { return std::string(folivant::cos::as_text(page_pdf(page))); }

// Object 5: a Type3 font whose A is a square filling its advance.
const std::string square_font =
    "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
    "/CharProcs << /sq 6 0 R >> /Encoding << /Differences [65 /sq] >> /FirstChar 65 /Widths [1000] >>";
const std::string square_glyph = stream("", "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f");

// Pixels painted in the square from (x0, y0) to (x1, y1), page units.
int painted(const fr::canvas::Pixmap& pixmap, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    int count = 0;
    for (std::uint32_t y = y0; y < y1; ++y) {
        for (std::uint32_t x = x0; x < x1; ++x) count += at(pixmap, x, y)[3] != 0;
    }
    return count;
}

TEST(SharedLimits, OperandsPastWhatAPageHoldsFailAsInTextExtraction) {
    constexpr std::size_t cap = fr::content::max_kept_operands;
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const std::string resources = "<< /Font << /H 5 0 R >> /XObject << /F 6 0 R >> >>";
    // An H of 50 points after the zeros, at (10, 10).
    const auto tj = [](std::size_t zeros) { return "BT /H 50 Tf 10 10 Td [" + repeat("0 ", zeros) + "(H)] TJ ET"; };
    const struct {
        const char* what;
        std::string content;
        std::string form_content;
        std::string refused;  // the stream named, or empty: drawn
        bool sanitized;  // run in sanitized builds too, which read a million operands slowly
    } cases[] = {
        // The array and its elements: exactly as many as a page holds.
        {"a TJ of all a page holds", tj(cap - 2), "", "", false},
        // One more: the H after them used to be left out of the page.
        {"a TJ of one more", tj(cap - 1), "", "content stream (object 4)", true},
        // The page's operands of the Do stay held while the form runs (the
        // name comes first and last, as rendering and extraction take it).
        {"a form drawn after many operands", "/F " + repeat("0 ", cap / 2) + "/F Do", tj(cap / 2),
         "form XObject F (object 6)", false},
    };
    for (const auto& c : cases) {
#ifdef __SANITIZE_ADDRESS__
        if (!c.sanitized) continue;
#endif
        const PageSpec page = spec(c.content, "[0 0 100 100]", "", resources,
                                   {helvetica, form("<< /Font << /H 5 0 R >> >>", c.form_content)});
        const std::string file = file_of(page);
        const Answer text = extracted(file);
        if (c.refused.empty()) {
            EXPECT_EQ(text.status, 0) << c.what << ": " << text.text;
            EXPECT_GT(painted(render_spec(page), 10, 10, 50, 50), 100) << c.what;
            continue;
        }
        const Answer render = rendered(file);
        const std::string message =
            "page 1: " + c.refused + " not read: its operands pass the 1048576 one page may hold at once";
        EXPECT_EQ(render.status, PDF_STATUS_PARSE) << c.what;
        EXPECT_EQ(render.text, message) << c.what;
        EXPECT_EQ(text.text, message) << c.what;
    }
}

TEST(SharedLimits, PaintFromAStateLetGoFailsAsInSearch) {
    constexpr std::size_t kept = folivant::pdf::find::max_saved_states;
    const std::string resources =
        "<< /Font << /T 5 0 R /H 7 0 R >> /XObject << /F 8 0 R >> >>";
    const std::vector<std::string> objects = {square_font, square_glyph,
                                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                              form("<< >>", "0 0 1 rg 20 20 10 10 re f")};
    const std::string open = repeat("q ", kept + 10);
    const std::string close = repeat("Q ", kept + 10);
    const auto page = [&](const std::string& content) { return spec(content, "[0 0 100 100]", "", resources, objects); };

    // Content that opens more levels than are kept and paints within them
    // is drawn exactly: a Q within restores the state its q saved (a q past
    // the limit used to save nothing, so the blue stayed).
    const auto within = render_spec(
        page(repeat("q ", kept) + "1 0 0 rg q 0 0 1 rg Q 0 0 10 10 re f " + repeat("Q ", kept) + " 0 1 0 rg"));
    EXPECT_EQ(at(within, 5, 5), red);
    // Returning to a state let go is harmless while nothing is painted.
    EXPECT_EQ(rendered(file_of(page(open + "1 0 0 rg " + close + "0 1 0 rg"))).status, 0);

    const std::string message =
        "page 1: content stream (object 4) not read: " + folivant::pdf::find::state_let_go("paints");
    for (const std::string& paint : {std::string("0 0 10 10 re f"), std::string("0 0 10 10 re S"),
                                     std::string("/F Do"), std::string("BT /T 10 Tf (A) Tj ET")}) {
        const Answer render = rendered(file_of(page(open + close + paint)));
        EXPECT_EQ(render.status, PDF_STATUS_PARSE) << paint;
        EXPECT_EQ(render.text, message) << paint;
    }
    // Search refuses the same text for the same reason.
    const Answer search = found(file_of(page(open + close + "BT /H 10 Tf (A) Tj ET")), "A");
    EXPECT_EQ(search.text,
              "page 1: content stream (object 4) not read: " + folivant::pdf::find::state_let_go("shows text or draws a form"));
}

// Forms 6, 7, ...: a chain of `levels`, each drawing the next; the last
// fills a blue square at (10, 10) and shows "Leaf" in Helvetica (object 5).
PageSpec form_chain(int levels) {
    std::vector<std::string> objects = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    for (int i = 0; i < levels; ++i) {
        if (i + 1 == levels) {
            objects.push_back(form("<< /Font << /H 5 0 R >> >>", "0 0 1 rg 10 10 20 20 re f BT /H 10 Tf 40 60 Td "
                                                                  "(Leaf) Tj ET"));
        } else {
            objects.push_back(form("<< /XObject << /F " + std::to_string(7 + i) + " 0 R >> >>", "/F Do"));
        }
    }
    return spec("/F Do", "[0 0 100 100]", "", "<< /XObject << /F 6 0 R >> >>", std::move(objects));
}

// The colour pdftoppm gives the pixel (x, y from the top) at 72 dpi.
std::string pdftoppm_pixel(const std::string& file, int x, int y) {
    TempDir dir;
    write_file(dir.file("in.pdf"), file);
    const auto ppm = run(with_timeout("pdftoppm -r 72 -png -singlefile " + quote(dir.file("in.pdf").string()) + " " +
                                      quote(dir.file("pp").string())));
    EXPECT_EQ(ppm.exit_code, 0) << ppm.out;
    const auto pixel = run_python("import sys\nfrom PIL import Image\n"
                                  "print(Image.open(sys.argv[1]).convert('RGB').getpixel((int(sys.argv[2]), "
                                  "int(sys.argv[3]))))",
                                  {dir.file("pp.png").string(), std::to_string(x), std::to_string(y)});
    EXPECT_EQ(pixel.exit_code, 0) << pixel.out;
    return pixel.out;
}

TEST(SharedLimits, FormsNestAsDeepAsTextExtractionFollowsThem) {
    FV_REQUIRE_TOOL("pdftoppm");
    const int limit = static_cast<int>(fr::content::max_run_depth);
    for (const int levels : {20, limit, limit + 1, 150}) {
        const PageSpec page = form_chain(levels);
        const bool drawn = levels <= limit;
        const Answer text = extracted(file_of(page));
        ASSERT_EQ(text.status, 0) << text.text;
        EXPECT_EQ(text.text.find("Leaf") != std::string::npos, drawn) << levels;
        ASSERT_EQ(rendered(file_of(page)).status, 0) << levels;
        EXPECT_EQ(at(render_spec(page), 20, 20), drawn ? blue : clear) << levels;
    }
    EXPECT_EQ(pdftoppm_pixel(file_of(form_chain(20)), 20, 80), "(0, 0, 255)\n");
}

// A render of the deepest chain on a thread of `stack` bytes: whether it
// drew the leaf.
bool drawn_on_small_stack(const PageSpec& page, std::size_t stack) {
    const auto bytes = page_pdf(page);
    struct Job {
        const folivant::cos::Bytes* bytes;
        bool drawn = false;
    } job{&bytes};
    const auto body = [](void* arg) -> void* {
        auto* j = static_cast<Job*>(arg);
        auto reader = folivant::parser::reader::PdfReader::parse_with_password(*j->bytes, {});
        if (!reader) return nullptr;
        auto pixmap = fr::render_page(*reader, reader->pages().at(0), {});
        j->drawn = pixmap.has_value() && at(*pixmap, 20, 20) == blue;
        return nullptr;
    };
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack);
    pthread_t thread;
    EXPECT_EQ(pthread_create(&thread, &attr, body, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    return job.drawn;
}

// Hosts may call the library on threads of 512 KiB: the deepest chain of
// forms fits in half of that. Sanitized builds take several times the
// stack for each frame.
TEST(SharedLimits, TheDeepestFormsFitASmallStack) {
#ifdef __SANITIZE_ADDRESS__
    constexpr std::size_t stack = std::size_t{4} << 20;
#else
    constexpr std::size_t stack = std::size_t{256} << 10;
#endif
    EXPECT_TRUE(drawn_on_small_stack(form_chain(static_cast<int>(fr::content::max_run_depth)), stack));
}

// Type3 fonts 5, 7, ...: a chain of `levels`, the glyph a of each (opened
// by `head`) showing the next font's a at its own size; the last one's is
// a blue square. The page shows the first font's a at (10, 10), 50 points
// large.
PageSpec glyph_chain(int levels, const std::string& head) {
    std::vector<std::string> objects;
    for (int i = 0; i < levels; ++i) {
        objects.push_back("<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
                          "/CharProcs << /a " + std::to_string(6 + 2 * i) + " 0 R >> /Encoding << /Differences [97 /a] "
                          ">> /FirstChar 97 /LastChar 97 /Widths [1000] /Resources << /Font << /N " +
                          std::to_string(7 + 2 * i) + " 0 R >> >> >>");
        objects.push_back(stream("", head + (i + 1 == levels ? " 0 0 1 rg 0 0 1000 1000 re f"
                                                             : " BT /N 1000 Tf (a) Tj ET")));
    }
    return spec("0 0 1 rg BT /F 50 Tf 10 10 Td (a) Tj ET", "[0 0 100 100]", "", "<< /Font << /F 5 0 R >> >>",
                std::move(objects));
}

// Glyphs drawn within glyphs as deep as forms go, into masks or by their
// procedures, fit a small stack too.
TEST(SharedLimits, TheDeepestType3GlyphsFitASmallStack) {
#ifdef __SANITIZE_ADDRESS__
    constexpr std::size_t stack = std::size_t{4} << 20;
#else
    constexpr std::size_t stack = std::size_t{256} << 10;
#endif
    const int levels = static_cast<int>(fr::content::max_run_depth);
    EXPECT_TRUE(drawn_on_small_stack(glyph_chain(levels, "1000 0 0 0 1000 1000 d1"), stack));
    EXPECT_TRUE(drawn_on_small_stack(glyph_chain(levels, "1000 0 d0"), stack));
}

TEST(SharedLimits, CompositeWidthsAsSearchMeasuresThem) {
    // CIDs 1 and 2 show "a" and "b". Four ranges over every CID, then CID
    // 1 at 500: the later entry holds (it used to be dropped once four
    // ranges had spent a budget of settings).
    const std::string to_unicode =
        stream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def "
                   "1 begincodespacerange <0000> <FFFF> endcodespacerange "
                   "2 beginbfchar <0001> <0061> <0002> <0062> endbfchar endcmap CMapName currentdict /CMap "
                   "defineresource pop end end");
    const std::string composite =
        "<< /Type /Font /Subtype /Type0 /BaseFont /Missing /Encoding /Identity-H /ToUnicode 8 0 R "
        "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Missing /W [0 65535 100 0 65535 100 "
        "0 65535 100 0 65535 100 1 [500]] >>] >>";
    const PageSpec page = spec("BT /C 10 Tf 10 10 Td 3 Tr <00010002> Tj 0 Tr /T 10 Tf (A) Tj ET", "[0 0 100 100]",
                               "", "<< /Font << /T 5 0 R /C 7 0 R >> >>",
                               {square_font, square_glyph, composite, to_unicode});
    // a is 5 wide, b 1: the square starts at 16.
    const auto pixmap = render_spec(page);
    EXPECT_EQ(at(pixmap, 17, 15), black);
    EXPECT_EQ(at(pixmap, 15, 15), clear);
    // Search places b where the render advanced to.
    const Answer search = found(file_of(page), "b");
    ASSERT_EQ(search.status, 0) << search.text;
    EXPECT_NE(search.text.find("\"x\":15,"), std::string::npos) << search.text;
    EXPECT_NE(search.text.find("\"width\":1,"), std::string::npos) << search.text;
}

}  // namespace
