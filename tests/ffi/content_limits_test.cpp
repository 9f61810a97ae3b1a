// The content the reading exports need (page content, forms, annotation
// appearances, ToUnicode maps, Type3 glyph procedures, font programs) is
// bounded stream by stream: heavy pages are read whole however many there
// are, a stream refused for a limit fails text extraction, search and
// rendering naming its page and object, and damaged data stay left out.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "folivant.h"
#include "parser/reader/reader.hpp"
#include "support/raw_pdf.hpp"
#include "support/squeeze.hpp"
#include "support/tools.hpp"
#include "writer/flate.hpp"

namespace {

using fvtest::RawPdf;
namespace cos = folivant::cos;

std::string last() {
    const char* m = pdf_last_error_message();
    return m ? m : "<none>";
}

const std::uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// What one export answered: its status, and its output or its message.
struct Answer {
    std::int32_t status = -1;
    std::string text;
};

// The export's status, then its output (released) or its message. `out`
// and `len` are references, read once the export has set them.
Answer answer(std::int32_t status, std::uint8_t* const& out, const std::size_t& len) {
    if (status != 0) return {status, last()};
    Answer a{status, std::string(reinterpret_cast<const char*>(out), len)};
    pdf_buffer_free(out, len);
    return a;
}

Answer extract(const std::string& file) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    return answer(pdf_extract_text(bytes_of(file), file.size(), &out, &len), out, len);
}

Answer page_text(const std::string& file, std::size_t page) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    return answer(pdf_extract_page_text(bytes_of(file), file.size(), page, &out, &len), out, len);
}

Answer find(const std::string& file, const char* needle) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    return answer(pdf_find_text_json(bytes_of(file), file.size(), needle, 1, &out, &len), out, len);
}

Answer render(const std::string& file, std::size_t page) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    return answer(pdf_render_page_to_png(bytes_of(file), file.size(), page, 72, &out, &len), out, len);
}

std::string flate(const std::string& data) {
    return std::string(cos::as_text(folivant::writer::flate_encode(cos::as_bytes(data))));
}

