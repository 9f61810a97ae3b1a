#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <regex>
#include <sstream>

#include "parser/filters/expansion.hpp"
#include "pdf/edit/loaded.hpp"
#include "pdf/find/saved_states.hpp"
#include "parser/reader/reader.hpp"
#include "pdf/redact/redact.hpp"
#include "redact_fixture.hpp"
#include "render/page.hpp"
#include "support/tools.hpp"
#include "writer/flate.hpp"

namespace {

using namespace fvtest;
using folivant::pdf::redact::RedactError;
using folivant::pdf::redact::Rect;

struct Word {
    double x0, y0, x1, y1;
};

// pdftotext -bbox: every word with its box.
std::multimap<std::string, Word> words(const std::filesystem::path& pdf) {
    const RunResult r = run("pdftotext -bbox " + quote(pdf.string()) + " -");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    static const std::regex word(
        R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    std::multimap<std::string, Word> found;
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), word), end; it != end; ++it) {
        const auto& m = *it;
        found.emplace(m[5].str(), Word{std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
    }
    return found;
}

std::string saved(const edit::EditableDoc& doc) {
    auto bytes = doc.to_bytes();
    EXPECT_TRUE(bytes);
    return bytes ? text(*bytes) : std::string();
}

TEST(Redact, RemovedContentIsGoneAndTheRestStaysInPlace) {
    FV_REQUIRE_TOOL("pdftotext");
    FV_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const std::string original = redact::fixture();
    write_file(dir.file("before.pdf"), original);
    edit::EditableDoc doc = edit::load(original);
    const auto done = folivant::pdf::redact::redact(doc, 0, redact::all_rects());
    ASSERT_TRUE(done && *done);
    write_file(dir.file("after.pdf"), saved(doc));
    EXPECT_EQ(run("qpdf --check " + quote(dir.file("after.pdf").string())).exit_code, 0);

    const auto before = words(dir.file("before.pdf"));
    const auto after = words(dir.file("after.pdf"));
    EXPECT_TRUE(before.contains("SECRET") && before.contains("FORMTEXT"));
    EXPECT_FALSE(after.contains("SECRET"));
    EXPECT_FALSE(after.contains("FORMTEXT"));
    for (const std::string kept : {"Visible", "words", "Public", "line"}) {
        ASSERT_EQ(after.count(kept), 1u) << kept;
        const Word a = after.find(kept)->second;
        const Word b = before.find(kept)->second;
        EXPECT_NEAR(a.x0, b.x0, 0.01) << kept;
        EXPECT_NEAR(a.y0, b.y0, 0.01) << kept;
        EXPECT_NEAR(a.x1, b.x1, 0.01) << kept;
        EXPECT_NEAR(a.y1, b.y1, 0.01) << kept;
    }

    // Text codes (also as hexadecimal), the image data, the form's text, the
    // field's value and the alternate text leave the file.
    const std::vector<std::string> needles{"SECRET", "534543524554", "IMAGEDATAXY1", "FORMTEXT", "WIDGETVALUE",
                                         "THUMBDATA"};
    EXPECT_EQ(redact::scan(dir.file("before.pdf"), needles),
              "SECRET\nIMAGEDATAXY1\nFORMTEXT\nWIDGETVALUE\nTHUMBDATA\n");
    EXPECT_EQ(redact::scan(dir.file("after.pdf"), needles), "");
}

// pdftoppm at 72 dpi: one RGB byte triple per point of the 400 x 300 page.
std::string pixels(const std::filesystem::path& pdf, const std::filesystem::path& stem) {
    const RunResult r = run("pdftoppm -r 72 -singlefile " + quote(pdf.string()) + " " + quote(stem.string()));
    EXPECT_EQ(r.exit_code, 0) << r.out;
    const cos::Bytes ppm = read_file(stem.string() + ".ppm");
    const std::string data = text(ppm);
    // "P6\n400 300\n255\n" then the samples.
    std::size_t pos = 0;
    for (int lines = 0; lines < 3 && pos != std::string::npos; ++lines) pos = data.find('\n', pos) + 1;
    return data.substr(pos);
}

TEST(Redact, BlackInsideTheRectanglesAndUnchangedOutside) {
    FV_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    const std::string original = redact::fixture();
    const Rect rect = redact::all_rects().front();
    edit::EditableDoc doc = edit::load(original);
    ASSERT_TRUE(folivant::pdf::redact::redact(doc, 0, {rect}).value_or(false));
    write_file(dir.file("before.pdf"), original);
    write_file(dir.file("after.pdf"), saved(doc));
    const std::string before = pixels(dir.file("before.pdf"), dir.file("before"));
    const std::string after = pixels(dir.file("after.pdf"), dir.file("after"));
    ASSERT_EQ(before.size(), 400u * 300 * 3);
    ASSERT_EQ(after.size(), before.size());
    std::size_t inside_dark = 0, inside = 0, outside_changed = 0;
    for (int row = 0; row < 300; ++row) {
        for (int col = 0; col < 400; ++col) {
            const double x = col + 0.5, y = 300 - row - 0.5;
            const std::size_t at = (static_cast<std::size_t>(row) * 400 + col) * 3;
            const bool in = x > rect[0] + 1 && x < rect[2] - 1 && y > rect[1] + 1 && y < rect[3] - 1;
            const bool near = x > rect[0] - 2 && x < rect[2] + 2 && y > rect[1] - 2 && y < rect[3] + 2;
            if (in) {
                ++inside;
                inside_dark += static_cast<unsigned char>(after[at]) < 10 ? 1 : 0;
            } else if (!near && before.compare(at, 3, after, at, 3) != 0) {
                ++outside_changed;
            }
        }
    }
    EXPECT_GT(inside, 0u);
    EXPECT_EQ(inside_dark, inside);
    EXPECT_EQ(outside_changed, 0u);
}

TEST(Redact, RefusalsLeaveTheDocumentUnchanged) {
    // A text-showing operator more operands long than the rewriter holds.
    std::string long_show = "BT /F1 20 Tf 50 200 Td [";
    for (int i = 0; i < 70000; ++i) long_show += "0 ";
    long_show += "(SECRET)] TJ ET\n";
    // Text placed after a Q returned to a graphics state let go.
    std::string open, close;
    for (std::size_t i = 0; i < folivant::pdf::find::max_saved_states + 10; ++i) {
        open += "q ";
        close += "Q ";
    }
    const std::string lost = open + "1 0 0 1 200 0 cm " + close + redact::text_content;
    const std::string flated = text(folivant::writer::flate_encode(cos::ByteView(
        reinterpret_cast<const std::uint8_t*>(redact::text_content.data()), redact::text_content.size())));
    const auto flate_of = [](const std::string& data) {
        return text(folivant::writer::flate_encode(
            cos::ByteView(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())));
    };
    // Compressed twice: a few bytes that decode to 8 MiB.
    const std::string bomb = flate_of(flate_of(std::string(std::size_t{8} << 20, ' ')));
    const struct {
        std::string dict;
        std::string data;
        RedactError::Kind error;
        std::string named;  // the filter the message names
    } cases[] = {
        // Filters no reader decodes content with, or decodes alike.
        {"/Filter /DCTDecode", redact::text_content, RedactError::Undecodable, "/DCTDecode"},
        {"/Filter [/FlateDecode /ASCIIHexDecode]", redact::text_content, RedactError::Undecodable,
         "[/FlateDecode /ASCIIHexDecode]"},
        {"/Filter /FlateDecode", "not deflate data", RedactError::Undecodable, "/FlateDecode"},
        {"/Filter [/FlateDecode 1]", flated, RedactError::Undecodable, "[/FlateDecode 1]"},
        {"/Filter /FlateDecode /DecodeParms << /Predictor 7 >>", flated, RedactError::Undecodable,
         "/FlateDecode with /DecodeParms << /Predictor 7 >>"},
        // Rows cut short, which readers fill each their own way.
        {"/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 7 >>", flated, RedactError::Undecodable,
         "/FlateDecode with /DecodeParms << /Predictor 12 /Columns 7 >>"},
        // Past what its stored bytes may decode to.
        {"/Filter [/FlateDecode /FlateDecode]", bomb, RedactError::Undecodable,
         "[/FlateDecode /FlateDecode] past " +
             std::to_string(folivant::parser::filters::expansion_limit(bomb.size())) + " bytes"},
        {"", "q BI /W 1 /H 1 /CS /G /BPC 8 ID x EI Q " + redact::text_content, RedactError::InlineImage, ""},
        {"", long_show, RedactError::TooManyOperands, ""},
        {"", lost, RedactError::LostState, ""},
        // Readers read past the Td, and show the text under the box.
        {"", "BT /F1 20 Tf 50 200 Td /P << /A 0 500 Td >> BDC (SECRET) Tj EMC ET", RedactError::OperatorInContainer,
         ""},
        {"", "BT /F1 20 Tf 50 200 Td [0 500 Td] pop (SECRET) Tj ET", RedactError::OperatorInContainer, ""},
    };
    for (const auto& c : cases) {
        edit::EditableDoc doc = edit::load(redact::fixture(c.dict, c.data));
        const std::string before = saved(doc);
        const auto done = folivant::pdf::redact::redact(doc, 0, redact::all_rects());
        ASSERT_FALSE(done) << c.dict;
        EXPECT_EQ(done.error(), c.error);
        EXPECT_EQ(done.error().subject, c.named);
        EXPECT_EQ(saved(doc), before) << c.dict;
    }
    {
        // One stream listed over and over is read again only as far as a
        // page may read again.
        const std::string spaces = flate_of(std::string(256 << 10, ' '));
        edit::EditableDoc doc = edit::load(redact::fixture("/Filter /FlateDecode", spaces));
        cos::object::Array contents(300, cos::object::Object(cos::object::Reference{4, 0}));
        doc.objects.at(3).dict_like()->set("Contents", std::move(contents));
        const std::string before = saved(doc);
        const auto done = folivant::pdf::redact::redact(doc, 0, redact::all_rects());
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error(), RedactError::ContentTooLarge);
        EXPECT_EQ(saved(doc), before);
    }
    edit::EditableDoc doc = edit::load(redact::fixture());
    const std::string before = saved(doc);
    EXPECT_EQ(folivant::pdf::redact::redact(doc, 1, redact::all_rects()), false);
    EXPECT_EQ(saved(doc), before);
}

