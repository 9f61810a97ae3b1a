// Form fields without an appearance of their own in a form that asks
// viewers to draw values (hyperref's \TextField writes them so): text
// extraction, search and rendering see the value as pdftotext, pdftoppm and
// mutool show it, and a value Helvetica cannot show as mutool shows it,
// whole.

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "parser/reader/reader.hpp"
#include "parser/reader/stream_reads.hpp"
#include "pdf/extract/page_text.hpp"
#include "pdf/extract/value_widgets.hpp"
#include "pdf/find/search.hpp"
#include "render/page.hpp"
#include "support/content_pdf.hpp"
#include "support/raw_pdf.hpp"
#include "support/tools.hpp"

using namespace folivant;

namespace {

// A page 200 points square with a label, a filled text field whose widget
// has no appearance and takes the form's /DA (whose last Tf, 10 points,
// holds), and two below it whose values are in Cyrillic and in Greek.
std::string form_page() {
    fvtest::RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
               "/Resources << /Font << /F 6 0 R >> >> /Annots [10 0 R 11 0 R 12 0 R] >>");
    pdf.obj(4, fvtest::stream_body("", "BT /F 12 Tf 20 160 Td (Member name:) Tj ET"));
    pdf.obj(5, "<< /Fields [10 0 R 11 0 R 12 0 R] /NeedAppearances true /DA (/Helv 12 Tf /Helv 10 Tf 0 g) "
               "/DR << /Font << /Helv 6 0 R >> >> >>");
    pdf.obj(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    pdf.obj(10, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Kari Nordmann) "
                "/Rect [20 120 180 140] /F 4 >>");
    pdf.obj(11, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (city) /V <FEFF041C043E0441043A04320430> "
                "/DA (/Helv 10 Tf 0 g) /Rect [20 80 180 100] /F 4 >>");
    pdf.obj(12, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (greeting) "
                "/V <FEFF039A03B103BB03B703BC03AD03C103B10020005300650063007200650074> "
                "/DA (/Helv 10 Tf 0 g) /Rect [20 40 180 60] /F 4 >>");
    pdf.table("<< /Size 13 /Root 1 0 R >>");
    return pdf.bytes;
}

// Dark pixels of each PNG inside the rectangle x0 y0 x1 y1 (pixels from
// the top left).
constexpr const char* ink_script = R"py(
import sys
from PIL import Image
x0, y0, x1, y1 = (int(v) for v in sys.argv[1].split(','))
for path in sys.argv[2:]:
    box = Image.open(path).convert('L').crop((x0, y0, x1, y1))
    print(sum(1 for v in box.getdata() if v < 128))
)py";

}  // namespace

