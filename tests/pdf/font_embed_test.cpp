/*
 * Tests embedding a font subset as a Type0 font over a CID font, with a descriptor, a program
 * stream, an optional CIDSet and a ToUnicode CMap. Some tests shape real text, pass the recorded
 * glyphs and their text to build_font, write a one-page file and check it with poppler and qpdf.
 * Others inspect the objects build_font appends to a writer::Document, in order, and test the
 * helpers for subset tags, names, unit scaling, flags and CMaps. record_run has to run before
 * build_font, because the subset is cut from the usage it fills. The content codes then have to be
 * renumbered through subset.new_gid.
 */
#include <gtest/gtest.h>

#include <set>

#include "cos/utf8.hpp"
#include "fonts/shape.hpp"
#include "pdf/font.hpp"
#include "pdf/to_unicode.hpp"
#include "support/hex.hpp"
#include "support/test_fonts.hpp"
#include "support/tools.hpp"
#include "writer/document.hpp"

using namespace folivant;
using namespace folivant::cos::object;
using folivant::pdf::font::build_font;
using folivant::pdf::font::FontUsage;
using namespace fvtest::fonts;

namespace {

// Records what one shaped run shows, as the document serialisation does:
// every glyph, and for the first glyph of each cluster the text from its
// cluster to the next larger one.
cos::Bytes record_run(const fonts::font::Font& font, const std::string& text, FontUsage& usage) {
    // Cluster values are byte offsets into text, as the substr below uses them. Collecting every
    // start first lets each cluster find where the next one begins.
    const auto glyphs = fonts::shape::shape(font, text, false);
    std::set<std::uint32_t> starts;
    for (const auto& g : glyphs) starts.insert(g.cluster);
    std::set<std::uint32_t> seen;
    std::vector<std::uint16_t> ids;
    for (const auto& g : glyphs) {
        usage.glyphs.insert(g.glyph_id);
        ids.push_back(g.glyph_id);
        // Only the first glyph of a cluster carries text. Later glyphs of the same cluster are
        // still added to usage.glyphs and to the codes, but get no text entry. For "fine", an fi
        // ligature at cluster 0 with the next start at 2 records "fi".
        if (!seen.insert(g.cluster).second) continue;
        const auto next = starts.upper_bound(g.cluster);
        // The last cluster runs to the end of the text.
        const std::size_t end = next == starts.end() ? text.size() : *next;
        usage.text.emplace(g.glyph_id, text.substr(g.cluster, end - g.cluster));
    }
    cos::Bytes codes;
    // Each original glyph id becomes two big-endian bytes, the two-byte codes an Identity-H font
    // reads.
    for (std::uint16_t id : ids) {
        codes.push_back(static_cast<std::uint8_t>(id >> 8));
        codes.push_back(static_cast<std::uint8_t>(id));
    }
    return codes;
}

// A one-page file showing `text` in `font` at 24 points, with the content
// stream written by hand: the codes are the subset's glyph ids.
struct Written {
    cos::Bytes file;
    pdf::font::BuiltFont built;
};

Written one_page(const fonts::font::Font& font, const std::string& text,
                 pdf::font::EmbedOptions options) {
    FontUsage usage;
    const cos::Bytes full_codes = record_run(font, text, usage);
    // Catalog and page tree are reserved first so they take numbers 1 and 2, and the font objects
    // follow them.
    writer::Document doc(HeaderVersion::V1_7);
    const Reference catalog = doc.reserve();
    const Reference pages = doc.reserve();
    // Font index 0 gives the subset tag AAAAAA that the poppler checks expect.
    auto built = build_font(doc, font, usage, 0, options);
    EXPECT_TRUE(built.has_value());
    cos::Bytes codes;
    // The codes are read back in pairs and renumbered to the subset's glyph ids. A glyph the
    // subset lacks would be written as 0.
    for (std::size_t i = 0; i + 1 < full_codes.size(); i += 2) {
        const auto id = built->subset.new_gid(static_cast<std::uint16_t>(full_codes[i] << 8 | full_codes[i + 1]));
        codes.push_back(static_cast<std::uint8_t>(id.value_or(0) >> 8));
        codes.push_back(static_cast<std::uint8_t>(id.value_or(0)));
    }
    // The renumbered codes are shown as one hex string with Tj, under resource name F0 at 24
    // points.
    const std::string content = "BT /F0 24 Tf 72 700 Td <" + fvtest::hex(codes) + "> Tj ET";
    const Reference stream = doc.add(Stream{Dict(), cos::to_bytes(content)});
    const Reference page = doc.add(
        Dict()
            .with("Type", Name("Page"))
            .with("Parent", pages)
            .with("MediaBox", Array{0, 0, 612, 792})
            .with("Resources", Dict().with("Font", Dict().with("F0", built->font)))
            .with("Contents", stream));
    // assign fills the numbers reserved above, once the page that refers to the tree exists.
    doc.assign(pages, Dict().with("Type", Name("Pages")).with("Kids", Array{page}).with("Count", 1));
    doc.assign(catalog, Dict().with("Type", Name("Catalog")).with("Pages", pages));
    doc.root = catalog;
    auto file = doc.write();
    EXPECT_TRUE(file.has_value());
    return {*file, std::move(*built)};
}

// Checks a written file three ways. The font listing must contain the expected name and type. The
// extracted text must contain text. A render must exit with code 0 and print nothing.
void check_with_poppler(const cos::Bytes& file, const std::string& text, const std::string& type) {
    FV_REQUIRE_TOOL("pdffonts");
    FV_REQUIRE_TOOL("pdftotext");
    FV_REQUIRE_TOOL("pdftoppm");
    fvtest::TempDir dir;
    const auto path = dir.file("font.pdf");
    fvtest::write_file(path, file);
    const auto fonts = fvtest::run("pdffonts " + fvtest::quote(path.string()));
    ASSERT_EQ(fonts.exit_code, 0) << fonts.out;
    // name, type, encoding, then embedded, subset and Unicode map
    EXPECT_NE(fonts.out.find(type), std::string::npos) << fonts.out;
    // The spacing matches pdffonts' fixed-width columns, so this requires Identity-H followed by
    // three yes columns.
    EXPECT_NE(fonts.out.find("Identity-H       yes yes yes"), std::string::npos) << fonts.out;
    const auto extracted = fvtest::run("pdftotext -enc UTF-8 " + fvtest::quote(path.string()) + " -");
    ASSERT_EQ(extracted.exit_code, 0);
    // The text only comes back whole if the ToUnicode map covers every code, ligatures and
    // characters outside the BMP included.
    EXPECT_NE(extracted.out.find(text), std::string::npos) << extracted.out;
    // Rendering reads the font program; poppler reports any fault on stderr.
    const auto render = fvtest::run("pdftoppm -r 20 -png " + fvtest::quote(path.string()) + " " +
                                    fvtest::quote(dir.file("page").string()));
    EXPECT_EQ(render.exit_code, 0);
    EXPECT_EQ(render.out, "");
}

}  // namespace