std::string flate(const std::string& data) {
    return text(folivant::writer::flate_encode(
        cos::ByteView(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())));
}

// Rows of `columns` bytes (the data padded with spaces), each stored as
// its difference from the row above (PNG's Up), or with `png` false from
// the byte to its left (the TIFF predictor).
std::string predicted(std::string data, std::size_t columns, bool png) {
    data.resize((data.size() + columns - 1) / columns * columns, ' ');
    std::string out;
    for (std::size_t at = 0; at < data.size(); at += columns) {
        if (png) out += '\2';
        for (std::size_t i = 0; i < columns; ++i) {
            const std::size_t before = png ? at - columns + i : at + i - 1;
            const bool first = png ? at == 0 : i == 0;
            out += static_cast<char>(data[at + i] - (first ? 0 : data[before]));
        }
    }
    return out;
}

std::string ascii85(const std::string& data) {
    std::string out;
    for (std::size_t at = 0; at < data.size(); at += 4) {
        const std::size_t n = std::min<std::size_t>(4, data.size() - at);
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            value = value << 8 | (i < n ? static_cast<std::uint8_t>(data[at + i]) : 0);
        }
        char group[5];
        for (int i = 4; i >= 0; --i, value /= 85) group[i] = static_cast<char>('!' + value % 85);
        out.append(group, n + 1);
    }
    return out + "~>";
}