TEST(ValueWidgets, FieldsWithoutAppearanceReadAsViewersShowThem) {
    for (const char* tool : {"pdftotext", "pdftoppm", "mutool"}) FV_REQUIRE_TOOL(tool);
    fvtest::TempDir dir;
    const std::string file = form_page();
    const auto path = dir.file("form.pdf");
    fvtest::write_file(path, file);
    auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(file), {});
    ASSERT_TRUE(reader);
    const auto page = reader->pages().at(0);

    // Text: the values after the page's own, as both peers read them; the
    // Cyrillic and Greek ones whole, as mutool reads them (pdftotext keeps
    // what its fonts show), not as "?".
    const auto text = pdf::extract::page_text(*reader, page);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "Member name: Kari Nordmann \u041C\u043E\u0441\u043A\u0432\u0430 "
                     "\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 Secret");
    const std::string poppler = fvtest::run(fvtest::with_timeout("pdftotext " + fvtest::quote(path.string()) + " -")).out;
    const std::string mupdf =
        fvtest::run(fvtest::with_timeout("mutool draw -q -F txt -o - " + fvtest::quote(path.string()) + " 1")).out;
    EXPECT_NE(poppler.find("Kari Nordmann"), std::string::npos) << poppler;
    EXPECT_NE(poppler.find("Secret"), std::string::npos) << poppler;
    for (const char* value : {"Kari Nordmann", "\u041C\u043E\u0441\u043A\u0432\u0430",
                              "\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 Secret"}) {
        EXPECT_NE(mupdf.find(value), std::string::npos) << mupdf;
    }

    // Search: where pdftotext puts the word (its box spans the font's
    // ascent and descent, ours a fixed share of the size: a point apart).
    std::vector<pdf::find::TextHit> hits;
    ASSERT_TRUE(pdf::find::find_on_page(*reader, page, 0, "Nordmann", true, hits));
    ASSERT_EQ(hits.size(), 1u);
    std::vector<pdf::find::TextHit> lost;
    ASSERT_TRUE(pdf::find::find_on_page(*reader, page, 0, "?", true, lost));
    EXPECT_TRUE(lost.empty());
    for (const char* word : {"Secret", "\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1"}) {
        std::vector<pdf::find::TextHit> greek;
        ASSERT_TRUE(pdf::find::find_on_page(*reader, page, 0, word, true, greek));
        ASSERT_EQ(greek.size(), 1u) << word;
        // In the field's box, 20 to 180 across and 40 to 60 up.
        EXPECT_GT(greek[0].x, 20);
        EXPECT_LT(greek[0].x + greek[0].width, 180);
        EXPECT_GT(greek[0].y, 40);
        EXPECT_LT(greek[0].y + greek[0].height, 60);
    }
    const std::string words =
        fvtest::run(fvtest::with_timeout("pdftotext -q -bbox " + fvtest::quote(path.string()) + " -")).out;
    std::smatch word;
    ASSERT_TRUE(std::regex_search(
        words, word, std::regex(R"re(xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">Nordmann<)re")))
        << words;
    EXPECT_NEAR(hits[0].x, std::stod(word[1]), 0.5);
    EXPECT_NEAR(hits[0].x + hits[0].width, std::stod(word[3]), 0.5);
    EXPECT_NEAR(hits[0].y, 200 - std::stod(word[4]), 2);
    EXPECT_NEAR(hits[0].y + hits[0].height, 200 - std::stod(word[2]), 2);

    // Rendering: as much ink in the field as either peer draws there.
    render::RenderOptions options;
    options.scale = 2;
    options.background = std::array<std::uint8_t, 4>{255, 255, 255, 255};
    const auto png = render::render_page_to_png(*reader, page, options);
    ASSERT_TRUE(png);
    const auto ours = dir.file("ours.png");
    fvtest::write_file(ours, *png);
    const auto pp = dir.file("poppler");
    const auto mu = dir.file("mupdf.png");
    ASSERT_EQ(fvtest::run(fvtest::with_timeout("pdftoppm -r 144 -png -singlefile " + fvtest::quote(path.string()) +
                                               " " + fvtest::quote(pp.string())))
                  .exit_code,
              0);
    ASSERT_EQ(fvtest::run(fvtest::with_timeout("mutool draw -q -r 144 -o " + fvtest::quote(mu.string()) + " " +
                                               fvtest::quote(path.string()) + " 1"))
                  .exit_code,
              0);
    const auto ink = fvtest::run_python(ink_script, {"40,120,360,160", ours.string(), pp.string() + ".png", mu.string()});
    ASSERT_EQ(ink.exit_code, 0) << ink.out;
    std::istringstream counts(ink.out);
    int mine = 0, pdftoppm = 0, mutool = 0;
    ASSERT_TRUE(counts >> mine >> pdftoppm >> mutool) << ink.out;
    EXPECT_GT(pdftoppm, 100);
    EXPECT_NEAR(mine, pdftoppm, pdftoppm * 0.4) << ink.out;
    EXPECT_NEAR(mine, mutool, mutool * 0.4) << ink.out;
    // The Cyrillic and Greek fields, as mutool draws them (pdftoppm draws
    // only "Secret").
    for (const char* field : {"40,200,360,240", "40,280,360,320"}) {
        const auto drawn = fvtest::run_python(ink_script, {field, ours.string(), mu.string()});
        std::istringstream both(drawn.out);
        ASSERT_TRUE(both >> mine >> mutool) << drawn.out;
        EXPECT_GT(mutool, 100) << field;
        EXPECT_NEAR(mine, mutool, mutool * 0.4) << field << ": " << drawn.out;
    }
}

TEST(ValueWidgets, AStateWithoutAppearanceReadsAsItsValueDrawsIt) {
    // LibreOffice's ticked box: /AS /Yes, whose appearances are named Off
    // and on. Flattening draws its caption (a cross); so do the readers,
    // not the appearance for Off.
    fvtest::RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] /NeedAppearances true >> >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R] >>");
    pdf.obj(10, "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Yes /AS /Yes /MK << /CA (8) >> "
                "/Rect [50 50 70 70] /AP << /N << /Off 11 0 R /on 12 0 R >> >> >>");
    pdf.obj(11, fvtest::stream_body("/BBox [0 0 20 20] /Resources << /Font << /F 13 0 R >> >>",
                                    "BT /F 10 Tf 2 5 Td (Off) Tj ET"));
    pdf.obj(12, fvtest::stream_body("/BBox [0 0 20 20]", ""));
    pdf.obj(13, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    pdf.table("<< /Size 14 /Root 1 0 R >>");
    auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(pdf.bytes), {});
    ASSERT_TRUE(reader);
    const auto text = pdf::extract::page_text(*reader, reader->pages().at(0));
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\u2718"), std::string::npos) << *text;
    EXPECT_EQ(text->find("Off"), std::string::npos) << *text;
}

