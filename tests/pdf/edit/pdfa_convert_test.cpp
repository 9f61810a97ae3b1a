// PDF/A conversion: the font check and its message, what a successful
// conversion changes, what it mends (checked by veraPDF) and what it
// refuses.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <tuple>

#include "folivant.h"
#include "fonts/font.hpp"
#include "loaded.hpp"
#include "pdf/pdfa/srgb_profile.hpp"
#include "support/content_pdf.hpp"
#include "support/test_fonts.hpp"
#include "support/tools.hpp"
#include "writer/flate.hpp"

using namespace folivant;
using cos::object::Object;
using fvtest::edit::file_of;
using fvtest::edit::load;

namespace {

// A font program read whole into a stream body, as a descriptor's
// /FontFile2 or /FontFile3 holds it.
std::string program_body(const std::string& path, const std::string& entries = "") {
    const auto bytes = fvtest::fonts::font_file(path);
    EXPECT_TRUE(bytes) << path << " missing";
    return fvtest::stream_body(entries, bytes ? fvtest::text(*bytes) : "");
}

// A page that shows text in the fonts its resources name (objects 10, 11,
// ...), and more objects that nothing but those fonts may name. Descriptor
// 4 holds a TrueType program.
std::string with_fonts(const std::vector<std::string>& fonts,
                       const std::vector<std::pair<std::uint32_t, std::string>>& more = {}) {
    std::string names;
    std::string shown;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        names += " /F" + std::to_string(i) + " " + std::to_string(10 + i) + " 0 R";
        shown += " /F" + std::to_string(i) + " 9 Tf (a) Tj";
    }
    std::vector<std::pair<std::uint32_t, std::string>> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R /Version /1.7 >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font <<" + names +
                " >> >> /Contents 8 0 R >>"},
        {4, "<< /FontFile2 5 0 R >>"},
        {5, program_body(fvtest::fonts::kDejaVuSans)},
        {8, fvtest::stream_body("", "BT" + shown + " ET")}};
    for (std::size_t i = 0; i < fonts.size(); ++i) objects.emplace_back(10 + i, fonts[i]);
    objects.insert(objects.end(), more.begin(), more.end());
    return file_of(objects, "<< /Root 1 0 R /Info 9 0 R >>");
}

}  // namespace

TEST(EditPdfa, UnembeddedFontsAreListedAndNothingChanges) {
    auto doc = load(with_fonts({
        "<< /Type /Font /Subtype /Type1 /BaseFont /B >>",
        "<< /Type /Font /Subtype /TrueType /BaseFont /A /FontDescriptor << /Flags 4 >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /A >>",
        "<< /Type /Font /Subtype /Type1 >>",
        "<< /Type /Font /Subtype /Type3 /BaseFont /Drawn >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /Cid /DescendantFonts [<< /FontDescriptor 4 0 R >> 99 0 R] >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /Empty /DescendantFonts [] >>",
        // Read through chains of references, as validators read them: a
        // descriptor two references away holds a program; a program that
        // is not there is none.
        "<< /Type /Font /Subtype /TrueType /BaseFont /Chained /FontDescriptor 30 0 R >>",
        "<< /Type 31 0 R /Subtype /TrueType /BaseFont /Lost /FontDescriptor << /FontFile2 99 0 R >> >>",
    }, {{30, "4 0 R"}, {31, "/Font"},
        // A font nothing uses is no part of the document.
        {32, "<< /Type /Font /Subtype /Type1 /BaseFont /Orphan >>"}}));
    doc.encrypt_with(pdf::encrypt::EncryptAlgorithm::Aes128, "", "o", pdf::encrypt::Permissions::all());
    const auto before = doc.objects.size();
    const auto result = doc.convert_to_pdfa(PdfaLevel::A2b);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "cannot convert: fonts not embedded: <unnamed>, A, B, Empty, Lost");
    EXPECT_EQ(doc.objects.size(), before);
    EXPECT_TRUE(doc.encrypt);

    for (const PdfaLevel level : {PdfaLevel::A2a, PdfaLevel::A3a, PdfaLevel::None}) {
        const auto refused = doc.convert_to_pdfa(level);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), "PDF/A conversion supports only basic (level-B) profiles");
    }
}

TEST(EditPdfa, ConversionMarksTheDocument) {
    auto doc = load(with_fonts({"<< /Type /Font /Subtype /TrueType /BaseFont /T /FontDescriptor 4 0 R >>"}));
    doc.encrypt_with(pdf::encrypt::EncryptAlgorithm::Aes128, "", "o", pdf::encrypt::Permissions::all());
    doc.compact = true;
    ASSERT_TRUE(doc.convert_to_pdfa(PdfaLevel::A1b));
    EXPECT_FALSE(doc.encrypt);
    EXPECT_FALSE(doc.compact);
    EXPECT_EQ(doc.version, HeaderVersion::V1_4);
    EXPECT_EQ(doc.get_info("Producer"), "folivant 0.4.8");
    ASSERT_TRUE(doc.id);
    EXPECT_EQ(doc.id->first.size(), 16u);
    const auto& catalog = *doc.objects.at(1).as_dict();
    EXPECT_EQ(*catalog.get("Version"), Object(cos::object::Name("1.7")));
    ASSERT_TRUE(doc.metadata);
    EXPECT_EQ(*catalog.get("Metadata"), Object(cos::object::Reference{*doc.metadata, 0}));

    const auto first_metadata = *doc.metadata;
    ASSERT_TRUE(doc.convert_to_pdfa(PdfaLevel::A4));
    EXPECT_EQ(*doc.metadata, first_metadata);
    EXPECT_EQ(doc.version, HeaderVersion::V2_0);
    EXPECT_EQ(*doc.objects.at(1).as_dict()->get("Version"), Object(cos::object::Name("2.0")));
    const std::string xmp = fvtest::text(doc.objects.at(*doc.metadata).as_stream()->data);
    EXPECT_NE(xmp.find("2020"), std::string::npos);
    EXPECT_EQ(xmp.find("pdfaid:conformance"), std::string::npos);
}

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::PdfString;
using cos::object::Reference;
using cos::object::Stream;

// veraPDF beside the repository; the test skips without it (fails when
// checkers are required).
std::optional<std::string> verapdf() {
    const std::string path = FV_SOURCE_DIR "/../shared/tools/verapdf/check";
    if (std::filesystem::exists(path)) return path;
    if (std::getenv("FOLIVANT_REQUIRE_CHECKERS") != nullptr) ADD_FAILURE() << path << " missing";
    return std::nullopt;
}

// LZW data of the bytes: a clear code, each byte as a 9-bit literal, the
// end code. (The table never outgrows 9 bits for short data.)
cos::Bytes lzw(std::string_view text) {
    std::vector<int> codes{256};
    for (const char c : text) codes.push_back(static_cast<unsigned char>(c));
    codes.push_back(257);
    cos::Bytes out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const int code : codes) {
        bits = (bits << 9) | static_cast<std::uint32_t>(code);
        for (count += 9; count >= 8; count -= 8) out.push_back(static_cast<std::uint8_t>(bits >> (count - 8)));
    }
    if (count > 0) out.push_back(static_cast<std::uint8_t>(bits << (8 - count)));
    return out;
}

std::uint32_t add(pdf::edit::EditableDoc& doc, Object object) {
    const std::uint32_t num = doc.take_id();
    doc.objects.emplace(num, std::move(object));
    return num;
}

Stream appearance(const std::string& ops) {
    return Stream{Dict().with("Type", Name("XObject")).with("Subtype", Name("Form")).with("BBox", Array{0, 0, 50, 20}),
                  cos::to_bytes(ops)};
}