// LZW of single-byte codes only, with the code widths a decoder with that
// early change expects.
std::string lzw(const std::string& data, int early_change) {
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    const auto put = [&](unsigned code, int width) {
        buffer = buffer << width | code;
        for (bits += width; bits >= 8; bits -= 8) out += static_cast<char>(buffer >> (bits - 8));
    };
    int width = 9;
    std::size_t entries = 0;
    put(256, width);
    for (std::size_t i = 0; i < data.size(); ++i) {
        put(static_cast<std::uint8_t>(data[i]), width);
        if (i > 0) ++entries;
        if (width < 12 && (std::size_t{1} << width) <= 258 + entries + early_change) ++width;
    }
    put(257, width);
    if (bits > 0) out += static_cast<char>(buffer << (8 - bits));
    return out;
}

// Content whose filters take parameters, or come in a chain, is rewritten
// from what readers decode: the word under the box goes, the rest stays in
// place, and mutool reads the saved page without an error.
TEST(Redact, FilteredContentIsReadAsReadersDecodeIt) {
    FV_REQUIRE_TOOL("pdftotext");
    FV_REQUIRE_TOOL("mutool");
    // Long enough for LZW codes to grow past nine bits.
    const std::string content = "% " + std::string(400, '-') + "\n" + redact::text_content;
    const struct {
        const char* name;
        std::string dict;
        std::string data;
    } cases[] = {
        {"PNG predictors", "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 5 >>",
         flate(predicted(content, 5, true))},
        {"TIFF predictor", "/Filter /Fl /DecodeParms << /Predictor 2 /Columns 9 /Colors 1 /BitsPerComponent 8 >>",
         flate(predicted(content, 9, false))},
        {"ASCII85 and Flate", "/Filter [/ASCII85Decode /FlateDecode]", ascii85(flate(content))},
        {"LZW without early change", "/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>", lzw(content, 0)},
        {"LZW with early change", "/Filter [/LZWDecode] /DecodeParms [null]", lzw(content, 1)},
    };
    TempDir dir;
    write_file(dir.file("before.pdf"), redact::fixture());
    const auto before = words(dir.file("before.pdf"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        edit::EditableDoc doc = edit::load(redact::fixture(c.dict, c.data));
        const auto done = folivant::pdf::redact::redact(doc, 0, redact::all_rects());
        ASSERT_TRUE(done) << folivant::pdf::redact::message(done.error());
        const auto file = dir.file("after.pdf");
        write_file(file, saved(doc));
        const auto after = words(file);
        EXPECT_FALSE(after.contains("SECRET"));
        for (const std::string kept : {"Visible", "words", "Public", "line"}) {
            ASSERT_EQ(after.count(kept), 1u) << kept;
            EXPECT_NEAR(after.find(kept)->second.x0, before.find(kept)->second.x0, 0.01) << kept;
            EXPECT_NEAR(after.find(kept)->second.y0, before.find(kept)->second.y0, 0.01) << kept;
        }
        const RunResult drawn = run(with_timeout("mutool draw -o " + quote(dir.file("after.png").string()) + " " +
                                                 quote(file.string())));
        EXPECT_EQ(drawn.exit_code, 0) << drawn.out;
        EXPECT_EQ(drawn.out.find("error"), std::string::npos) << drawn.out;
    }
}

// Marked content keeps its alternate texts unless the box takes something
// from it: a span cut by the box reads as what is left of it, one outside
// it still reads as its /ActualText, whether the list is inline or named
// in /Properties that the page shares with another page, which keeps the
// list as it was; a span cut by the box names a list of its own.
TEST(Redact, MarkedContentKeepsItsMeaningOutsideTheBox) {
    FV_REQUIRE_TOOL("pdftotext");
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 400 300] >>");
    const std::string resources = "/Resources << /Font << /F1 5 0 R >> /Properties 6 0 R >>";
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R " + resources + " >>");
    pdf.obj(4, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R " + resources + " >>");
    pdf.obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 32 "
               "/LastChar 255 /Widths " + redact::helvetica_widths() + " >>");
    pdf.obj(6, "<< /MCin << /ActualText (SharedSecret) >> /MCout << /ActualText (NamedWord) >> >>");
    pdf.obj(7, redact::stream("", "BT /F1 20 Tf 50 200 Td /Span << /ActualText (InlineSecret) >> BDC (SECRET kept) Tj "
                                  "EMC ET\n"
                                  "BT /F1 20 Tf 50 150 Td /Span /MCin BDC (HIDDEN shown) Tj EMC ET\n"
                                  "BT /F1 20 Tf 50 100 Td /Span << /ActualText (FlagWord) >> BDC (XXXX) Tj EMC ET\n"
                                  "BT /F1 20 Tf 50 50 Td /Span /MCout BDC (YYYY) Tj EMC ET\n"
                                  "BT /F1 20 Tf 250 50 Td /Span /MCin BDC (WWWW) Tj EMC ET\n"));
    pdf.obj(8, redact::stream("", "BT /F1 20 Tf 50 150 Td /Span /MCin BDC (ZZZZ) Tj EMC ET"));
    pdf.table("<< /Root 1 0 R /Size 9 >>");
    edit::EditableDoc doc = edit::load(pdf.bytes);
    const auto [s0, s1] = redact::word_span("", "SECRET");
    const auto [h0, h1] = redact::word_span("", "HIDDEN");
    ASSERT_TRUE(folivant::pdf::redact::redact(doc, 0, {{s0 + 1, 195, s1 - 1, 215}, {h0 + 1, 145, h1 - 1, 165}})
                    .value_or(false));
    TempDir dir;
    const auto file = dir.file("after.pdf");
    write_file(file, saved(doc));
    const auto page_text = [&](int page) {
        const std::string n = std::to_string(page);
        const RunResult r = run(with_timeout("pdftotext -f " + n + " -l " + n + " " + quote(file.string()) + " -"));
        EXPECT_EQ(r.exit_code, 0) << r.out;
        std::istringstream in(r.out);
        std::vector<std::string> words;
        for (std::string word; in >> word;) words.push_back(word);
        std::sort(words.begin(), words.end());
        return words;
    };
    EXPECT_EQ(page_text(1), (std::vector<std::string>{"FlagWord", "WWWW", "YYYY", "kept", "shown"}));
    // pdftotext reads no named list: pikepdf gives each span's /ActualText.
    static const char* spans = R"py(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
for page in pdf.pages:
    named = page.obj.Resources.get('/Properties', {})
    texts = []
    for operands, op in pikepdf.parse_content_stream(page):
        if str(op) == 'BDC':
            props = operands[1] if isinstance(operands[1], pikepdf.Dictionary) else named[str(operands[1])]
            texts.append(str(props.get('/ActualText', '-')))
    print(' '.join(texts))
)py";
    const RunResult r = run_python(spans, {file.string()});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, "- - FlagWord NamedWord SharedSecret\nSharedSecret\n");
    EXPECT_EQ(redact::scan(file, {"InlineSecret", "SECRET", "HIDDEN"}), "");
}