// A ligature (fi) and a character outside the BMP (U+10300) come back from
// the file through the ToUnicode map.
TEST(FontEmbed, TrueTypeFontInPoppler) {
    FV_LOAD_FONT(font, kDejaVuSans);
    const std::string text = "fine \xF0\x90\x8C\x80 AVA";
    // With cidset requested, the descriptor also carries a /CIDSet stream.
    const auto written = one_page(font, text, {.cidset = true});
    check_with_poppler(written.file, text, "AAAAAA+DejaVuSans                    CID TrueType");
    // qpdf additionally checks the file's structure and streams.
    FV_REQUIRE_TOOL("qpdf");
    fvtest::TempDir dir;
    fvtest::write_file(dir.file("f.pdf"), written.file);
    const auto check = fvtest::run("qpdf --check " + fvtest::quote(dir.file("f.pdf").string()));
    EXPECT_EQ(check.exit_code, 0) << check.out;
}

TEST(FontEmbed, CffFontInPoppler) {
    FV_LOAD_FONT(font, kNimbusSans);
    const std::string text = "Office fjord";
    // Default options embed the program in its OpenType wrapper, which pdffonts marks "(OT)".
    const auto written = one_page(font, text, {});
    check_with_poppler(written.file, text, "AAAAAA+NimbusSans-Regular            CID Type 0C (OT)");
    // The bare CFF program, as files before PDF 1.6 hold it, and both forms
    // made CID-keyed for a CIDSet.
    const auto bare = one_page(font, text, {.bare_cff = true});
    // The bare program has no "(OT)" suffix, and trailing spaces fill the column.
    check_with_poppler(bare.file, text, "AAAAAA+NimbusSans-Regular            CID Type 0C      ");
    const auto cid = one_page(font, text, {.cidset = true});
    check_with_poppler(cid.file, text, "AAAAAA+NimbusSans-Regular            CID Type 0C (OT)");
    const auto bare_cid = one_page(font, text, {.cidset = true, .bare_cff = true});
    check_with_poppler(bare_cid.file, text, "AAAAAA+NimbusSans-Regular            CID Type 0C      ");
}