// A page of text in an embedded TrueType font, as the builder makes it,
// then given what PDF/A forbids and conversion mends: a CID font without
// /CIDToGIDMap, LZW content, hidden annotations with a down appearance
// (one of them given through references), a form that asks for
// appearances to be made, information entries through a chain of
// references, of no text, and in UTF-16 without its mark (as ImageMagick
// writes them, a NUL before each letter and one after).
pdf::edit::EditableDoc mendable(const cos::Bytes& font) {
    PdfDocument* built = pdf_document_new();
    int32_t id = -1;
    EXPECT_EQ(pdf_document_add_page_sized(built, 300, 200), 0);
    EXPECT_EQ(pdf_document_add_font(built, font.data(), font.size(), &id), 0);
    EXPECT_EQ(pdf_page_show_text(built, id, "Archived", 0, 20, 20, 150), 0);
    uint8_t* out = nullptr;
    size_t len = 0;
    EXPECT_EQ(pdf_document_write(built, &out, &len), 0);
    auto doc = load(std::string(reinterpret_cast<char*>(out), len));
    pdf_buffer_free(out, len);
    pdf_document_free(built);

    for (auto& [num, object] : doc.objects) {
        Dict* dict = object.dict_like();
        if (dict != nullptr && dict->get("Subtype") != nullptr && dict->get("Subtype")->is_name("CIDFontType2")) {
            dict->remove("CIDToGIDMap");
        }
    }
    const std::uint32_t page = doc.pages[0];
    Dict& page_dict = *doc.objects.at(page).as_dict();
    const std::uint32_t drawn = add(doc, Stream{Dict().with("Filter", Name("LZWDecode")),
                                                lzw("0 0 1 rg 200 20 40 40 re f")});
    Array contents{*page_dict.get("Contents"), Reference{drawn, 0}};
    page_dict.set("Contents", std::move(contents));
    const std::uint32_t normal = add(doc, appearance("0 1 0 rg 0 0 50 20 re f"));
    const std::uint32_t down = add(doc, appearance("1 0 0 rg 0 0 50 20 re f"));
    const std::uint32_t square = add(
        doc, Dict()
                 .with("Type", Name("Annot"))
                 .with("Subtype", Name("Square"))
                 .with("Rect", Array{20, 20, 70, 40})
                 .with("F", 2)
                 .with("AP", Dict().with("N", Reference{normal, 0}).with("D", Reference{down, 0})));
    const std::uint32_t both = add(doc, Dict().with("N", Reference{normal, 0}).with("D", Reference{down, 0}));
    const std::uint32_t appearances = add(doc, Reference{both, 0});
    const std::uint32_t hidden = add(doc, Object(std::int64_t{2}));
    const std::uint32_t circle = add(doc, Dict()
                                              .with("Type", Name("Annot"))
                                              .with("Subtype", Name("Circle"))
                                              .with("Rect", Array{80, 20, 130, 40})
                                              .with("F", Reference{hidden, 0})
                                              .with("AP", Reference{appearances, 0}));
    const std::uint32_t title = add(doc, PdfString("Archived"));
    const std::uint32_t chained_title = add(doc, Reference{title, 0});
    doc.info = add(doc, Dict()
                            .with("Title", Reference{chained_title, 0})
                            .with("Author", 7)
                            .with("Subject", PdfString(std::string("\0S\0u\0b\0\0", 8))));
    const std::uint32_t field = add(doc, Dict()
                                             .with("Type", Name("Annot"))
                                             .with("Subtype", Name("Widget"))
                                             .with("FT", Name("Tx"))
                                             .with("T", PdfString("name"))
                                             .with("Rect", Array{20, 60, 70, 80})
                                             .with("P", Reference{page, 0})
                                             .with("AP", Dict().with("N", Reference{normal, 0})));
    // A chain of references that leads back into itself, which readers
    // take as null, named as a colour space.
    const std::uint32_t looping = add(doc, Object());
    doc.objects.at(looping) = Reference{add(doc, Reference{looping, 0}), 0};
    const auto resources_ref = doc.objects.at(page).as_dict()->get("Resources")->as_reference();
    Dict& resources = resources_ref ? *doc.objects.at(resources_ref->num).as_dict()
                                    : *doc.objects.at(page).as_dict()->get_mut("Resources")->as_dict();
    resources.set("ColorSpace", Dict().with("Lost", Reference{looping, 0}));
    doc.objects.at(page).as_dict()->set("Annots",
                                        Array{Reference{square, 0}, Reference{circle, 0}, Reference{field, 0}});
    doc.objects.at(doc.root).as_dict()->set(
        "AcroForm", Dict().with("Fields", Array{Reference{field, 0}}).with("NeedAppearances", true));
    return doc;
}

// An embedded file named without /UF, of no MIME type and no relationship.
void attach(pdf::edit::EditableDoc& doc, const cos::Bytes& data) {
    const std::uint32_t file = add(doc, Stream{Dict().with("Type", Name("EmbeddedFile")), data});
    const std::uint32_t spec = add(doc, Dict()
                                            .with("Type", Name("Filespec"))
                                            .with("F", PdfString("inner.pdf"))
                                            .with("EF", Dict().with("F", Reference{file, 0})));
    doc.objects.at(doc.root).as_dict()->set(
        "Names", Dict().with("EmbeddedFiles", Dict().with("Names", Array{PdfString("inner.pdf"), Reference{spec, 0}})));
}

// Two layers whose configuration has no name, switches itself by /AS and
// leaves a layer out of its /Order (PDF/A-1 has no layers at all).
void add_layers(pdf::edit::EditableDoc& doc) {
    const std::uint32_t first = add(doc, Dict().with("Type", Name("OCG")).with("Name", PdfString("One")));
    const std::uint32_t second = add(doc, Dict().with("Type", Name("OCG")).with("Name", PdfString("Two")));
    const Dict usage = Dict()
                           .with("Event", Name("View"))
                           .with("Category", Array{Name("View")})
                           .with("OCGs", Array{Reference{first, 0}});
    doc.objects.at(doc.root).as_dict()->set(
        "OCProperties",
        Dict()
            .with("OCGs", Array{Reference{first, 0}, Reference{second, 0}})
            .with("D", Dict().with("Order", Array{Reference{first, 0}}).with("AS", Array{usage})));
}

// A page of the given entries and content (object 4, its /Contents unless
// the entries give others), more objects, and more entries of the catalog.
std::string page_file(const std::string& page_entries, const std::string& content,
                      const std::vector<std::pair<std::uint32_t, std::string>>& more = {},
                      const std::string& catalog_entries = "") {
    const std::string contents = page_entries.find("/Contents") == std::string::npos ? "/Contents 4 0 R " : "";
    std::vector<std::pair<std::uint32_t, std::string>> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R " + catalog_entries + " >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + contents + page_entries + " >>"},
        {4, fvtest::stream_body("", content)}};
    objects.insert(objects.end(), more.begin(), more.end());
    return file_of(objects);
}

// `count` optional content groups, objects 5 on.
std::vector<std::pair<std::uint32_t, std::string>> layer_groups(std::uint32_t count) {
    std::vector<std::pair<std::uint32_t, std::string>> groups;
    for (std::uint32_t i = 0; i < count; ++i) groups.emplace_back(5 + i, "<< /Type /OCG /Name (L) >>");
    return groups;
}

// References to `count` objects from `first` on.
std::string repeated_refs(std::uint32_t first, std::uint32_t count) {
    std::string refs;
    for (std::uint32_t i = 0; i < count; ++i) refs += std::to_string(first + i) + " 0 R ";
    return refs;
}

cos::Bytes saved(const pdf::edit::EditableDoc& doc) {
    auto bytes = doc.to_bytes();
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message());
    return bytes ? std::move(*bytes) : cos::Bytes{};
}

}  // namespace

namespace {

// A TrueType subset of a font holding the glyphs of `chars` (glyphs 1, 2,
// ...), with a cmap of format 6 tables: each (platform, encoding, first
// code) maps the codes from the first on to the glyphs in order. The
// widths are the glyphs' in 1,000ths, as a /Widths array lists them.
struct TrueTypeSubset {
    cos::Bytes program;
    std::string widths;
};

TrueTypeSubset truetype_subset(const fonts::font::Font& font, std::string_view chars,
                               const std::vector<std::tuple<std::uint16_t, std::uint16_t, std::uint16_t>>& cmaps) {
    const auto face = font.face();
    std::vector<std::uint16_t> glyphs;
    TrueTypeSubset out;
    for (const char c : chars) {
        glyphs.push_back(static_cast<std::uint16_t>(FT_Get_Char_Index(face.get(), static_cast<unsigned char>(c))));
        out.widths += std::to_string(font.advance(glyphs.back()) * 1000.0 / font.units_per_em) + " ";
    }
    const auto subset = font.subset(glyphs);
    EXPECT_TRUE(subset);
    if (!subset) return out;
    const auto put = [](cos::Bytes& to, std::uint32_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) to.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    const std::size_t table_size = 10 + 2 * chars.size();
    cos::Bytes cmap;
    put(cmap, 0, 2);
    put(cmap, static_cast<std::uint32_t>(cmaps.size()), 2);
    for (std::size_t i = 0; i < cmaps.size(); ++i) {
        put(cmap, std::get<0>(cmaps[i]), 2);
        put(cmap, std::get<1>(cmaps[i]), 2);
        put(cmap, static_cast<std::uint32_t>(4 + 8 * cmaps.size() + i * table_size), 4);
    }
    for (const auto& [platform, encoding, first] : cmaps) {
        put(cmap, 6, 2);
        put(cmap, static_cast<std::uint32_t>(table_size), 2);
        put(cmap, 0, 2);
        put(cmap, first, 2);
        put(cmap, static_cast<std::uint32_t>(chars.size()), 2);
        for (std::size_t i = 0; i < chars.size(); ++i) put(cmap, static_cast<std::uint32_t>(i + 1), 2);
    }
    auto tables = fvtest::fonts::tables_of(subset->data);
    tables[fvtest::fonts::tag("cmap")] = cmap;
    out.program = fvtest::fonts::font_from(tables);
    return out;
}

// A simple TrueType font of that program (objects 5 to 7) for codes 65 on,
// of the descriptor flags, more entries (an /Encoding) and widths.
std::vector<std::pair<std::uint32_t, std::string>> truetype_font(const TrueTypeSubset& font, int flags,
                                                                 const std::string& entries,
                                                                 const std::string& widths) {
    return {{5, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans /FirstChar 65 /LastChar 67 "
                "/Widths [" + widths + "] /FontDescriptor 6 0 R " + entries + " >>"},
            {6, "<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags " + std::to_string(flags) +
                    " /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 "
                    "/StemV 80 /FontFile2 7 0 R >>"},
            {7, fvtest::stream_body("/Length1 " + std::to_string(font.program.size()), fvtest::text(font.program))}};
}

// The page as pdftoppm draws it, at a low resolution.
cos::Bytes pixels(const cos::Bytes& pdf) {
    fvtest::TempDir dir;
    fvtest::write_file(dir.file("in.pdf"), pdf);
    const auto result = fvtest::run(fvtest::with_timeout("pdftoppm -r 36 -singlefile -png " +
                                                         fvtest::quote(dir.file("in.pdf").string()) + " " +
                                                         fvtest::quote(dir.file("out").string()) + " 2>&1"));
    EXPECT_EQ(result.exit_code, 0) << result.out;
    return fvtest::read_file(dir.file("out.png"));
}

}  // namespace