// Nested past the graphics states kept, text is still measured where it
// is shown: the oldest states go, and neither content that leaves q open
// nor balanced q and Q within lose their place.
TEST(Redact, TextUnderManyOpenGraphicsStatesIsRemoved) {
    FV_REQUIRE_TOOL("pdftotext");
    TempDir dir;
    for (const std::size_t open : {std::size_t{4096}, folivant::pdf::find::max_saved_states + 10}) {
        SCOPED_TRACE(open);
        std::string content = "BT /F1 20 Tf 50 100 Td (Public) Tj ET ";
        for (std::size_t i = 0; i < open; ++i) content += "q ";
        content += "1 0 0 1 200 0 cm q 2 0 0 2 0 0 cm Q BT /F1 20 Tf 50 200 Td (Secret) Tj ET\n";
        const std::string original = redact::fixture("", content);
        write_file(dir.file("before.pdf"), original);
        edit::EditableDoc doc = edit::load(original);
        const auto [x0, x1] = redact::word_span("", "Secret");
        ASSERT_TRUE(folivant::pdf::redact::redact(doc, 0, {{x0 + 201, 195, x1 + 199, 215}}).value_or(false));
        write_file(dir.file("after.pdf"), saved(doc));
        EXPECT_TRUE(words(dir.file("before.pdf")).contains("Secret"));
        const auto after = words(dir.file("after.pdf"));
        EXPECT_FALSE(after.contains("Secret"));
        EXPECT_TRUE(after.contains("Public"));
    }
}