namespace {

// `pdf` with objects `members` packed into a Flate-compressed object
// stream (number `stream`) and a cross-reference stream over numbers 0 to
// size - 1 that finishes the file.
void pack_and_finish(fvtest::RawPdf& pdf, std::uint32_t stream, const std::map<std::uint32_t, std::string>& members,
                     std::uint32_t size, const std::string& root) {
    std::string header, body;
    for (const auto& [num, text] : members) {
        header += std::to_string(num) + " " + std::to_string(body.size()) + " ";
        body += text + "\n";
    }
    const std::string plain = header + body;
    uLongf packed_len = compressBound(static_cast<uLong>(plain.size()));
    std::string packed(packed_len, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_len,
                        reinterpret_cast<const Bytef*>(plain.data()), static_cast<uLong>(plain.size()), 9),
              Z_OK);
    packed.resize(packed_len);
    pdf.obj(stream, "<< /Type /ObjStm /N " + std::to_string(members.size()) + " /First " +
                        std::to_string(header.size()) + " /Filter /FlateDecode /Length " +
                        std::to_string(packed.size()) + " >>\nstream\n" + packed + "\nendstream");
    std::string rows;
    std::map<std::uint32_t, std::uint32_t> index;  // member -> its place in the stream
    for (const auto& [num, text] : members) index.emplace(num, static_cast<std::uint32_t>(index.size()));
    for (std::uint32_t n = 0; n < size; ++n) {
        if (const auto it = index.find(n); it != index.end()) {
            rows += fvtest::RawPdf::row(2, stream, it->second);
        } else if (const auto at = pdf.offsets.find(n); at != pdf.offsets.end()) {
            rows += fvtest::RawPdf::row(1, at->second, 0);
        } else {
            rows += fvtest::RawPdf::row(0, 0, 0);
        }
    }
    pdf.xref_stream(size, rows + fvtest::RawPdf::row(1, pdf.bytes.size(), 0),
                    "/W [1 4 2] /Size " + std::to_string(size + 1) + " /Root " + root);
}

}  // namespace