// Each document converted at its level and saved passes veraPDF (one run
// for all); the saved files, when asked for, in order.
void expect_converted_valid(std::vector<std::tuple<std::string, pdf::edit::EditableDoc, PdfaLevel>> docs,
                            std::vector<cos::Bytes>* outputs = nullptr) {
    const auto checker = verapdf();
    fvtest::TempDir dir;
    std::string command = checker ? fvtest::quote(*checker) : "";
    for (auto& [name, doc, level] : docs) {
        const auto converted = doc.convert_to_pdfa(level);
        ASSERT_TRUE(converted) << name << ": " << converted.error().message();
        const std::string path = dir.file(name + ".pdf").string();
        const cos::Bytes bytes = saved(doc);
        fvtest::write_file(path, bytes);
        if (outputs != nullptr) outputs->push_back(bytes);
        command += " " + fvtest::quote(path);
    }
    if (!checker) GTEST_SKIP() << "veraPDF missing";
    const auto result = fvtest::run(command + " 2>&1");
    EXPECT_EQ(result.exit_code, 0) << result.out;
}

// What PDF/A forbids but conversion can mend is mended, and veraPDF passes
// the result at every level; PDF/A-2 and plain PDF/A-4 embed PDF/A files,
// PDF/A-3, 4e and 4f any file; layers are allowed from PDF/A-2 on.
TEST(EditPdfa, MendedDocumentsPassTheValidator) {
    FV_LOAD_FONT(sans, fvtest::fonts::kDejaVuSans);
    const auto checker = verapdf();
    if (!checker) GTEST_SKIP() << "veraPDF missing";
    fvtest::TempDir dir;
    std::vector<std::string> paths;
    const auto keep = [&](const std::string& name, const cos::Bytes& bytes) {
        paths.push_back(dir.file(name).string());
        fvtest::write_file(paths.back(), bytes);
    };
    cos::Bytes archived;
    for (const PdfaLevel level : {PdfaLevel::A1b, PdfaLevel::A2b, PdfaLevel::A3b, PdfaLevel::A4, PdfaLevel::A4e}) {
        auto doc = mendable(*sans_bytes);
        const auto converted = doc.convert_to_pdfa(level);
        ASSERT_TRUE(converted) << converted.error().message();
        if (level != PdfaLevel::A4 && level != PdfaLevel::A4e) {
            EXPECT_EQ(doc.get_info("Title"), "Archived");
            EXPECT_EQ(doc.get_info("Subject"), "Sub");
        }
        keep("level" + std::to_string(static_cast<int>(level)) + ".pdf", saved(doc));
        if (level == PdfaLevel::A2b) archived = saved(doc);
    }
    for (const PdfaLevel level : {PdfaLevel::A2b, PdfaLevel::A3b, PdfaLevel::A4, PdfaLevel::A4e, PdfaLevel::A4f}) {
        auto doc = mendable(*sans_bytes);
        const bool archival = level == PdfaLevel::A2b || level == PdfaLevel::A4;
        attach(doc, archival ? archived : cos::to_bytes("any file at all"));
        add_layers(doc);
        const auto converted = doc.convert_to_pdfa(level);
        ASSERT_TRUE(converted) << converted.error().message();
        keep("attached" + std::to_string(static_cast<int>(level)) + ".pdf", saved(doc));
    }
    // Fonts stamped after the conversion are embedded as the level asks
    // (PDF/A-1: with a CIDSet), CFF outlines as well as TrueType.
    FV_LOAD_FONT(cff, fvtest::fonts::kNimbusSans);
    for (const PdfaLevel level : {PdfaLevel::A1b, PdfaLevel::A2b}) {
        auto doc = mendable(*sans_bytes);
        ASSERT_TRUE(doc.convert_to_pdfa(level));
        for (const auto* font : {&sans, &cff}) {
            const std::size_t id = doc.register_stamp_font(*font);
            ASSERT_TRUE(doc.place_text_with_font_anchored(0, "Stamped", {0, 0, 0}, TextAlign::Left, 20,
                                                          100 + 20.0 * id, 12, 0, id, pdf::edit::TextAnchor::Baseline));
        }
        keep("stamped" + std::to_string(static_cast<int>(level)) + ".pdf", saved(doc));
    }
    std::string command = fvtest::quote(*checker);
    for (const auto& path : paths) command += " " + fvtest::quote(path);
    const auto result = fvtest::run(command + " 2>&1");
    EXPECT_EQ(result.exit_code, 0) << result.out;

}