TEST(Redact, SharedContentSurvivesOnTheOtherPage) {
    // Two pages drawing the same content stream: the other page keeps it.
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 400 300] >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>");
    pdf.obj(4, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>");
    pdf.obj(5, redact::stream("", "BT /F1 20 Tf 50 200 Td (SECRET) Tj ET"));
    pdf.table("<< /Root 1 0 R /Size 6 >>");
    edit::EditableDoc doc = edit::load(pdf.bytes);
    ASSERT_TRUE(folivant::pdf::redact::redact(doc, 0, {{0, 0, 400, 300}}).value_or(false));
    const auto* stream = doc.objects.at(5).as_stream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(text(stream->data), "BT /F1 20 Tf 50 200 Td (SECRET) Tj ET");

    // Per page of the saved file: whether its content shows the text, and
    // its media box.
    static const char* code = R"py(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
for page in pdf.pages:
    contents = page.obj.Contents
    parts = list(contents) if isinstance(contents, pikepdf.Array) else [contents]
    data = b''.join(part.read_bytes() for part in parts)
    print(b'(SECRET) Tj' in data, ' '.join(str(int(v)) for v in page.mediabox))
)py";
    TempDir dir;
    write_file(dir.file("saved.pdf"), saved(doc));
    const RunResult r = run_python(code, {dir.file("saved.pdf").string()});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, "False 0 0 400 300\nTrue 0 0 400 300\n");
}