std::string stream(const std::string& entries, const std::string& data) {
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

const std::string kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// Three content streams, each 25 MiB of spaces compressed with Flate and
// then one word ("PageOne" at y 150, "PageTwo" at 100, "Secret" at 50 of a
// page 200 points high), together more than the reader decodes for the
// whole file: as the content of three pages (`pages`), and as the parts of
// the content of the third page of three, the others empty (`parts`).
struct HeavyFiles {
    std::string pages, parts;
};

HeavyFiles heavy_files() {
    const std::string spaces = std::string(std::size_t{25} << 20, ' ');
    const std::vector<std::pair<std::string, int>> words{{"PageOne", 150}, {"PageTwo", 100}, {"Secret", 50}};
    std::vector<std::string> streams;
    for (const auto& [word, y] : words) {
        const std::string text = "BT /F1 12 Tf 20 " + std::to_string(y) + " Td (" + word + ") Tj ET";
        streams.push_back(stream("/Filter /FlateDecode", flate(spaces + text)));
    }
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 3 0 R "
                             ">> >> /Contents ";
    const auto file = [&](bool as_parts) {
        RawPdf pdf;
        pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.obj(3, kHelvetica);
        std::string kids, parts;
        for (std::uint32_t i = 0; i < streams.size(); ++i) {
            pdf.obj(11 + 2 * i, streams[i]);
            if (!as_parts) pdf.obj(10 + 2 * i, page + std::to_string(11 + 2 * i) + " 0 R >>");
            kids += std::to_string(10 + 2 * i) + " 0 R ";
            parts += std::to_string(11 + 2 * i) + " 0 R ";
        }
        if (as_parts) {
            pdf.obj(10, page + "[" + parts + "] >>");
            pdf.obj(12, page + "[] >>");
            pdf.obj(14, page + "[] >>");
            kids = "12 0 R 14 0 R 10 0 R";
        }
        pdf.obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count 3 >>");
        pdf.table("<< /Size 16 /Root 1 0 R >>");
        return pdf.bytes;
    };
    return {file(false), file(true)};
}

// The text pdftotext reads from the file, without white space.
std::string pdftotext_squeezed(const std::string& file) {
    fvtest::TempDir dir;
    fvtest::write_file(dir.file("in.pdf"), file);
    const auto r = fvtest::run(fvtest::with_timeout("pdftotext -q " + fvtest::quote(dir.file("in.pdf").string()) + " -"));
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return fvtest::squeezed(r.out);
}

// Whether the PNG has a dark pixel in rows [top, bottom).
bool dark_between(const std::string& png, int top, int bottom) {
    fvtest::TempDir dir;
    fvtest::write_file(dir.file("page.png"), png);
    const auto r = fvtest::run_python(
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('L')\n"
        "top, bottom = int(sys.argv[2]), int(sys.argv[3])\n"
        "print(min(im.crop((0, top, im.width, bottom)).getdata()) < 128)",
        {dir.file("page.png").string(), std::to_string(top), std::to_string(bottom)});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return r.out == "True\n";
}

TEST(ContentLimits, EveryHeavyPageIsReadWhole) {
    FV_REQUIRE_TOOL("pdftotext");
    FV_REQUIRE_TOOL("python3");
    const HeavyFiles files = heavy_files();
    for (const std::string* file : {&files.pages, &files.parts}) {
        ASSERT_GT(std::size_t{75} << 20, folivant::parser::reader::DecodeBudget::for_input(file->size()));
    }

    const Answer text = extract(files.pages);
    ASSERT_EQ(text.status, 0) << text.text;
    EXPECT_EQ(text.text, "PageOne\nPageTwo\nSecret");
    EXPECT_EQ(fvtest::squeezed(text.text), pdftotext_squeezed(files.pages));
    const Answer found = find(files.pages, "Secret");
    EXPECT_EQ(found.status, 0) << found.text;
    EXPECT_NE(found.text.find("{\"page\":2,\"text\":\"Secret\""), std::string::npos) << found.text;
    // One render reads all three parts of the third page, the last one's
    // word (50 points up) included.
    const Answer third = render(files.parts, 2);
    ASSERT_EQ(third.status, 0) << third.text;
    EXPECT_TRUE(dark_between(third.text, 135, 155));
}

// Where a page's stream is broken: with data that expand past their bound
// (compressed twice over) or that do not decode at all.
enum class Broken { Content, Form, Appearance, ToUnicode, Type3Procedure, FontProgram, DamagedContent };

// Page 1 shows "First". Page 2 (object 4) shows "Second" in F1 (object 10)
// from its content (object 6), "Form" from form Fm (object 7), the glyph a
// of the Type3 font T3 (object 12, procedure object 15), and "Note" in its
// annotation's appearance (object 9). The stream named by `broken` is a
// bomb, or damaged; F1 gets a ToUnicode map (object 11) or a program
// (descriptor 13, FontFile2 object 14) only when that is the broken one.
std::string broken_page(Broken broken) {
    const std::string bomb = flate(flate(std::string(std::size_t{16} << 20, ' ')));
    const auto content = [&](Broken here, const std::string& entries, const std::string& data) {
        if (broken == here) return stream(entries + " /Filter [/FlateDecode /FlateDecode]", bomb);
        return stream(entries, data);
    };
    std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica";
    if (broken == Broken::ToUnicode) font += " /ToUnicode 11 0 R";
    if (broken == Broken::FontProgram) font += " /FontDescriptor 13 0 R";

    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F0 16 0 R >> >> "
               "/Contents 5 0 R >>");
    pdf.obj(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 10 0 R /T3 12 0 R "
               ">> /XObject << /Fm 7 0 R >> >> /Contents 6 0 R /Annots [8 0 R] >>");
    pdf.obj(5, stream("", "BT /F0 12 Tf 20 150 Td (First) Tj ET"));
    const std::string second = "BT /F1 12 Tf 20 150 Td (Second) Tj ET /Fm Do BT /T3 12 Tf 20 50 Td (a) Tj ET";
    if (broken == Broken::DamagedContent) pdf.obj(6, stream("/Filter /FlateDecode", "not flate data"));
    else pdf.obj(6, content(Broken::Content, "", second));
    pdf.obj(7, content(Broken::Form, "/Type /XObject /Subtype /Form /BBox [0 0 200 200]",
                       "BT /F1 12 Tf 20 100 Td (Form) Tj ET"));
    pdf.obj(8, "<< /Type /Annot /Subtype /FreeText /Rect [0 0 100 20] /AP << /N 9 0 R >> >>");
    pdf.obj(9, content(Broken::Appearance,
                       "/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << /Font << /F1 10 0 R >> >>",
                       "BT /F1 10 Tf 2 5 Td (Note) Tj ET"));
    pdf.obj(10, font + " >>");
    pdf.obj(11, content(Broken::ToUnicode, "", ""));
    pdf.obj(12, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                "/CharProcs << /a 15 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
                "/LastChar 97 /Widths [1000] >>");
    pdf.obj(13, "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
                "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 14 0 R >>");
    pdf.obj(14, content(Broken::FontProgram, "", ""));
    pdf.obj(15, content(Broken::Type3Procedure, "", "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f"));
    pdf.obj(16, kHelvetica);
    pdf.table("<< /Size 17 /Root 1 0 R >>");
    return pdf.bytes;
}