// What cannot be mended refuses the conversion with a message naming it,
// and nothing changes.
TEST(EditPdfa, WhatCannotBeMendedIsRefused) {
    FV_LOAD_FONT(sans, fvtest::fonts::kDejaVuSans);
    // "ABC" in a font whose program lacks C, and in a symbolic one given an
    // /Encoding; code 39 in a non-symbolic one without /Encoding, which
    // StandardEncoding (the one readers take) names quoteright and
    // WinAnsiEncoding quotesingle.
    const auto lacking = truetype_subset(sans, "AB", {{3, 1, 65}});
    const auto symbolic = truetype_subset(sans, "ABC", {{3, 0, 0xF041}});
    const std::string in_f = "/Resources << /Font << /F 5 0 R >> >>";
    const std::string abc = "BT /F 24 Tf 20 80 Td (ABC) Tj ET";
    // A packet not well-formed (rdf:RDF left open) saying what the document
    // information does not.
    const std::string open_packet =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title>Draft</dc:title>"
        "</rdf:Description></x:xmpmeta>";
    const std::string attached =
        "/Names << /EmbeddedFiles << /Names [(a.txt) 6 0 R] >> >>";
    const std::vector<std::pair<std::uint32_t, std::string>> attachment = {
        {6, "<< /Type /Filespec /F (a.txt) /UF (a.txt) /EF << /F 7 0 R >> >>"},
        {7, fvtest::stream_body("/Type /EmbeddedFile", "text")}};
    const std::vector<std::pair<std::uint32_t, std::string>> opentype_font = {
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /X /FirstChar 97 /LastChar 97 /Widths [556] "
            "/FontDescriptor 6 0 R >>"},
        {6, "<< /Type /FontDescriptor /FontName /X /Flags 32 /FontBBox [0 0 1 1] /ItalicAngle 0 /Ascent 1 "
            "/Descent 0 /CapHeight 1 /StemV 1 /FontFile3 7 0 R >>"},
        {7, program_body(fvtest::fonts::kNimbusSans, "/Subtype /OpenType")}};
    // Text in Helvetica without its program (object 5).
    const std::pair<std::uint32_t, std::string> helvetica{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    const std::string in_helvetica = "/Resources << /Font << /F 5 0 R >> >>";
    const std::string text = "BT /F 9 Tf (a) Tj ET";
    const auto form = [](const std::string& entries, const std::string& content) {
        return fvtest::stream_body("/Subtype /Form /BBox [0 0 9 9] " + entries, content);
    };
    const auto repeated = [](const std::string& text, int times) {
        std::string all;
        for (int i = 0; i < times; ++i) all += text;
        return all;
    };
    const std::string unembedded = "cannot convert: fonts not embedded: Helvetica";
    const struct {
        std::string file;
        PdfaLevel level;
        std::string message;
    } cases[] = {
        {page_file("", "0 0 0 1 k 10 10 20 20 re f"), PdfaLevel::A2b,
         "cannot convert: DeviceCMYK colour (the output intent is sRGB) (object 4)"},
        {page_file("/Resources << /XObject << /Im 5 0 R >> >>", "q 20 0 0 20 0 0 cm /Im Do Q",
              {{5, fvtest::stream_body("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceCMYK "
                                       "/BitsPerComponent 8",
                                       "abcd")}}),
         PdfaLevel::A3b, "cannot convert: DeviceCMYK colour (the output intent is sRGB) (object 5)"},
        {page_file("/Annots [5 0 R]", "", {{5, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f) /Rect [0 0 50 20] >>"}}),
         PdfaLevel::A1b, "cannot convert: a form field without an appearance (object 5)"},
        {page_file("/CropBox [0 0 2 200]", ""), PdfaLevel::A2b,
         "cannot convert: a page box smaller than 3 or larger than 14400 units (page 1)"},
        {page_file("/Resources << /ExtGState << /G 5 0 R >> >>", "/G gs", {{5, "<< /Type /ExtGState /ca 0.5 >>"}}),
         PdfaLevel::A1b, "cannot convert: transparency (PDF/A-1 allows none) (object 5)"},
        {page_file("/Annots [5 0 R]", "",
              {{5, "<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /A << /S /JavaScript /JS (app.alert(1)) >> >>"}}),
         PdfaLevel::A2b, "cannot convert: an action PDF/A does not allow (/JavaScript) (object 5)"},
        {page_file("", "q BI /W 1 /H 1 /CS /CMYK /BPC 8 ID abcd EI Q"), PdfaLevel::A2b,
         "cannot convert: DeviceCMYK colour (the output intent is sRGB) (object 4)"},
        // However deep an inline image's colour space holds it.
        {page_file("", "BI /W 1 /H 1 /BPC 8 /CS [/I [/Separation /S /CMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                  "/C1 [0 1 1 0] /N 1 >>] 0 <00>] ID a EI"),
         PdfaLevel::A2b, "cannot convert: DeviceCMYK colour (the output intent is sRGB) (object 4)"},
        {page_file("", "BI /W 1 /H 1 /CS /G /BPC 8 /I true ID a EI"), PdfaLevel::A2b,
         "cannot convert: an interpolated inline image (object 4)"},
        // Values given through a reference, or a chain of them, as
        // ImageMagick writes an image's colour space, are what they lead to.
        {page_file("/Resources << /XObject << /Im 5 0 R >> >>", "q 20 0 0 20 0 0 cm /Im Do Q",
              {{5, fvtest::stream_body("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace 6 0 R "
                                       "/BitsPerComponent 8",
                                       "abcd")},
               {6, "/DeviceCMYK"}}),
         PdfaLevel::A2b, "cannot convert: DeviceCMYK colour (the output intent is sRGB) (object 5)"},
        {page_file("/Resources << /ColorSpace << /CS0 5 0 R >> >>", "/CS0 cs 0 0 0 1 sc 0 0 9 9 re f",
              {{5, "6 0 R"}, {6, "7 0 R"}, {7, "/DeviceCMYK"}}),
         PdfaLevel::A1b, "cannot convert: DeviceCMYK colour (the output intent is sRGB) (object 3)"},
        {page_file("/Resources << /ColorSpace << /CS0 [/Indexed 5 0 R 0 <00000000>] >> >>", "/CS0 cs 0 sc",
              {{5, "/DeviceCMYK"}}),
         PdfaLevel::A3b, "cannot convert: DeviceCMYK colour (the output intent is sRGB) (object 3)"},
        {page_file("/Annots [5 0 R]", "",
              {{5, "<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /AP << /N 6 0 R >> >>"},
               {6, "7 0 R"},
               {7, fvtest::stream_body("/BBox [0 0 9 9]", "0 0 0 1 k 0 0 9 9 re f")}}),
         PdfaLevel::A2b, "cannot convert: DeviceCMYK colour (the output intent is sRGB) (object 7)"},
        {page_file("/Resources << /ExtGState << /G << /ca 5 0 R >> >> >>", "/G gs", {{5, "0.5"}}), PdfaLevel::A1b,
         "cannot convert: transparency (PDF/A-1 allows none) (object 3)"},
        {page_file("/Resources << /XObject << /Im 5 0 R >> >>", "",
              {{5, fvtest::stream_body("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                       "/BitsPerComponent 6 0 R",
                                       "ab")},
               {6, "16"}}),
         PdfaLevel::A1b, "cannot convert: a 16-bit image (PDF/A-1 allows none) (object 5)"},
        {page_file("/Annots [5 0 R]", "",
              {{5, "<< /Type /Annot /Subtype 6 0 R /Rect [0 0 9 9] /AP << /N 7 0 R >> >>"},
               {6, "/Movie"},
               {7, fvtest::stream_body("/Subtype /Form /BBox [0 0 9 9]", "")}}),
         PdfaLevel::A2b, "cannot convert: an annotation of a kind PDF/A does not allow (/Movie) (object 5)"},
        {page_file("/Annots [5 0 R]", "",
              {{5, "<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /A << /S 6 0 R /JS (app.alert(1)) >> >>"},
               {6, "/JavaScript"}}),
         PdfaLevel::A2b, "cannot convert: an action PDF/A does not allow (/JavaScript) (object 5)"},
        {page_file("/Annots [5 0 R]", "", {{5, "<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /AP << /N 99 0 R >> >>"}}),
         PdfaLevel::A2b, "cannot convert: an annotation without an appearance (object 5)"},
        // A CFF program in an OpenType wrapper is PDF 1.6: later parts take it.
        {page_file("/Resources << /Font << /F 5 0 R >> >>", "BT /F 9 Tf (a) Tj ET", opentype_font), PdfaLevel::A1b,
         "cannot convert: an OpenType font program (PDF/A-1 allows none) (object 7)"},
        {page_file("/Resources << /Font << /F 5 0 R >> >>", "BT /F 9 Tf (a) Tj ET", opentype_font), PdfaLevel::A2b, ""},
        // A program no font reader opens is no program to validators.
        {page_file("/Resources << /Font << /F 5 0 R >> >>", "BT /F 9 Tf (a) Tj ET",
                   {opentype_font[0], opentype_font[1], {7, fvtest::stream_body("/Subtype /Type1C", "not a font")}}),
         PdfaLevel::A2b, "cannot convert: a font program that cannot be read (object 7)"},
        {page_file("/Resources << /Font << /F 5 0 R >> >>", "BT /F 9 Tf <0001> Tj ET",
                   {{5, "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+X /Encoding /Identity-H "
                        "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+X "
                        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                        "/FontDescriptor 6 0 R >>] >>"},
                    {6, "<< /Type /FontDescriptor /FontName /ABCDEF+X /Flags 4 /FontBBox [0 0 1 1] /ItalicAngle 0 "
                        "/Ascent 1 /Descent 0 /CapHeight 1 /StemV 1 /FontFile2 7 0 R /CIDSet 8 0 R >>"},
                    {7, fvtest::stream_body("", "not a font")},
                    {8, fvtest::stream_body("", "\xC0")}}),
         PdfaLevel::A2b, "cannot convert: a font program that cannot be read (object 7)"},
        // Text shown in a font without its program, whatever leads to it: a
        // page's streams read one after the other; a form drawn, with its
        // own resources, the page's where it has none, or the font in force
        // where it is drawn; an appearance in any state; a Type 3 glyph; a
        // tiling pattern; a soft mask; a graphics state's /Font. Text is
        // visible again after Q, and after a rendering mode of 3.0, which
        // validators do not read as 3.
        {page_file(in_helvetica + " /Contents [4 0 R 6 0 R]", "BT /F 9 Tf", {helvetica, {6, fvtest::stream_body("", "(a) Tj ET")}}),
         PdfaLevel::A1b, unembedded},
        {page_file("/Resources << /XObject << /X 6 0 R >> >>", "/X Do", {helvetica, {6, form(in_helvetica, text)}}),
         PdfaLevel::A2b, unembedded},
        {page_file("/Resources << /Font << /F 5 0 R >> /XObject << /X 6 0 R >> >>", "/X Do",
                   {helvetica, {6, form("", text)}}),
         PdfaLevel::A2b, unembedded},
        {page_file("/Resources << /Font << /F 5 0 R >> /XObject << /X 6 0 R >> >>", "BT /F 9 Tf ET /X Do",
                   {helvetica, {6, form("/Resources << >>", "BT (a) Tj ET")}}),
         PdfaLevel::A2b, unembedded},
        {page_file("/Annots [6 0 R]", "",
                   {helvetica,
                    {6, "<< /Type /Annot /Subtype /Widget /FT /Btn /T (c) /Rect [0 0 9 9] /AS /Off "
                        "/AP << /N << /On 7 0 R /Off 8 0 R >> >> >>"},
                    {7, form(in_helvetica, text)},
                    {8, form("", "")}}),
         PdfaLevel::A2b, unembedded},
        {page_file("/Resources << /Font << /T 6 0 R >> >>", "BT /T 9 Tf (a) Tj ET",
                   {helvetica,
                    {6, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
                        "/CharProcs << /a 7 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                        "/Widths [500] " + in_helvetica + " >>"},
                    {7, fvtest::stream_body("", "500 0 d0 " + text)}}),
         PdfaLevel::A2b, unembedded},
        {page_file("/Resources << /Pattern << /P 6 0 R >> >>", "/Pattern cs /P scn 0 0 9 9 re f",
                   {helvetica, {6, fvtest::stream_body("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 9 9] "
                                                       "/XStep 9 /YStep 9 " + in_helvetica, text)}}),
         PdfaLevel::A2b, unembedded},
        {page_file("/Resources << /ExtGState << /M << /SMask << /S /Luminosity /G 6 0 R >> >> >> >>",
                   "/M gs 0 0 9 9 re f",
                   {helvetica, {6, form("/Group << /S /Transparency /CS /DeviceGray >> " + in_helvetica, text)}}),
         PdfaLevel::A2b, unembedded},
        {page_file("/Resources << /ExtGState << /G << /Font [5 0 R 9] >> >> >>", "BT /G gs (a) Tj ET", {helvetica}),
         PdfaLevel::A2b, unembedded},
        {page_file(in_helvetica, "q 3 Tr Q " + text, {helvetica}), PdfaLevel::A2b, unembedded},
        {page_file(in_helvetica, "BT 3.0 Tr /F 9 Tf (a) Tj ET", {helvetica}), PdfaLevel::A2b, unembedded},
        // Content read again and again past what the file holds makes
        // every font count, though its data decode to nothing.
        {page_file(in_helvetica + " /Contents [" + repeated("6 0 R ", 80) + "]", "",
                   {helvetica, {6, fvtest::stream_body("/Filter /ASCIIHexDecode", std::string(1 << 20, ' '))}}),
         PdfaLevel::A2b, unembedded},
        {page_file(in_helvetica + " /Contents [" + repeated("6 0 R ", 80) + "]", "",
                   {helvetica, {6, fvtest::stream_body("/Filter [/FlateDecode /ASCIIHexDecode]",
                                                       std::string(cos::as_text(folivant::writer::flate_encode(
                                                           cos::as_bytes(std::string(1 << 20, ' '))))))}}),
         PdfaLevel::A2b, unembedded},
        // Operators are those PDF defines, within BX and EX too.
        {page_file("", "0 0 9 9 re f BX 1 xyz EX"), PdfaLevel::A2b,
         "cannot convert: an operator PDF does not define (object 4)"},
        {page_file("", "0 0 9 9 re f 1 xyz"), PdfaLevel::A1b, "cannot convert: an operator PDF does not define (object 4)"},
        // Validators read an ICC profile's header.
        {page_file("/Resources << /ColorSpace << /CS0 [/ICCBased 5 0 R] >> >>", "/CS0 cs 0.5 sc 0 0 9 9 re f",
              {{5, fvtest::stream_body("/N 1", "")}}),
         PdfaLevel::A2b, "cannot convert: an ICC profile that cannot be read (object 5)"},
        // Samples that hold " EI " and an operator are not read as content.
        {page_file("", "BI /W 16 /H 1 /CS /G /BPC 8 ID  EI 0 0 0 1 kxyz EI"), PdfaLevel::A2b, ""},
        // Values that contain themselves, which readers never finish taking
        // apart: a colour space its own base, a function its own part, a
        // field its own kid or parent.
        {page_file("/Resources << /ColorSpace << /P 5 0 R >> >>", "/P cs 0 0 9 9 re f", {{5, "[/Pattern 5 0 R]"}}),
         PdfaLevel::A2b, "cannot convert: a colour space that contains itself (object 5)"},
        {page_file("/Resources << /ColorSpace << /S [/Separation /X /DeviceRGB 5 0 R] >> >>", "/S cs 1 sc",
                   {{5, "<< /FunctionType 3 /Domain [0 1] /Functions [5 0 R] /Bounds [] /Encode [0 1] >>"}}),
         PdfaLevel::A2b, "cannot convert: a function that contains itself (object 5)"},
        {page_file("", "", {{5, "<< /T (a) /Kids [6 0 R] >>"}, {6, "<< /T (b) /Kids [5 0 R] >>"}},
                   "/AcroForm << /Fields [5 0 R] >>"),
         PdfaLevel::A2b, "cannot convert: a form field tree that contains itself (object 5)"},
        {page_file("/Annots [5 0 R]", "",
                   {{5, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [0 0 9 9] /Parent 6 0 R "
                        "/AP << /N 7 0 R >> >>"},
                    {6, "<< /T (b) /Parent 6 0 R >>"},
                    {7, fvtest::stream_body("/Subtype /Form /BBox [0 0 9 9]", "")}}),
         PdfaLevel::A2b, "cannot convert: a form field tree that contains itself (object 5)"},
        {page_file("", "", {{5, "<< /Kids [6 0 R] >>"}, {6, "<< /Kids [5 0 R] /Limits [(a) (z)] >>"}},
                   "/Names << /EmbeddedFiles 5 0 R >>"),
         PdfaLevel::A2b, "cannot convert: a name tree that contains itself (object 5)"},
        {page_file("", "", {{5, "<< /Type /OCG /Name (L) >>"}, {6, "[(Layers) 5 0 R 6 0 R]"}},
                   "/OCProperties << /OCGs [5 0 R] /D << /Name (D) /Order [5 0 R 6 0 R] >> >>"),
         PdfaLevel::A2b, "cannot convert: an optional content order that contains itself (object 6)"},
        {page_file("", "", {{5, "<< /Type /OCG /Name (L) >>"}, {6, "<< /Name (C) /Order [5 0 R] >>"}},
                   "/OCProperties << /OCGs [5 0 R] /D << /Name (D) /Order [5 0 R] >> /Configs [6 0 R 6 0 R] >>"),
         PdfaLevel::A2b, "cannot convert: an optional content configuration listed twice (object 6)"},
        // Every configuration's order gains the groups it leaves out, within
        // a bound of what the file lists: 1,100 configurations of empty
        // orders over 1,100 groups would gain 1.2 million entries.
        {page_file("", "", layer_groups(1100), "/OCProperties << /OCGs [" + repeated_refs(5, 1100) + "] /Configs [" +
                                                  repeated("<< /Order [] >> ", 1100) + "] >>"),
         PdfaLevel::A2b,
         "cannot convert: optional content orders that leave out more groups than conversion adds (the catalog)"},
        // Rendering intents are the four standard ones; halftones of type
        // 1, or of type 5 over such, unnamed, with a transfer function
        // exactly for the components of colorants not primary.
        {page_file("/Resources << /ExtGState << /G << /RI /Bogus >> >> >>", "/G gs"), PdfaLevel::A1b,
         "cannot convert: a rendering intent of no standard (object 3)"},
        {page_file("", "/Perceptual ri /Bogus ri"), PdfaLevel::A2b,
         "cannot convert: a rendering intent of no standard (object 4)"},
        {page_file("/Resources << /XObject << /Im 5 0 R >> >>", "q 9 0 0 9 0 0 cm /Im Do Q",
                   {{5, fvtest::stream_body("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace "
                                            "/DeviceGray /BitsPerComponent 8 /Intent /Bogus",
                                            "a")}}),
         PdfaLevel::A2b, "cannot convert: a rendering intent of no standard (object 5)"},
        {page_file("/Resources << /ExtGState << /G << /HT 5 0 R >> >> >>", "/G gs",
                   {{5, "<< /HalftoneType 1 /Frequency 60 /Angle 45 /SpotFunction /Round /HalftoneName (x) >>"}}),
         PdfaLevel::A2b, "cannot convert: a halftone PDF/A does not allow (object 5)"},
        {page_file("/Resources << /ExtGState << /G << /HT 5 0 R >> >> >>", "/G gs",
                   {{5, "<< /HalftoneType 5 /Default 6 0 R /Spot 6 0 R >>"},
                    {6, "<< /HalftoneType 1 /Frequency 60 /Angle 45 /SpotFunction /Round >>"}}),
         PdfaLevel::A2b, "cannot convert: a halftone PDF/A does not allow (object 5)"},
        {page_file("/Resources << /ExtGState << /G << /RI /Saturation /HT 5 0 R >> >> >>", "/Perceptual ri /G gs",
                   {{5, "<< /HalftoneType 5 /Default 6 0 R /Spot << /HalftoneType 1 /Frequency 60 /Angle 45 "
                        "/SpotFunction /Round /TransferFunction /Identity >> >>"},
                    {6, "<< /HalftoneType 1 /Frequency 60 /Angle 45 /SpotFunction /Round >>"}}),
         PdfaLevel::A2b, ""},
        {page_file("", "") , PdfaLevel::A1b, ""},
        // What a font shows must be in its program and as its encoding has
        // it.
        {page_file(in_f, abc, truetype_font(lacking, 32, "/Encoding /WinAnsiEncoding", lacking.widths + " 500")),
         PdfaLevel::A2b, "cannot convert: a glyph its font's program lacks (font ABCDEF+DejaVuSans)"},
        {page_file(in_f, abc, truetype_font(symbolic, 4, "/Encoding /WinAnsiEncoding", symbolic.widths)),
         PdfaLevel::A1b, "cannot convert: a symbolic TrueType font with an /Encoding (font ABCDEF+DejaVuSans)"},
        {page_file(in_f, "BT /F 24 Tf 20 80 Td (') Tj ET", truetype_font(truetype_subset(sans, "'", {{3, 1, 39}}), 32, "", "500")),
         PdfaLevel::A2b, "cannot convert: a non-symbolic TrueType font without /Encoding (font ABCDEF+DejaVuSans)"},
        // The level's limits: numbers that cannot be split, long strings.
        {page_file("", "0 0 0 rg 40000.5 0 m 0 0 l S"), PdfaLevel::A1b,
         "cannot convert: a number past the level's limits that cannot be split (object 4)"},
        {page_file("", "", {}, "/Answer 9999999999"), PdfaLevel::A2b,
         "cannot convert: an integer past the level's limits (-2147483648 to 2147483647) (object 1)"},
        {page_file("", "", {}, "/Note (" + std::string(40000, 'a') + ")"), PdfaLevel::A2b,
         "cannot convert: a string longer than the level allows (32767 bytes) (object 1)"},
        {page_file("", repeated("q ", 29) + repeated("Q ", 29)), PdfaLevel::A2b,
         "cannot convert: graphics states nested deeper than the level allows (28) (object 4)"},
        {page_file("", "", {}, "/Big [" + repeated("0 ", 8192) + "]"), PdfaLevel::A1b,
         "cannot convert: an array longer than the level allows (8191 elements) (object 1)"},
        {page_file("/Metadata 5 0 R", "", {{5, fvtest::stream_body("/Type /Metadata /Subtype /XML", open_packet)}}),
         PdfaLevel::A2b, "cannot convert: metadata that is not well-formed XMP (object 5)"},
    };
    for (const auto& c : cases) {
        auto doc = load(c.file);
        const auto before = saved(doc);
        const auto result = doc.convert_to_pdfa(c.level);
        if (c.message.empty()) {
            EXPECT_TRUE(result);
            continue;
        }
        ASSERT_FALSE(result) << c.message;
        EXPECT_EQ(result.error().message(), c.message);
        EXPECT_EQ(saved(doc), before) << c.message;
    }
    // Embedded files: none in PDF/A-1, only PDF/A ones in PDF/A-2 and plain
    // PDF/A-4, any in PDF/A-3; PDF/A-4f needs one.
    for (const auto& [level, message, with_file] : std::vector<std::tuple<PdfaLevel, std::string, bool>>{
             {PdfaLevel::A1b, "cannot convert: an embedded file (PDF/A-1 allows none) (object 6)", true},
             {PdfaLevel::A2b, "cannot convert: an embedded file that is not PDF/A-1 or PDF/A-2 (object 7)", true},
             {PdfaLevel::A4, "cannot convert: an embedded file that is not PDF/A-1, PDF/A-2 or PDF/A-4 (object 7)",
              true},
             {PdfaLevel::A3b, "", true},
             {PdfaLevel::A4f, "cannot convert: no embedded file (PDF/A-4f needs one)", false}}) {
        auto objects = std::vector<std::pair<std::uint32_t, std::string>>{
            {1, "<< /Type /Catalog /Pages 2 0 R " + (with_file ? attached : std::string()) + " >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"}};
        if (with_file) objects.insert(objects.end(), attachment.begin(), attachment.end());
        auto doc = load(file_of(objects));
        const auto result = doc.convert_to_pdfa(level);
        EXPECT_EQ(result.has_value(), message.empty());
        if (!result) {
            EXPECT_EQ(result.error().message(), message);
        }
    }
}

// A key counts only where it means what conversion looks for, and only
// what the document uses counts: a tagged table's role map (/TR, /TR2, /AA
// as LibreOffice writes them), class map and attribute objects, a
// property list, private data, and objects nothing refers to convert, and
// veraPDF passes the results.
TEST(EditPdfa, OnlyWhatTheDocumentUsesAndMeansCounts) {
    std::vector<std::tuple<std::string, pdf::edit::EditableDoc, PdfaLevel>> docs;
    docs.emplace_back(
        "tagged", load(page_file("/StructParents 0", "/P << /MCID 0 >> BDC 0 0 1 rg 0 0 9 9 re f EMC",
                                 {{5, "<< /Type /StructTreeRoot /K 6 0 R /ParentTree << /Nums [0 [7 0 R]] >> "
                                      "/RoleMap << /TR /P /TR2 /P /AA /Span /JS /Span >> "
                                      "/ClassMap << /C << /O /Layout /TR /Identity /BM /Multiply >> >> >>"},
                                  {6, "<< /Type /StructElem /S /Table /P 5 0 R /K 7 0 R "
                                      "/A << /O /Layout /AA << >> /S /JavaScript /JS (x) >> >>"},
                                  {7, "<< /Type /StructElem /S /TR /P 6 0 R /Pg 3 0 R /K 0 /C /C >>"}},
                                 "/StructTreeRoot 5 0 R /MarkInfo << /Marked true >>")),
        PdfaLevel::A2b);
    docs.emplace_back("private",
                      load(page_file("/Resources << /Properties << /M << /S /Launch /AA << >> /TR /Identity >> >> >> "
                                     "/PieceInfo << /App << /Private << /TR /Identity /TR2 /Identity /BM /Multiply "
                                     "/CA 0.5 /OPI << >> /S /JavaScript /JS (x) >> >> >>",
                                     "/Span /M BDC 0 0 1 rg 0 0 9 9 re f EMC")),
                      PdfaLevel::A1b);
    // Left behind by edits: a font without its program, a transfer
    // function, an action, an annotation and PostScript.
    const std::vector<std::pair<std::uint32_t, std::string>> orphans = {
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {6, "<< /Type /ExtGState /TR /Identity /ca 0.5 >>"},
        {7, "<< /S /JavaScript /JS (x) >>"},
        {8, "<< /Type /Annot /Subtype /Movie /Rect [0 0 9 9] /AA << >> >>"},
        {9, fvtest::stream_body("/Type /XObject /Subtype /PS", "")}};
    docs.emplace_back("unused-1b", load(page_file("", "0 0 1 rg 0 0 9 9 re f", orphans)), PdfaLevel::A1b);
    docs.emplace_back("unused-2b", load(page_file("", "0 0 1 rg 0 0 9 9 re f", orphans)), PdfaLevel::A2b);
    // Fonts without their programs that no content shows text in: one a
    // page selects and shows nothing with (as ReportLab writes every page),
    // or a graphics state sets; a form's /DR (as LibreOffice writes its
    // PDF/A exports with fields); a form nobody draws; text made invisible
    // (rendering mode 3, in a stream before the text); and a program no
    // reader opens.
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    docs.emplace_back("selected-1b",
                      load(page_file("/Resources << /Font << /F1 5 0 R >> /ExtGState << /G << /Font [5 0 R 12] >> >> >>",
                                     "BT /F1 12 Tf ET /G gs 0 0 1 rg 0 0 9 9 re f", {{5, helvetica}})),
                      PdfaLevel::A1b);
    docs.emplace_back("form-resources-2b",
                      load(page_file("/Annots [7 0 R]", "0 0 1 rg 0 0 9 9 re f",
                                     {{5, helvetica},
                                      {6, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"},
                                      {7, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f) /Rect [0 0 50 20] /F 4 "
                                          "/DA (/Helv 0 Tf 0 g) /AP << /N 8 0 R >> >>"},
                                      {8, fvtest::stream_body("/Subtype /Form /BBox [0 0 50 20] "
                                                              "/Resources << /Font << /Helv 5 0 R >> >>",
                                                              "/Tx BMC q 0 0 1 rg 0 0 50 20 re f Q EMC")}},
                                     "/AcroForm << /Fields [7 0 R] /DA (/Helv 0 Tf 0 g) "
                                     "/DR << /Font << /Helv 5 0 R /ZaDb 6 0 R >> >> >>")),
                      PdfaLevel::A2b);
    docs.emplace_back("undrawn-3b",
                      load(page_file("/Resources << /XObject << /X 6 0 R >> >>", "0 0 1 rg 0 0 9 9 re f",
                                     {{5, helvetica},
                                      {6, fvtest::stream_body("/Subtype /Form /BBox [0 0 9 9] "
                                                              "/Resources << /Font << /F1 5 0 R >> >>",
                                                              "BT /F1 9 Tf ET 0 0 9 9 re f")}})),
                      PdfaLevel::A3b);
    for (const auto& [name, level] : {std::pair{"invisible-1b", PdfaLevel::A1b}, {"invisible-2b", PdfaLevel::A2b}}) {
        docs.emplace_back(name,
                          load(page_file("/Resources << /Font << /F1 5 0 R >> >> /Contents [6 0 R 4 0 R]",
                                         "BT /F1 12 Tf 20 20 Td (OCR text) Tj T* [(more)] TJ (line) ' ET",
                                         {{5, helvetica}, {6, fvtest::stream_body("", "3 Tr")}})),
                          level);
    }
    docs.emplace_back("unreadable-2b",
                      load(page_file("/Resources << /Font << /F1 5 0 R >> >>", "BT /F1 12 Tf ET",
                                     {{5, "<< /Type /Font /Subtype /TrueType /BaseFont /X /FirstChar 97 /LastChar 97 "
                                          "/Widths [500] /FontDescriptor 6 0 R >>"},
                                      {6, "<< /Type /FontDescriptor /FontName /X /Flags 32 /FontBBox [0 0 1 1] "
                                          "/ItalicAngle 0 /Ascent 1 /Descent 0 /CapHeight 1 /StemV 1 /FontFile2 7 0 R >>"},
                                      {7, fvtest::stream_body("", "not a font")}})),
                      PdfaLevel::A2b);
    // Every operator PDF defines but CMYK colour and PostScript, true, false
    // and null among operands, and the d0 and d1 of a Type 3 font's glyphs
    // (and Helvetica not embedded, showing invisible text).
    const std::string every_operator =
        "q 1 0 0 1 0 0 cm 1 w 0 J 0 j 10 M [] 0 d /Perceptual ri 1 i /G gs 0 0 m 10 10 l 10 20 20 20 20 10 c "
        "5 5 10 10 v 5 5 10 10 y h S 0 0 5 5 re s 0 0 5 5 re f 0 0 5 5 re F 0 0 5 5 re f* 0 0 5 5 re B "
        "0 0 5 5 re B* 0 0 5 5 re b 0 0 5 5 re b* 0 0 5 5 re n 0 0 5 5 re W n 0 0 5 5 re W* n "
        "/DeviceRGB CS /DeviceRGB cs 1 0 0 SC 1 0 0 sc 1 0 0 SCN 1 0 0 scn 0.5 G 0.5 g 1 0 0 RG 1 0 0 rg Q "
        "q /S sh Q /X Do /Tag MP /Tag << /A true /B false /C null >> DP /Tag BMC EMC /Tag << /MCID 0 >> BDC EMC "
        "BT /F 12 Tf 1 Tc 1 Tw 100 Tz 12 TL 0 Ts 3 Tr 1 0 0 1 10 10 Tm 1 1 Td 1 1 TD T* (a) Tj [(a) 1 (b)] TJ "
        "(a) ' 1 1 (a) \" ET BT 0 Tr /T 12 Tf 50 50 Td (ab) Tj ET "
        "q 1 0 0 1 100 100 cm BI /W 1 /H 1 /BPC 8 /CS /G ID x EI Q BX EX";
    const std::vector<std::pair<std::uint32_t, std::string>> operator_objects = {
        {5, helvetica},
        {6, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] /Function << /FunctionType 2 "
            "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>"},
        {7, fvtest::stream_body("/Type /XObject /Subtype /Form /BBox [0 0 9 9]", "0 0 9 9 re f")},
        {8, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/CharProcs << /a 10 0 R /b 11 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
            "/FirstChar 97 /LastChar 98 /Widths [500 500] /Resources << >> >>"},
        {10, fvtest::stream_body("", "500 0 d0 0 0 400 400 re f")},
        {11, fvtest::stream_body("", "500 0 0 0 400 400 d1 0 0 400 400 re f")}};
    for (const auto& [name, level] : {std::pair{"operators-1b", PdfaLevel::A1b}, {"operators-2b", PdfaLevel::A2b}}) {
        docs.emplace_back(name,
                          load(page_file("/Resources << /Font << /F 5 0 R /T 8 0 R >> /ExtGState << /G << /LW 1 >> >> "
                                         "/Shading << /S 6 0 R >> /XObject << /X 7 0 R >> >>",
                                         every_operator, operator_objects)),
                          level);
    }
    // An embedded files' tree that names no file (PDF/A-1 wants none at all).
    docs.emplace_back("no-files-1b",
                      load(page_file("", "0 0 1 rg 0 0 9 9 re f", {{5, "<< /Names [] >>"}},
                                     "/Names << /EmbeddedFiles 5 0 R >>")),
                      PdfaLevel::A1b);
    expect_converted_valid(std::move(docs));
}

namespace {

// A page of text in the font: made by the builder (a subset whose CIDs are
// its glyph ids; at PDF/A-1 a CFF program bare and CID-keyed), or stamped
// on a loaded page (CIDs the full font's glyph ids, mapped to the subset's
// by a CIDToGIDMap stream); then its descriptor's /CIDSet replaced by
// these bytes, or left out.
pdf::edit::EditableDoc cid_font_page(const fonts::font::Font& font, const cos::Bytes& bytes, bool stamped,
                                     bool pdfa1, const std::optional<std::string>& cidset) {
    pdf::edit::EditableDoc doc;
    if (stamped) {
        doc = load(page_file("", ""));
        const std::size_t id = doc.register_stamp_font(font);
        EXPECT_TRUE(doc.place_text_with_font_anchored(0, "Stamped text", {0, 0, 0}, TextAlign::Left, 20, 100, 12, 0,
                                                      id, pdf::edit::TextAnchor::Baseline));
        doc = load(fvtest::text(saved(doc)));
    } else {
        PdfDocument* built = pdf_document_new();
        if (pdfa1) {
            EXPECT_EQ(pdf_document_pdfa_level(built, 0), 0);
        }
        int32_t id = -1;
        EXPECT_EQ(pdf_document_add_page_sized(built, 300, 200), 0);
        EXPECT_EQ(pdf_document_add_font(built, bytes.data(), bytes.size(), &id), 0);
        EXPECT_EQ(pdf_page_show_text(built, id, "Archived text", 0, 20, 20, 150), 0);
        uint8_t* out = nullptr;
        size_t len = 0;
        EXPECT_EQ(pdf_document_write(built, &out, &len), 0);
        doc = load(std::string(reinterpret_cast<char*>(out), len));
        pdf_buffer_free(out, len);
        pdf_document_free(built);
    }
    std::vector<std::uint32_t> descriptors;
    for (const auto& [num, object] : doc.objects) {
        const Dict* dict = object.dict_like();
        if (dict != nullptr && dict->get("FontFile2") != nullptr) descriptors.push_back(num);
        if (dict != nullptr && dict->get("FontFile3") != nullptr) descriptors.push_back(num);
    }
    EXPECT_EQ(descriptors.size(), 1u);
    for (const std::uint32_t num : descriptors) {
        Dict& descriptor = *doc.objects.at(num).as_dict();
        descriptor.remove("CIDSet");
        if (cidset) descriptor.set("CIDSet", Reference{add(doc, Stream{Dict(), cos::to_bytes(*cidset)}), 0});
    }
    return doc;
}

}  // namespace

// A CIDSet that does not list exactly the CIDs of its font's program (too
// few, as lualatex writes it, or too many) is made again from the program,
// and PDF/A-1 gets one where it is missing: TrueType programs by their
// glyph count through an identity or CIDToGIDMap stream, CFF programs by
// their charset. veraPDF passes them all.
TEST(EditPdfa, CidSetsListTheProgramsCids) {
    FV_LOAD_FONT(sans, fvtest::fonts::kDejaVuSans);
    FV_LOAD_FONT(cff, fvtest::fonts::kNimbusSans);
    const std::string too_few("\xC0", 1);
    const std::string too_many(64, '\xFF');
    const struct {
        std::string name;
        bool is_cff;
        bool stamped;
        std::optional<std::string> cidset;
        PdfaLevel level;
    } cases[] = {
        {"truetype-few-1b", false, false, too_few, PdfaLevel::A1b},
        {"truetype-few-2b", false, false, too_few, PdfaLevel::A2b},
        {"truetype-many-2b", false, false, too_many, PdfaLevel::A2b},
        {"truetype-none-1b", false, false, std::nullopt, PdfaLevel::A1b},
        {"cff-few-1b", true, false, too_few, PdfaLevel::A1b},
        {"cff-few-2b", true, false, too_few, PdfaLevel::A2b},
        {"stamped-few-2b", false, true, too_few, PdfaLevel::A2b},
        {"stamped-none-1b", false, true, std::nullopt, PdfaLevel::A1b},
    };
    std::vector<std::tuple<std::string, pdf::edit::EditableDoc, PdfaLevel>> docs;
    for (const auto& c : cases) {
        docs.emplace_back(c.name,
                          cid_font_page(c.is_cff ? cff : sans, c.is_cff ? *cff_bytes : *sans_bytes, c.stamped,
                                        c.is_cff, c.cidset),
                          c.level);
    }
    expect_converted_valid(std::move(docs));
}

// A Type 1 subset's /CharSet that does not list exactly the glyph names of
// its program (too few, or one it lacks) is made again from the program,
// and PDF/A-1 gets one where it is missing (as cairo writes its subsets):
// Type 1 programs as TeX embeds them, and bare CFF ones. veraPDF passes
// them all.
TEST(EditPdfa, CharSetsListTheProgramsGlyphs) {
    const std::string type1_path = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
    const auto type1 = fvtest::fonts::font_file(type1_path);
    const auto otf = fvtest::fonts::font_file(fvtest::fonts::kNimbusSans);
    ASSERT_TRUE(type1 && otf) << "NimbusSans missing";
    // The clear text up to eexec, the encrypted part, the trailer of zeros.
    const std::string program = fvtest::text(*type1);
    const std::size_t clear = program.find("eexec") + 6;
    const std::size_t zeros = program.find(std::string(64, '0'), clear);
    ASSERT_NE(zeros, std::string::npos);
    const std::string type1_file =
        fvtest::stream_body("/Length1 " + std::to_string(clear) + " /Length2 " + std::to_string(zeros - clear) +
                                " /Length3 " + std::to_string(program.size() - zeros),
                            program);
    const std::string cff_file = fvtest::stream_body(
        "/Subtype /Type1C", fvtest::text(fvtest::fonts::tables_of(*otf)[fvtest::fonts::tag("CFF ")]));
    const auto page = [](const std::string& key, const std::string& file, const std::string& charset) {
        return load(page_file("/Resources << /Font << /F 5 0 R >> >>", "BT /F 12 Tf 20 20 Td (a) Tj ET",
                              {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+NimbusSans-Regular "
                                   "/FirstChar 97 /LastChar 97 /Widths [556] /FontDescriptor 6 0 R >>"},
                               {6, "<< /Type /FontDescriptor /FontName /ABCDEF+NimbusSans-Regular /Flags 32 "
                                   "/FontBBox [-210 -300 1000 1000] /ItalicAngle 0 /Ascent 700 /Descent -200 "
                                   "/CapHeight 700 /StemV 80 /" + key + " 7 0 R " + charset + " >>"},
                               {7, file}}));
    };
    std::vector<std::tuple<std::string, pdf::edit::EditableDoc, PdfaLevel>> docs;
    docs.emplace_back("type1-none-1b", page("FontFile", type1_file, ""), PdfaLevel::A1b);
    docs.emplace_back("type1-few-2b", page("FontFile", type1_file, "/CharSet (/a)"), PdfaLevel::A2b);
    docs.emplace_back("cff-none-1b", page("FontFile3", cff_file, ""), PdfaLevel::A1b);
    docs.emplace_back("cff-foreign-1b", page("FontFile3", cff_file, "/CharSet (/a/b/c/notinthefont)"),
                      PdfaLevel::A1b);
    expect_converted_valid(std::move(docs));
}