TEST(Redact, AFieldLosingItsOnlyWidgetLeavesTheFormTree) {
    // The second time a damaged tree also lists the widget under a field
    // that is not its parent: that field goes at the save.
    for (const bool listed_elsewhere : {false, true}) {
        SCOPED_TRACE(listed_elsewhere);
        RawPdf pdf;
        pdf.obj(1, std::string("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 7 0 R") +
                       (listed_elsewhere ? " 9 0 R" : "") + "] >> >>");
        pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Annots [5 0 R 8 0 R] >>");
        pdf.obj(5, "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [10 10 50 30] >>");
        pdf.obj(6, "<< /FT /Tx /T (secret) /V (KIDVALUE) /Kids [5 0 R] >>");
        pdf.obj(7, "<< /FT /Tx /T (other) /V (KEPT) /Kids [8 0 R] >>");
        pdf.obj(8, "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [200 200 250 220] >>");
        pdf.obj(9, "<< /FT /Tx /T (stray) /V (STRAYVALUE) /Kids [5 0 R] >>");
        pdf.table("<< /Root 1 0 R /Size 10 >>");
        edit::EditableDoc doc = edit::load(pdf.bytes);
        ASSERT_TRUE(folivant::pdf::redact::redact(doc, 0, {{0, 0, 100, 100}}).value_or(false));
        if (!listed_elsewhere) {
            EXPECT_EQ(doc.field_names(), std::vector<std::string>{"other"});
        }
        const std::string file = saved(doc);
        EXPECT_EQ(edit::load(file).field_names(), std::vector<std::string>{"other"});
        EXPECT_EQ(file.find("KIDVALUE"), std::string::npos);
        EXPECT_EQ(file.find("STRAYVALUE"), std::string::npos);
        EXPECT_NE(file.find("KEPT"), std::string::npos);
    }
}

// A removed widget's field inherits its value from the top of a long chain
// of fields: the whole chain leaves. The second time a damaged tree also
// lists the widget at the foot of another long chain, which the save
// takes out.
TEST(Redact, ALongFieldChainLeavesWithItsWidget) {
    constexpr std::uint32_t chain = 100;  // fields 10, 11, ... the last the widget's parent
    constexpr std::uint32_t stray = 200;  // fields 200, 201, ... the last listing the widget
    for (const bool listed_elsewhere : {false, true}) {
        SCOPED_TRACE(listed_elsewhere);
        RawPdf pdf;
        pdf.obj(1, std::string("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 6 0 R") +
                       (listed_elsewhere ? " 200 0 R" : "") + "] >> >>");
        pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Annots [5 0 R 6 0 R] >>");
        pdf.obj(5, "<< /Type /Annot /Subtype /Widget /Parent " + std::to_string(10 + chain - 1) +
                       " 0 R /Rect [10 10 50 30] >>");
        pdf.obj(6, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (other) /V (KEPT) /Rect [200 200 250 220] >>");
        const auto add_chain = [&](std::uint32_t first, const std::string& value) {
            for (std::uint32_t i = 0; i < chain; ++i) {
                const std::string kid = i + 1 < chain ? std::to_string(first + i + 1) + " 0 R" : "5 0 R";
                const std::string up =
                    i == 0 ? "/FT /Tx /V (" + value + ")" : "/Parent " + std::to_string(first + i - 1) + " 0 R";
                pdf.obj(first + i, "<< " + up + " /T (f" + std::to_string(i) + ") /Kids [" + kid + "] >>");
            }
        };
        add_chain(10, "TOPVALUE");
        if (listed_elsewhere) add_chain(stray, "STRAYVALUE");
        pdf.table("<< /Root 1 0 R /Size " + std::to_string(stray + chain) + " >>");
        edit::EditableDoc doc = edit::load(pdf.bytes);
        ASSERT_TRUE(folivant::pdf::redact::redact(doc, 0, {{0, 0, 100, 100}}).value_or(false));
        const std::string file = saved(doc);
        EXPECT_EQ(file.find("TOPVALUE"), std::string::npos);
        EXPECT_EQ(file.find("STRAYVALUE"), std::string::npos);
        EXPECT_EQ(edit::load(file).field_names(), std::vector<std::string>{"other"});
    }
}

TEST(Redact, APageListedAsAnAnnotationStaysAPage) {
    // A damaged file names the second page among the first one's annotations.
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 400 300] >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /Annots [4 0 R] >>");
    pdf.obj(4, "<< /Type /Page /Parent 2 0 R /Rect [0 0 10 10] >>");
    pdf.table("<< /Root 1 0 R /Size 5 >>");
    edit::EditableDoc doc = edit::load(pdf.bytes);
    ASSERT_TRUE(folivant::pdf::redact::redact(doc, 0, {{0, 0, 100, 100}}).value_or(false));
    EXPECT_TRUE(doc.objects.contains(4));
    const std::string file = saved(doc);
    EXPECT_EQ(edit::load(file).pages.size(), 2u);
}

}  // namespace