// A stream refused for its bound fails each export that needs it with the
// page and the object; an export that does not read it, and damaged data,
// do not fail.
TEST(ContentLimits, AStreamRefusedForItsBoundFailsTheCallByName) {
    struct Case {
        Broken broken;
        std::string refused;  // "page 2: ..." up to the reason; empty: read whole
        bool text, search, drawing;  // which exports need the stream
    };
    const std::vector<Case> cases{
        {Broken::Content, "page 2: content stream (object 6)", true, true, true},
        {Broken::Form, "page 2: form XObject Fm (object 7)", true, true, true},
        {Broken::Appearance, "page 2: appearance stream (object 9)", true, false, false},
        {Broken::ToUnicode, "page 2: ToUnicode map (object 11)", true, true, false},
        {Broken::Type3Procedure, "page 2: Type3 glyph procedure (object 15)", false, false, true},
        {Broken::FontProgram, "page 2: font program (object 14)", false, false, true},
        {Broken::DamagedContent, "", false, false, false},
    };
    const std::string reason = " not read: its data cannot be decoded within ";
    const std::string filter = "(filter error: flate output exceeds size limit)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused.empty() ? "damaged content" : c.refused);
        const std::string file = broken_page(c.broken);
        const auto check = [&](const Answer& a, bool needed, const std::string& prefix) {
            if (!needed) {
                EXPECT_EQ(a.status, 0) << a.text;
                return;
            }
            EXPECT_EQ(a.status, 6);
            EXPECT_EQ(a.text.rfind(prefix + c.refused + reason, 0), 0u) << a.text;
            EXPECT_NE(a.text.find(filter), std::string::npos) << a.text;
        };
        check(extract(file), c.text, "extract_text failed: ");
        check(page_text(file, 1), c.text, "extract_page_text failed: ");
        check(find(file, "Second"), c.search, "find_text failed: ");
        check(render(file, 1), c.drawing, "render_page_to_png failed: ");
        // Page 1 needs none of them.
        EXPECT_EQ(page_text(file, 0).text, "First");
        EXPECT_EQ(render(file, 0).status, 0) << last();
    }
    // What the damaged content held is left out, the rest read.
    EXPECT_EQ(extract(broken_page(Broken::DamagedContent)).text, "First\nNote");
}