// The objects and their keys, in the order they are added.
TEST(FontEmbed, ObjectsInOrder) {
    FV_LOAD_FONT(font, kLiberationSans);
    for (bool cidset : {true, false}) {
        writer::Document doc(HeaderVersion::V1_7);
        FontUsage usage;
        usage.glyphs = {68, 36};
        usage.text = {{36, "A"}, {68, ""}};
        // Index 27 gives tag AAAABB, since 27 = 1 × 26 + 1 and so the last two letters are B.
        const auto built = build_font(doc, font, usage, 27, {.cidset = cidset});
        ASSERT_TRUE(built.has_value());
        // Subset glyphs are numbered in ascending order of original id after glyph 0, so 36
        // becomes 1 and 68 becomes 2.
        EXPECT_EQ(built->subset.new_gid(36), 1);
        EXPECT_EQ(built->subset.new_gid(68), 2);
        // The objects are program, optional CIDSet, descriptor, CID font, ToUnicode and Type0.
        // objects[0] is an unused slot, so indices equal object numbers.
        const std::size_t n = cidset ? 6 : 5;
        ASSERT_EQ(doc.objects.size(), n + 1);
        const auto& program = *doc.objects[1]->as_stream();
        EXPECT_EQ(program.data, built->subset.data);
        EXPECT_EQ(Object(program.dict).to_bytes(),
                  cos::to_bytes("<< /Length1 " + std::to_string(program.data.size()) + " >>"));
        if (cidset) {
            const auto& set = *doc.objects[2]->as_stream();
            EXPECT_TRUE(set.dict.empty());
            // Bits are read from the most significant end, so 0xE0 marks CIDs 0, 1 and 2.
            EXPECT_EQ(set.data, cos::Bytes{0xE0});  // three glyphs
        }
        // d is the descriptor's number, placed after the program and, when present, the CIDSet.
        const std::size_t d = cidset ? 3 : 2;
        const std::string base = "/AAAABB+LiberationSans";
        const std::string descriptor =
            "<< /Type /FontDescriptor /FontName " + base +
            " /Flags 32 /FontBBox [-544 -303 1302 980] /ItalicAngle 0 /Ascent 905 /Descent -212"
            " /CapHeight 688 /StemV 98 /FontFile2 1 0 R" +
            (cidset ? std::string(" /CIDSet 2 0 R") : "") + " >>";
        EXPECT_EQ(fvtest::text(doc.objects[d]->to_bytes()), descriptor);
        // One /W run starting at CID 0, with one width per subset glyph, glyph 0 included.
        const std::string widths = "[0 [750 667 556]]";
        EXPECT_EQ(fvtest::text(doc.objects[d + 1]->to_bytes()),
                  "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + base +
                      " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                      " /FontDescriptor " + std::to_string(d) + " 0 R /CIDToGIDMap /Identity"
                      " /DW 1000 /W " + widths + " >>");
        const auto& cmap = *doc.objects[d + 2]->as_stream();
        EXPECT_TRUE(cmap.dict.empty());
        // Glyph 68 had empty text and gets no bfchar entry, so the block holds a single mapping.
        EXPECT_NE(fvtest::text(cmap.data).find("1 beginbfchar\n<0001> <0041>\nendbfchar\n"),
                  std::string::npos);
        EXPECT_EQ(fvtest::text(doc.objects[d + 3]->to_bytes()),
                  "<< /Type /Font /Subtype /Type0 /BaseFont " + base +
                      " /Encoding /Identity-H /DescendantFonts [" + std::to_string(d + 1) +
                      " 0 R] /ToUnicode " + std::to_string(d + 2) + " 0 R >>");
        // The returned reference is the Type0 font, the last object added.
        EXPECT_EQ(built->font.num, d + 3);
    }
}