TEST(ValueWidgets, ValuesAreDrawnInProportionToWhatTheFileHolds) {
    // 80 pages share one /Annots of widgets showing one long value: some
    // 10 MB drawn from a file of some 20 KB stops the call, in proportion
    // to the file and naming the widget, rather than draw on. The same
    // drawn from a 64 KiB value that a small file holds compressed is read
    // in full, as pdftotext reads it: the file holds the value unpacked.
    struct Case {
        const char* name;
        std::size_t value;     // bytes
        std::uint32_t widgets;  // on each page
        bool packed;           // the field in a compressed object stream
        bool refused;
    };
    const std::vector<Case> cases = {
        {"value in the file", std::size_t{16} << 10, 8, false, true},
        {"value in a compressed object stream", std::size_t{64} << 10, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fvtest::RawPdf pdf;
        std::string kids, widgets;
        for (std::uint32_t n = 100; n < 180; ++n) {
            kids += std::to_string(n) + " 0 R ";
            pdf.obj(n, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots 6 0 R >>");
        }
        for (std::uint32_t n = 10; n < 10 + c.widgets; ++n) {
            widgets += std::to_string(n) + " 0 R ";
            pdf.obj(n, "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [0 0 100 20] >>");
        }
        pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] /NeedAppearances true >> >>");
        pdf.obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count 80 >>");
        pdf.obj(6, "[" + widgets + "]");
        const std::string value(c.value, 'x');
        const std::string field =
            "<< /T (long) /FT /Tx /DA (/Helv 10 Tf 0 g) /V (" + value + ") /Kids [" + widgets + "] >>";
        if (c.packed) {
            pack_and_finish(pdf, 8, {{7, field}}, 180, "1 0 R");
        } else {
            pdf.obj(7, field);
            pdf.table("<< /Size 180 /Root 1 0 R >>");
        }
        auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(pdf.bytes), {});
        ASSERT_TRUE(reader);
        // The widgets as text extraction, search and rendering draw them,
        // page after page.
        parser::reader::StreamReads reads(*reader);
        pdf::extract::ValueWidgets values(*reader);
        const auto pages = reader->pages();
        ASSERT_EQ(pages.size(), 80u);
        std::size_t drawn = 0;
        for (const auto& page : pages) {
            reads.begin_page();
            values.begin_page();
            for (const auto& one : values.page(page, reads)) drawn += one.content.size();
            if (reads.refused()) break;
        }
        const auto& refusal = reads.refusal();
        if (!c.refused) {
            EXPECT_FALSE(refusal) << refusal->message();
            // More than 64 times the file's size besides the floor.
            EXPECT_LT(pdf.bytes.size(), std::size_t{16} << 10);
            EXPECT_GT(drawn, (std::size_t{4} << 20) + 64 * pdf.bytes.size());
            FV_REQUIRE_TOOL("pdftotext");
            fvtest::TempDir dir;
            const auto path = dir.file("packed.pdf");
            fvtest::write_file(path, pdf.bytes);
            const std::string theirs =
                fvtest::run(fvtest::with_timeout("pdftotext -q -f 80 -l 80 " + fvtest::quote(path.string()) + " -"))
                    .out;
            // It shows what fits the widget's box.
            EXPECT_NE(theirs.find(std::string(20, 'x')), std::string::npos) << theirs;
            continue;
        }
        ASSERT_TRUE(refusal);
        std::smatch bound;
        const std::string message = refusal->message();
        ASSERT_TRUE(std::regex_search(
            message, bound,
            std::regex(R"(annotation \(object 1[0-7]\) not read: the values the form fields of )"
                       R"(the pages draw pass the ([0-9]+) bytes one call may draw \(4 MiB and )"
                       R"(64 times what the file holds\))")))
            << message;
        EXPECT_LT(std::stoull(bound[1]), std::size_t{8} << 20);
    }
}