// A form of 4 MiB (stored in about 4 KB) drawn a thousand times: the
// drawings after the first are charged to what one call may read again,
// so that the call fails soon instead of reading gigabytes.
TEST(ContentLimits, AFormDrawnOverAndOverIsBounded) {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Fm 5 0 R >> "
               "/Font << /F1 6 0 R >> >> /Contents 4 0 R >>");
    std::string draws;
    for (int i = 0; i < 1000; ++i) draws += "/Fm Do ";
    pdf.obj(4, stream("", draws));
    pdf.obj(5, stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Filter /FlateDecode",
                      flate(std::string(std::size_t{4} << 20, ' ') + "BT /F1 12 Tf 20 100 Td (x) Tj ET")));
    pdf.obj(6, kHelvetica);
    pdf.table("<< /Size 7 /Root 1 0 R >>");
    const std::string file = pdf.bytes;

    const std::string again = "page 1: form XObject Fm (object 5) not read: reading it once more passes the ";
    const Answer text = extract(file);
    EXPECT_EQ(text.status, 6);
    EXPECT_EQ(text.text.rfind("extract_text failed: " + again, 0), 0u) << text.text;
    const Answer found = find(file, "x");
    EXPECT_EQ(found.status, 6);
    EXPECT_EQ(found.text.rfind("find_text failed: " + again, 0), 0u) << found.text;
    const Answer drawn = render(file, 0);
    EXPECT_EQ(drawn.status, 6);
    EXPECT_EQ(drawn.text.rfind("render_page_to_png failed: " + again, 0), 0u) << drawn.text;

    // A few drawings are read.
    const std::string few = std::string(file).replace(file.find(draws), draws.size(),
                                                      std::string("/Fm Do /Fm Do ") + std::string(draws.size() - 14, ' '));
    EXPECT_EQ(extract(few).status, 0) << last();
    EXPECT_EQ(render(few, 0).status, 0) << last();
}

// The red pixels of a PNG file.
int red_pixels(const std::filesystem::path& png) {
    const auto r = fvtest::run_python(
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
        "print(sum(1 for r, g, b in im.getdata() if r > 200 and g < 80 and b < 80))",
        {png.string()});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return std::atoi(r.out.c_str());
}

// A form that draws itself three times over: viewers skip a form met inside
// itself, so the page shows one square and its text, and so do we, instead
// of running the form 3^12 times or failing the page for its cost.
TEST(ContentLimits, AFormInsideItselfIsNotRunAgain) {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /F 5 0 R >> "
               "/Font << /H 6 0 R >> >> /Contents 4 0 R >>");
    pdf.obj(4, stream("", "/F Do BT /H 12 Tf 10 150 Td (Visible) Tj ET"));
    pdf.obj(5, stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /XObject << /F 5 0 R >> >>",
                      "1 0 0 rg 10 10 30 30 re f 0.5 0 0 0.5 50 50 cm /F Do /F Do /F Do"));
    pdf.obj(6, kHelvetica);
    pdf.table("<< /Size 7 /Root 1 0 R >>");
    const std::string file = pdf.bytes;

    const Answer text = extract(file);
    ASSERT_EQ(text.status, 0) << text.text;
    EXPECT_EQ(fvtest::squeezed(text.text), pdftotext_squeezed(file));
    const Answer found = find(file, "Visible");
    ASSERT_EQ(found.status, 0) << found.text;
    EXPECT_NE(found.text.find("\"page\":0"), std::string::npos) << found.text;

    const Answer drawn = render(file, 0);
    ASSERT_EQ(drawn.status, 0) << drawn.text;
    fvtest::TempDir dir;
    fvtest::write_file(dir.file("in.pdf"), file);
    const auto r = fvtest::run(fvtest::with_timeout("pdftoppm -r 72 -png -singlefile " +
                                                    fvtest::quote(dir.file("in.pdf").string()) + " " +
                                                    fvtest::quote(dir.file("pp").string())));
    ASSERT_EQ(r.exit_code, 0) << r.out;
    fvtest::write_file(dir.file("ours.png"), drawn.text);
    EXPECT_EQ(red_pixels(dir.file("ours.png")), red_pixels(dir.file("pp.png")));
    EXPECT_EQ(red_pixels(dir.file("ours.png")), 30 * 30);  // one square
}

}  // namespace