TEST(FontEmbed, CffProgramIsOpenType) {
    FV_LOAD_FONT(font, kNimbusSans);
    writer::Document doc(HeaderVersion::V1_7);
    FontUsage usage;
    usage.glyphs = {36};
    const auto built = build_font(doc, font, usage, 0, {});
    ASSERT_TRUE(built.has_value());
    // A CFF-flavoured font goes into /FontFile3 with /Subtype /OpenType, the whole OpenType
    // program.
    EXPECT_EQ(fvtest::text(Object(doc.objects[1]->as_stream()->dict).to_bytes()),
              "<< /Subtype /OpenType >>");
    const std::string descriptor = fvtest::text(doc.objects[2]->to_bytes());
    EXPECT_NE(descriptor.find("/FontFile3 1 0 R"), std::string::npos) << descriptor;
    const std::string cid_font = fvtest::text(doc.objects[3]->to_bytes());
    EXPECT_NE(cid_font.find("/Subtype /CIDFontType0"), std::string::npos);
    // Unlike the TrueType case, the CID font here carries no CIDToGIDMap.
    EXPECT_EQ(cid_font.find("CIDToGIDMap"), std::string::npos);

    // Bare: the CFF table alone (version 1 header), the rest unchanged.
    writer::Document bare_doc(HeaderVersion::V1_4);
    // The bare option is the form for files before PDF 1.6, so this document is version 1.4.
    ASSERT_TRUE(build_font(bare_doc, font, usage, 0, {.bare_cff = true}).has_value());
    const Stream& bare = *bare_doc.objects[1]->as_stream();
    EXPECT_EQ(fvtest::text(Object(bare.dict).to_bytes()), "<< /Subtype /CIDFontType0C >>");
    ASSERT_GE(bare.data.size(), 4u);
    // The first byte of a CFF header is its major version, 1.
    EXPECT_EQ(bare.data[0], 1);
    // Only the program stream differs; the CID font dictionary matches the OpenType one byte for
    // byte.
    EXPECT_EQ(fvtest::text(bare_doc.objects[3]->to_bytes()), cid_font);
}