// A rectangle of any finite size is painted: its box is written as four
// numbers readers take, and covers the page where it should.
TEST(Redact, HugeRectanglesArePainted) {
    FV_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    const struct {
        Rect rect;
        double band_y0, band_y1;  // what must be black: the page's rows between these
    } cases[] = {
        {{-1e61, -1e61, 1e61, 1e61}, 0, 300},
        {{1.7e308, 1.7e308, -1.7e308, -1.7e308}, 0, 300},
        {{-1e300, 100, 1e300, 200}, 100, 200},
    };
    for (const auto& c : cases) {
        edit::EditableDoc doc = edit::load(redact::fixture());
        ASSERT_TRUE(folivant::pdf::redact::redact(doc, 0, {c.rect}).value_or(false));
        const std::string file = saved(doc);
        EXPECT_TRUE(std::regex_search(file, std::regex(R"(\nq\n0 g\n(-?[0-9.]+ ){4}re\nf\nQ\n)"))) << c.rect[0];
        write_file(dir.file("huge.pdf"), file);
        const std::string painted = pixels(dir.file("huge.pdf"), dir.file("huge"));
        ASSERT_EQ(painted.size(), 400u * 300 * 3);
        std::size_t wrong = 0;
        for (int row = 0; row < 300; ++row) {
            const double y = 300 - row - 0.5;
            if (y < c.band_y0 + 1 || y > c.band_y1 - 1) continue;
            const std::size_t start = static_cast<std::size_t>(row) * 400 * 3;
            for (std::size_t at = start; at < start + 400 * 3; ++at) {
                wrong += static_cast<unsigned char>(painted[at]) >= 10 ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0u) << c.rect[0] << " " << c.rect[1];
    }
}

// Numbers too large for a double (and what arithmetic on them gives) are
// written as numbers: the largest double of their sign, with a point, or 0
// for no number at all. The saved page reads in mutool and qpdf without an
// error.
TEST(Redact, NumbersPastADoubleAreWrittenAsNumbers) {
    FV_REQUIRE_TOOL("mutool");
    FV_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const std::string huge(400, '9');
    const std::string content = "0 0 1 rg 10 10 " + huge + " 20 re f -" + huge + ".5 0 m 100 100 l S\n" +
                                "BT /F1 " + huge + " Tf 50 200 Td (SECRET) Tj 2 " + huge + " (x) \" ET\n" +
                                redact::text_content;
    edit::EditableDoc doc = edit::load(redact::fixture("", content));
    ASSERT_TRUE(folivant::pdf::redact::redact(doc, 0, redact::all_rects()).value_or(false));
    const std::string file = saved(doc);
    EXPECT_FALSE(std::regex_search(file, std::regex(R"(\b(inf|nan)\b)", std::regex::icase)));
    char largest[400];
    const auto end = std::to_chars(largest, largest + sizeof largest, std::numeric_limits<double>::max(),
                                   std::chars_format::fixed)
                         .ptr;
    const std::string digits = std::string(largest, end) + ".0";
    EXPECT_NE(file.find("10 10 " + digits + " 20 re"), std::string::npos);
    EXPECT_NE(file.find("-" + digits + " 0 m"), std::string::npos);
    write_file(dir.file("huge.pdf"), file);
    const RunResult checked = run(with_timeout("qpdf --check " + quote(dir.file("huge.pdf").string())));
    EXPECT_EQ(checked.exit_code, 0) << checked.out;
    const RunResult drawn = run(with_timeout("mutool draw -o " + quote(dir.file("huge.png").string()) + " " +
                                             quote(dir.file("huge.pdf").string())));
    EXPECT_EQ(drawn.exit_code, 0) << drawn.out;
    EXPECT_EQ(drawn.out.find("error"), std::string::npos) << drawn.out;
}

namespace {

// The share of pixels outside `box` (points, grown by 3 on every side)
// whose colour differs by more than 64 in a channel, for each pair of
// renderings at 36 dpi of a page 612 points high, one line each.
const char* changed_outside_script = R"(
import sys
from PIL import Image, ImageChops
def flat(path):
    im = Image.open(path).convert('RGBA')
    return Image.alpha_composite(Image.new('RGBA', im.size, (255, 255, 255, 255)), im).convert('RGB')
x0, y0, x1, y1 = (float(v) for v in sys.argv[1:5])
for first, second in zip(sys.argv[5::2], sys.argv[6::2]):
    a, b = flat(first), flat(second)
    diff = ImageChops.difference(a, b).point(lambda v: 255 if v > 64 else 0).convert('L').point(lambda v: 255 if v else 0)
    w, h = diff.size
    changed = outside = 0
    data = diff.load()
    for row in range(h):
        y = 612 - (row + 0.5) * 2
        for col in range(w):
            x = (col + 0.5) * 2
            if x0 - 3 < x < x1 + 3 and y0 - 3 < y < y1 + 3:
                continue
            outside += 1
            changed += 1 if data[col, row] else 0
    print('%.6f' % (changed / outside))
)";

}  // namespace