namespace {

// The builder's sRGB profile with its version, device class or colour
// space changed.
std::string icc_profile(int version, std::string_view device_class, std::string_view space) {
    const cos::Bytes srgb = pdf::pdfa::srgb_icc_profile();
    std::string profile(srgb.begin(), srgb.end());
    if (version != 0) profile[8] = static_cast<char>(version);
    if (!device_class.empty()) profile.replace(12, 4, device_class);
    if (!space.empty()) profile.replace(16, 4, space);
    return profile;
}

// A page that uses the ICC profile (object 5) in one of the places a
// colour space can stand, or names it as its output intent.
std::string icc_page(std::string_view where, const std::string& profile, const std::string& profile_entries = "/N 3") {
    const std::string space = "[/ICCBased 5 0 R]";
    const std::string shading = "<< /ShadingType 2 /ColorSpace " + space +
                                " /Coords [0 0 9 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] "
                                "/C1 [1 1 1] /N 1 >> >>";
    std::vector<std::pair<std::uint32_t, std::string>> more = {{5, fvtest::stream_body(profile_entries, profile)}};
    std::string entries;
    std::string content = "0 0 9 9 re f";
    if (where == "space") {
        entries = "/Resources << /ColorSpace << /C " + space + " >> >>";
        content = "/C cs 0.5 0.5 0.5 sc " + content;
    } else if (where == "image") {
        entries = "/Resources << /XObject << /Im 6 0 R >> >>";
        content = "q 9 0 0 9 0 0 cm /Im Do Q";
        more.emplace_back(6, fvtest::stream_body("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace " +
                                                     space + " /BitsPerComponent 8",
                                                 "abc"));
    } else if (where == "shading") {
        entries = "/Resources << /Shading << /Sh 6 0 R >> >>";
        content = "/Sh sh";
        more.emplace_back(6, shading);
    } else if (where == "pattern") {
        entries = "/Resources << /Pattern << /P 6 0 R >> >>";
        content = "/Pattern cs /P scn " + content;
        more.emplace_back(6, "<< /PatternType 2 /Shading " + shading + " >>");
    } else if (where == "group") {
        entries = "/Group << /S /Transparency /CS " + space + " >>";
    } else if (where == "intent") {
        entries = "/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (x) "
                  "/DestOutputProfile 5 0 R >>]";
    }
    return page_file(entries, content, more);
}

}  // namespace