TEST(FontEmbed, NamesAndNumbers) {
    using namespace folivant::pdf::font;
    // Tags are six base-26 letters with A = 0 and the least significant letter last.
    EXPECT_EQ(subset_tag(0), "AAAAAA");
    EXPECT_EQ(subset_tag(1), "AAAAAB");
    EXPECT_EQ(subset_tag(26), "AAAABA");
    EXPECT_EQ(subset_tag(27), "AAAABB");
    // 26^6 would need a seventh letter, so it wraps back to all A.
    EXPECT_EQ(subset_tag(308915776), "AAAAAA");  // 26^6: the top digit wraps
    // Spaces and dots are dropped while +, _ and - are kept. The second case shows that non-ASCII
    // bytes are dropped too, leaving nothing after the tag.
    EXPECT_EQ(embedded_font_name(0, "My Font.Pro"), "AAAAAA+MyFontPro");
    EXPECT_EQ(embedded_font_name(0, ". \xC3\xA9"), "AAAAAA+");
    EXPECT_EQ(embedded_font_name(0, "ABCDEF+Name_x-1"), "AAAAAA+ABCDEF+Name_x-1");
    // Font units are scaled to 1000 per em and rounded, e.g. -1000 × 1000 / 2048 = -488.28 → -488
    // and 2000 × 1000 / 2048 = 976.56 → 977.
    const std::int64_t bbox[] = {to_text_space(-1000, 2048), to_text_space(-500, 2048),
                                 to_text_space(2000, 2048), to_text_space(1500, 2048)};
    EXPECT_EQ(std::vector<std::int64_t>(std::begin(bbox), std::end(bbox)),
              (std::vector<std::int64_t>{-488, -244, 977, 732}));
    EXPECT_EQ(to_text_space(1, 2000), 1);   // 0.5 rounds away from zero
    EXPECT_EQ(to_text_space(-1, 2000), -1);
    // cidset_bytes(n) sets n bits from the top: 11 gives eight in the first byte and three in the
    // second (0xE0), while 16 fills exactly two bytes.
    EXPECT_EQ(cidset_bytes(11), (cos::Bytes{0xFF, 0xE0}));
    EXPECT_EQ(cidset_bytes(16), (cos::Bytes{0xFF, 0xFF}));
}

TEST(FontEmbed, DescriptorFlags) {
    FV_LOAD_FONT(font, kLiberationSans);
    fonts::font::Font f = font;
    f.serif = true;
    f.monospaced = true;
    f.italic = false;
    f.italic_angle = 0;
    // 35 = 32 (nonsymbolic) + 2 (serif) + 1 (fixed pitch).
    EXPECT_EQ(pdf::font::descriptor_flags(f), 35);
    f.serif = f.monospaced = false;
    f.italic = true;
    // 96 = 32 (nonsymbolic) + 64 (italic).
    EXPECT_EQ(pdf::font::descriptor_flags(f), 96);
    f.italic = false;
    f.italic_angle = -3;
    // A nonzero italic angle alone also sets the italic bit.
    EXPECT_EQ(pdf::font::descriptor_flags(f), 96);
}

TEST(FontEmbed, ToUnicodeCMap) {
    using folivant::pdf::font::to_unicode_cmap;
    // Even an empty map has the full header and trailer, with no bfchar block.
    const std::string empty = fvtest::text(to_unicode_cmap({}));
    const std::string header =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n"
        "<0000> <FFFF>\nendcodespacerange\n";
    const std::string trailer = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    // Pinning the header length makes any changed byte in it fail the test.
    EXPECT_EQ(header.size(), 238u);
    EXPECT_EQ(empty, header + trailer);

    const std::string one = fvtest::text(
        to_unicode_cmap({{5, "fi"}, {0x1A2B, "\xF0\x9F\x98\x80"}, {7, "\xC3\xA9"}}));
    EXPECT_EQ(one, header +
                       "3 beginbfchar\n<0005> <00660069>\n<1A2B> <D83DDE00>\n<0007> <00E9>\n"
                       "endbfchar\n" + trailer);

    std::vector<std::pair<std::uint16_t, std::string>> many;
    // 250 mappings are split into blocks of at most 100, giving 100, 100 and 50. The third block
    // starts at code 201 = 0xC9.
    for (std::uint16_t i = 1; i <= 250; ++i) many.emplace_back(i, "x");
    const std::string blocks = fvtest::text(to_unicode_cmap(many));
    const auto at100 = blocks.find("100 beginbfchar\n");
    const auto at100b = blocks.find("100 beginbfchar\n", at100 + 1);
    const auto at50 = blocks.find("50 beginbfchar\n<00C9>");
    EXPECT_TRUE(at100 != std::string::npos && at100b != std::string::npos && at50 != std::string::npos);
    EXPECT_LT(at100b, at50);
}