// A heading drawn as a clip (mode 7) with a shading painted through it, as
// gradient headings are made. With the word wholly under the box, nothing
// shows outside the box, as before: the text object that lost every glyph
// still clips everything; with half of it under the box, the rest still
// clips to itself. Outside the box our renderer, pdftoppm and mutool each
// draw the page as they drew it before.
TEST(Redact, AClippingHeadingKeepsItsClipOutsideTheBox) {
    FV_REQUIRE_TOOL("pdftoppm");
    FV_REQUIRE_TOOL("mutool");
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 612] /Contents 4 0 R /Resources << /Font << /F1 5 "
               "0 R >> /Shading << /Sh0 6 0 R >> >> >>");
    pdf.obj(4, redact::stream("", "q BT 7 Tr /F1 40 Tf 60 500 Td (ZORBAN) Tj ET /Sh0 sh Q\n"
                                  "BT /F1 12 Tf 60 300 Td (Body text) Tj ET"));
    pdf.obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>");
    pdf.obj(6, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 400 0] /Extend [true true] /Function "
               "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>");
    pdf.table("<< /Root 1 0 R /Size 7 >>");

    TempDir dir;
    // Each rendering of the file at 36 dpi: ours, pdftoppm's, mutool's.
    const auto render = [&](const std::string& file, const std::string& stem) {
        write_file(dir.file(stem + ".pdf"), file);
        auto reader = folivant::parser::reader::PdfReader::parse_with_password(folivant::cos::as_bytes(file), {});
        EXPECT_TRUE(reader);
        folivant::render::RenderOptions options;
        options.scale = 0.5f;
        options.background = {{255, 255, 255, 255}};
        const auto png = folivant::render::render_page_to_png(*reader, reader->pages().at(0), options);
        EXPECT_TRUE(png);
        if (png) write_file(dir.file(stem + "-ours.png"), *png);
        const std::string pdf_path = quote(dir.file(stem + ".pdf").string());
        EXPECT_EQ(run(with_timeout("pdftoppm -r 36 -png -singlefile " + pdf_path + " " +
                                   quote(dir.file(stem + "-poppler").string())))
                      .exit_code,
                  0);
        EXPECT_EQ(run(with_timeout("mutool draw -q -r 36 -o " + quote(dir.file(stem + "-mupdf.png").string()) + " " +
                                   pdf_path + " 1"))
                      .exit_code,
                  0);
    };
    render(pdf.bytes, "before");
    // The glyph boxes span 492 to 532; ZOR ends at 144.44 and BAN at 231.08.
    for (const Rect& box : {Rect{55, 480, 240, 540}, Rect{55, 480, 144, 540}}) {
        SCOPED_TRACE(box[2]);
        edit::EditableDoc doc = edit::load(pdf.bytes);
        ASSERT_TRUE(folivant::pdf::redact::redact(doc, 0, {box}).value_or(false));
        render(saved(doc), "after");
        std::vector<std::string> args;
        for (const double v : box) args.push_back(std::to_string(v));
        for (const char* renderer : {"ours", "poppler", "mupdf"}) {
            args.push_back(dir.file(std::string("before-") + renderer + ".png").string());
            args.push_back(dir.file(std::string("after-") + renderer + ".png").string());
        }
        const RunResult shares = run_python(changed_outside_script, args);
        ASSERT_EQ(shares.exit_code, 0) << shares.out;
        std::istringstream lines(shares.out);
        for (const char* renderer : {"ours", "pdftoppm", "mutool"}) {
            double share = 1;
            lines >> share;
            EXPECT_LT(share, 0.002) << renderer;
        }
    }
}