// ICC profiles, wherever a colour space names them, are what the level
// allows: version 2 for PDF/A-1, up to 4 later; input, display, output or
// colour space profiles (only output and display ones for an output
// intent); grey, RGB, CMYK or Lab data, as many components as /N says (a
// missing /N is taken from the profile). What breaks that is refused by
// name; what keeps to it passes veraPDF.
TEST(EditPdfa, IccProfilesFollowTheLevel) {
    const struct {
        std::string where;
        std::string profile;
        PdfaLevel level;
        std::string message;
    } refused[] = {
        {"space", icc_profile(4, "", ""), PdfaLevel::A1b, "an ICC profile of version 4 (PDF/A-1 allows only version 2)"},
        {"image", icc_profile(0, "link", ""), PdfaLevel::A2b,
         "an ICC profile of a device class PDF/A does not allow (link)"},
        {"shading", icc_profile(0, "abst", ""), PdfaLevel::A2b,
         "an ICC profile of a device class PDF/A does not allow (abst)"},
        {"pattern", icc_profile(0, "nmcl", ""), PdfaLevel::A2b,
         "an ICC profile of a device class PDF/A does not allow (nmcl)"},
        {"group", icc_profile(5, "", ""), PdfaLevel::A2b, "an ICC profile of version 5 (PDF/A allows up to version 4)"},
        {"space", icc_profile(0, "", "XYZ "), PdfaLevel::A2b,
         "an ICC profile of a colour space PDF/A does not allow (XYZ)"},
        {"intent", icc_profile(0, "scnr", ""), PdfaLevel::A2b,
         "an output intent's ICC profile of a device class PDF/A does not allow (scnr)"},
    };
    for (const auto& c : refused) {
        auto doc = load(icc_page(c.where, c.profile));
        const auto result = doc.convert_to_pdfa(c.level);
        ASSERT_FALSE(result) << c.message;
        EXPECT_EQ(result.error().message(), "cannot convert: " + c.message + " (object 5)");
    }
    auto mismatched = load(icc_page("space", icc_profile(0, "", ""), "/N 1"));
    const auto result = mismatched.convert_to_pdfa(PdfaLevel::A2b);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(),
              "cannot convert: an ICC profile whose colour space does not match its number of components "
              "(RGB, /N 1) (object 5)");

    std::vector<std::tuple<std::string, pdf::edit::EditableDoc, PdfaLevel>> docs;
    docs.emplace_back("version4", load(icc_page("space", icc_profile(4, "", ""))), PdfaLevel::A2b);
    docs.emplace_back("input", load(icc_page("image", icc_profile(0, "scnr", ""))), PdfaLevel::A2b);
    docs.emplace_back("colour-space", load(icc_page("shading", icc_profile(0, "spac", ""))), PdfaLevel::A1b);
    docs.emplace_back("without-n", load(icc_page("space", icc_profile(0, "", ""), "")), PdfaLevel::A2b);
    expect_converted_valid(std::move(docs));
}

// Fonts that disagree with their programs, and numbers past the level's
// limits, are mended where every reader draws the same: a TJ adjustment
// past ±32767 split (PDF/A-1), the surplus cmap encoding of a symbolic
// TrueType font dropped (PDF/A-1 wants one), a TrueType program's widths
// set to the dictionary's, a non-symbolic TrueType font without /Encoding
// given WinAnsiEncoding, and a page's malformed metadata dropped where the
// document information says what it says. veraPDF passes each, and
// pdftoppm draws each as it drew its input.
TEST(EditPdfa, DisagreementsAreMendedAsReadersDrawThem) {
    FV_LOAD_FONT(sans, fvtest::fonts::kDejaVuSans);
    FV_REQUIRE_TOOL("pdftoppm");
    const auto plain = truetype_subset(sans, "ABC", {{3, 1, 65}, {1, 0, 65}});
    const auto symbolic = truetype_subset(sans, "ABC", {{1, 0, 65}, {3, 0, 0xF041}});
    const std::string in_f = "/Resources << /Font << /F 5 0 R >> >>";
    const std::string abc = "BT /F 24 Tf 20 80 Td (ABC) Tj ET";
    // Glyph b lands 377 units after a, as a Ghostscript round trip writes it.
    const std::vector<std::pair<std::uint32_t, std::string>> type3 = {
        {5, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/CharProcs << /a 6 0 R /b 7 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
            "/FirstChar 97 /LastChar 98 /Widths [500 500] /Resources << >> >>"},
        {6, fvtest::stream_body("", "500 0 d0 0 0 400 400 re f")},
        {7, fvtest::stream_body("", "500 0 d0 0 0 400 800 re f")}};
    const std::string packet =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title>Archived</dc:title>"
        "</rdf:Description></x:xmpmeta>";
    std::vector<std::tuple<std::string, pdf::edit::EditableDoc, PdfaLevel>> docs;
    docs.emplace_back("tj-1b", load(page_file(in_f, "BT /F 10 Tf -190 80 Td [(a) -37699.9 (b) 40000 (a)] TJ ET", type3)),
                      PdfaLevel::A1b);
    docs.emplace_back("two-cmaps-1b", load(page_file(in_f, abc, truetype_font(symbolic, 4, "", symbolic.widths))),
                      PdfaLevel::A1b);
    docs.emplace_back("widths-2b",
                      load(page_file(in_f, abc, truetype_font(plain, 32, "/Encoding /WinAnsiEncoding", "500 500 500"))),
                      PdfaLevel::A2b);
    docs.emplace_back("no-encoding-2b", load(page_file(in_f, abc, truetype_font(plain, 32, "", plain.widths))),
                      PdfaLevel::A2b);
    docs.emplace_back("page-metadata-2b",
                      load(page_file("/Metadata 5 0 R", "0 0 1 rg 0 0 9 9 re f",
                                     {{5, fvtest::stream_body("/Type /Metadata /Subtype /XML", packet)}})),
                      PdfaLevel::A2b);
    std::get<1>(docs.back()).set_info("Title", "Archived");
    std::vector<cos::Bytes> before;
    for (const auto& doc : docs) before.push_back(saved(std::get<1>(doc)));
    std::vector<std::string> names;
    for (const auto& doc : docs) names.push_back(std::get<0>(doc));
    std::vector<cos::Bytes> after;
    expect_converted_valid(std::move(docs), &after);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(pixels(before[i]), pixels(after[i])) << names[i];
}
