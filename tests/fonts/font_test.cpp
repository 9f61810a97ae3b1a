/*
 * Tests Font::from_bytes against FreeType's reading of the same test fonts and against fonts
 * rebuilt from edited tables. The helper variant splits a font into its tables with tables_of,
 * lets a test edit them, and reassembles them with font_from before loading. Each case therefore
 * changes only the fields it names. The cases cover field values and fallbacks, vertical metric
 * rules, PostScript name selection, serif guessing by name, glyph advances, copying, error
 * messages and font collections.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>

#include "fonts/font.hpp"
#include "support/test_fonts.hpp"

using namespace folivant;
using fonts::font::Font;
using fonts::font::FontError;
using namespace fvtest::fonts;

namespace {

// Loads a variant of a font with some of its tables edited.
std::expected<Font, FontError> variant(const cos::Bytes& original,
                                       const std::function<void(Tables&)>& edit) {
    // The edit works on a copy of the tables. The result is whatever from_bytes makes of the
    // reassembled file, error included.
    Tables tables = tables_of(original);
    edit(tables);
    return Font::from_bytes(font_from(tables));
}

// Byte offsets of fields inside the OS/2 and hhea tables, as laid out in the OpenType spec. put16
// uses them to overwrite 16-bit values.
constexpr std::size_t kOs2Version = 0, kFsSelection = 62, kTypoAscender = 68, kTypoDescender = 70,
                      kTypoLineGap = 72, kWinAscent = 74, kWinDescent = 76;
constexpr std::size_t kHheaAscender = 4, kHheaDescender = 6, kHheaLineGap = 8;

}  // namespace

// The raw values against FreeType's own reading of the same tables, and the
// fallbacks of a font whose OS/2 table predates version 2.
TEST(FontLoad, FieldsAgreeWithFreeType) {
    for (const std::string& path : {kDejaVuSans, kDejaVuSansMono, kLiberationSans,
                                     kLiberationSerifItalic, kNimbusSans, kNotoSans}) {
        SCOPED_TRACE(path);
        FV_LOAD_FONT(font, path);
        const auto face = font.face();
        ASSERT_TRUE(face);
        EXPECT_EQ(font.postscript_name, FT_Get_Postscript_Name(face.get()));
        EXPECT_EQ(font.units_per_em, face->units_per_EM);
        EXPECT_EQ(font.num_glyphs, face->num_glyphs);
        // Only bbox[0] and bbox[3] are compared, against FreeType's xMin and yMax.
        EXPECT_EQ(font.bbox[0], face->bbox.xMin);
        EXPECT_EQ(font.bbox[3], face->bbox.yMax);
        const auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face.get(), FT_SFNT_OS2));
        const auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face.get(), FT_SFNT_POST));
        ASSERT_NE(os2, nullptr);
        ASSERT_NE(post, nullptr);
        EXPECT_EQ(font.weight, os2->usWeightClass);
        EXPECT_EQ(font.typo_ascender, os2->sTypoAscender);
        // The loader stores win_descent as a negative number, the opposite sign of OS/2's unsigned
        // usWinDescent.
        EXPECT_EQ(font.win_descent, -os2->usWinDescent);
        // post's italicAngle is 16.16 fixed point, so dividing by 65536 gives degrees. For
        // example, -12 * 65536 reads as -12.0.
        EXPECT_FLOAT_EQ(font.italic_angle, static_cast<float>(post->italicAngle / 65536.0));
        EXPECT_EQ(font.monospaced, post->isFixedPitch != 0);
        // A font is italic when bit 0 of fsSelection is set or the italic angle is nonzero.
        EXPECT_EQ(font.italic, (os2->fsSelection & 1) != 0 || post->italicAngle != 0);
        if (os2->version >= 2) {
            EXPECT_EQ(font.cap_height, os2->sCapHeight);
            EXPECT_EQ(font.x_height, os2->sxHeight);
        } else {
            // Below OS/2 version 2 there are no cap or x height fields, so the loader derives them
            // from the ascender, truncated. An ascender of 1901 gives 1330 and 950, as the next
            // test expects.
            EXPECT_EQ(font.cap_height, std::trunc(0.7f * font.ascender));
            EXPECT_EQ(font.x_height, std::trunc(0.5f * font.ascender));
        }
        EXPECT_EQ(font.face_index, 0u);
    }
}

TEST(FontLoad, KnownFonts) {
    {
        FV_LOAD_FONT(font, kDejaVuSans);  // OS/2 version 1: no cap or x height
        EXPECT_EQ(font.ascender, 1901);
        EXPECT_EQ(font.descender, -483);
        EXPECT_EQ(font.cap_height, 1330);
        EXPECT_EQ(font.x_height, 950);
        EXPECT_FALSE(font.serif);
        EXPECT_FALSE(font.monospaced);
    }
    {
        FV_LOAD_FONT(font, kLiberationMono);
        EXPECT_TRUE(font.monospaced);
        EXPECT_EQ(font.cap_height, 1349);
    }
    {
        FV_LOAD_FONT(font, kDejaVuSerif);
        EXPECT_TRUE(font.serif);
    }
    {
        FV_LOAD_FONT(font, kLiberationSerifItalic);
        EXPECT_TRUE(font.italic);
        EXPECT_TRUE(font.serif);
        EXPECT_LT(font.italic_angle, 0.0f);
    }
}

// The ascender rules on variants of a font whose hhea and OS/2 values differ
// (Liberation Sans: hhea 1854/-434/67, typo 1491/-431/307, win 1854/434).
TEST(FontLoad, VerticalMetricRules) {
    // font_file returns nothing when the font is missing, which skips the test instead of failing
    // it.
    const auto original = font_file(kLiberationSans);
    if (!original) GTEST_SKIP() << kLiberationSans << " missing";
    struct Case {
        const char* name;
        std::function<void(Tables&)> edit;
        int ascender, descender, line_gap;
    };
    // set returns an edit that writes one 16-bit value at a table offset. both chains two edits
    // into one, and nesting both chains four.
    const auto set = [](const char* table, std::size_t offset, std::uint16_t value) {
        return [=](Tables& t) { put16(t[tag(table)], offset, value); };
    };
    const auto both = [](auto a, auto b) { return [=](Tables& t) { a(t); b(t); }; };
    // By the expectations, the hhea values win by default. OS/2 version 4 with fsSelection bit
    // 0x80 switches all three to the typo values. A zero hhea ascender falls back to the typo
    // ascender, then to the win ascent; with all three zero it stays 0, with a line gap of 0. A
    // zero hhea and typo descender falls back to minus the win descent, clamped to -32768 when
    // that is 40000.
    const Case cases[] = {
        {"hhea as it is", [](Tables&) {}, 1854, -434, 67},
        {"USE_TYPO_METRICS at version 4",
         both(set("OS/2", kOs2Version, 4), set("OS/2", kFsSelection, 0x80)), 1491, -431, 307},
        {"USE_TYPO_METRICS ignored before version 4", set("OS/2", kFsSelection, 0x80), 1854, -434,
         67},
        {"no hhea ascender", set("hhea", kHheaAscender, 0), 1491, -434, 307},
        {"no hhea or typo ascender",
         both(set("hhea", kHheaAscender, 0), set("OS/2", kTypoAscender, 0)), 1854, -434, 307},
        {"no hhea, typo or win ascender, no typo descender",
         both(both(set("hhea", kHheaAscender, 0), set("OS/2", kTypoAscender, 0)),
              both(set("OS/2", kWinAscent, 0), set("OS/2", kTypoDescender, 0))),
         0, -434, 0},
        {"no hhea or typo descender",
         both(set("hhea", kHheaDescender, 0), set("OS/2", kTypoDescender, 0)), 1854, -434, 307},
        {"hhea descender 0, win descent 40000 saturates",
         both(both(set("hhea", kHheaDescender, 0), set("OS/2", kTypoDescender, 0)),
              set("OS/2", kWinDescent, 40000)),
         1854, -32768, 307},
        {"hhea line gap kept when both hhea values are set", set("OS/2", kTypoLineGap, 5), 1854,
         -434, 67},
    };
    // Each case loads a fresh variant of the untouched original, so no edit carries over to the
    // next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto font = variant(*original, c.edit);
        ASSERT_TRUE(font.has_value()) << font.error().message();
        EXPECT_EQ(font->ascender, c.ascender);
        EXPECT_EQ(font->descender, c.descender);
        EXPECT_EQ(font->line_gap, c.line_gap);
    }
}

TEST(FontLoad, WithoutOs2Table) {
    const auto original = font_file(kLiberationSans);
    if (!original) GTEST_SKIP() << kLiberationSans << " missing";
    // Without an OS/2 table, cap and x heights are 0.7 and 0.5 times the hhea ascender, truncated
    // toward zero. 1900 gives 1330 and 950, and -5 gives -3 and -2 rather than -4 and -3.
    for (const auto& [ascender, cap, x] : {std::tuple{1900, 1330, 950}, std::tuple{-5, -3, -2}}) {
        const auto font = variant(*original, [&](Tables& t) {
            t.erase(tag("OS/2"));
            // The ascender is written as a 16-bit pattern, so -5 is stored in two's complement and
            // must read back as -5.
            put16(t[tag("hhea")], kHheaAscender, static_cast<std::uint16_t>(ascender));
        });
        ASSERT_TRUE(font.has_value()) << font.error().message();
        // Without OS/2 the weight defaults to 400, and every typo and win field is 0.
        EXPECT_EQ(font->weight, 400);
        EXPECT_FALSE(font->typo_ascender || font->typo_descender || font->typo_line_gap ||
                     font->win_ascent || font->win_descent);
        EXPECT_EQ(font->ascender, ascender);
        EXPECT_EQ(font->cap_height, cap);
        EXPECT_EQ(font->x_height, x);
        EXPECT_EQ(font->line_gap, 67);
    }
    // Without OS/2 an hhea ascender of 0 stays 0.
    const auto font = variant(*original, [&](Tables& t) {
        t.erase(tag("OS/2"));
        put16(t[tag("hhea")], kHheaAscender, 0);
    });
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->ascender, 0);
    EXPECT_EQ(font->line_gap, 67);
}

TEST(FontLoad, ItalicAngleAloneMakesItalic) {
    const auto original = font_file(kLiberationSans);
    if (!original) GTEST_SKIP() << kLiberationSans << " missing";
    const auto font = variant(*original, [](Tables& t) {
        // Offset 4 of post holds italicAngle in 16.16 fixed point. -12 * 65536 is -12 degrees,
        // which alone must mark the font italic while fsSelection is unchanged.
        folivant::fonts::sfnt::set_u32(t[tag("post")], 4, static_cast<std::uint32_t>(-12 * 65536));
    });
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->italic_angle, -12.0f);
    EXPECT_TRUE(font->italic);
}

TEST(FontLoad, PostScriptNameFromFirstDecodableRecord) {
    const auto original = font_file(kLiberationSans);
    if (!original) GTEST_SKIP() << kLiberationSans << " missing";
    // A name table of the given records (platform, encoding, name id, bytes).
    struct Record {
        std::uint16_t platform, encoding, id;
        std::string bytes;
    };
    // Builds a name table from a 6-byte header (format 0, the record count and the storage offset
    // 6 + 12 per record), then 12-byte records and the strings. Each record holds platform,
    // encoding, language 0, name id, length and offset into storage. With two records, the storage
    // starts at byte 30.
    const auto name_table = [](const std::vector<Record>& records) {
        cos::Bytes t;
        folivant::fonts::sfnt::put_u16(t, 0);
        folivant::fonts::sfnt::put_u16(t, static_cast<std::uint16_t>(records.size()));
        folivant::fonts::sfnt::put_u16(t, static_cast<std::uint16_t>(6 + 12 * records.size()));
        std::string storage;
        for (const Record& r : records) {
            for (std::uint16_t v : {r.platform, r.encoding, std::uint16_t(0), r.id,
                                    std::uint16_t(r.bytes.size()), std::uint16_t(storage.size())}) {
                folivant::fonts::sfnt::put_u16(t, v);
            }
            storage += r.bytes;
        }
        cos::append(t, storage);
        return t;
    };
    // ab is the text Ab in UTF-16BE. lone_surrogate starts with a high surrogate that no low
    // surrogate follows.
    const std::string ab("\0A\0b", 4);
    const std::string lone_surrogate("\xD8\x00\0A", 4);
    struct Case {
        std::vector<Record> records;
        std::string name;
        bool serif;
    };
    // Name id 6 holds the PostScript name. The expected name is "Subset" when no id 6 record
    // decodes: a platform 1 record, a platform 3 encoding 10 record, a lone surrogate or an odd
    // byte count. Otherwise the first record in table order that decodes is used, here a platform
    // 0 record ahead of a platform 3 one. The last case turns a surrogate pair into a four-byte
    // UTF-8 sequence, and its name makes the font serif.
    const Case cases[] = {
        {{{1, 0, 6, "MacSerif"}}, "Subset", false},
        {{{3, 1, 4, ab}, {3, 10, 6, ab}, {3, 1, 6, lone_surrogate}, {3, 1, 6, std::string("\0X\0", 3)}},
         "Subset", false},
        {{{3, 1, 6, lone_surrogate}, {0, 3, 6, ab}, {3, 1, 6, std::string("\0Z", 2)}}, "Ab", false},
        {{{3, 0, 6, std::string("\0S\0e\0r\0i\0f\xD8\x3D\xDE\x00", 14)}}, "Serif\xF0\x9F\x98\x80",
         true},
    };
    for (const Case& c : cases) {
        const auto font = variant(*original, [&](Tables& t) { t[tag("name")] = name_table(c.records); });
        ASSERT_TRUE(font.has_value());
        EXPECT_EQ(font->postscript_name, c.name);
        EXPECT_EQ(font->serif, c.serif);
    }
}

TEST(FontLoad, SerifByName) {
    using fonts::font::is_serif_by_name;
    // The expectations show that matching ignores case (SERIF) and that a name also containing
    // sans in any case is not serif. An empty name is not serif either.
    for (const char* name : {"OldRoman-Bold", "DemoSerif", "SERIF", "Times-Bold", "GeorgiaPro",
                             "EBGaramond", "MinionPro", "Merriweather"}) {
        EXPECT_TRUE(is_serif_by_name(name)) << name;
    }
    for (const char* name : {"DemoSansSerif", "Helvetica", "", "NotoSANS-Serif"}) {
        EXPECT_FALSE(is_serif_by_name(name)) << name;
    }
}

TEST(FontLoad, Advance) {
    FV_LOAD_FONT(font, kDejaVuSansMono);
    const auto face = font.face();
    // Advances are in font units because FreeType loads the glyph with FT_LOAD_NO_SCALE.
    for (std::uint16_t g : {0, 1, 36, 100, 1000}) {
        ASSERT_EQ(FT_Load_Glyph(face.get(), g, FT_LOAD_NO_SCALE), 0);
        EXPECT_EQ(font.advance(g), face->glyph->metrics.horiAdvance) << g;
    }
    // A glyph index at or past num_glyphs, up to 0xFFFF, gives an advance of 0.
    EXPECT_EQ(font.advance(font.num_glyphs), 0);
    EXPECT_EQ(font.advance(0xFFFF), 0);
}

TEST(FontLoad, CopiesShareNothingMutable) {
    FV_LOAD_FONT(font, kDejaVuSans);
    // Both the copy and the font moved from it must report the same data() pointer as the original
    // and still produce a face.
    Font copy = font;
    Font moved = std::move(copy);
    EXPECT_EQ(moved.data(), font.data());
    EXPECT_EQ(moved.advance(36), font.advance(36));
    EXPECT_TRUE(moved.face());
}

// Broken sfnt bytes, each refused with the parser's message.
TEST(FontLoad, Errors) {
    // Writes a 32-bit value as four bytes, most significant first, the byte order of sfnt headers.
    const auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    const auto bytes = [](const std::string& s) { return cos::Bytes(s.begin(), s.end()); };
    struct Case {
        std::string name;
        cos::Bytes data;
        std::string message;
    };
    std::vector<Case> cases = {
        {"empty", {}, "malformed font"},
        {"three bytes", bytes(std::string("\0\1\0", 3)), "malformed font"},
        {"Type 1 text", bytes("%!PS-AdobeFont-1.0: Foo"), "unknown magic"},
        {"Type 1 binary", bytes(std::string("\x80\x01\x10\x00\x00\x00%!PS", 10)), "unknown magic"},
        {"sfnt-wrapped Type 1", bytes("typ1" + std::string(8, '\0')), "unknown magic"},
        {"collection without faces", bytes("ttcf" + be32(0x10000) + be32(0)),
         "face index is out of bounds"},
        {"collection cut short", bytes("ttcf" + be32(0x10000) + be32(1)), "malformed font"},
        {"collection of a Type 1 face",
         bytes("ttcf" + be32(0x10000) + be32(1) + be32(16) + "typ1" + std::string(8, '\0')),
         "unknown magic"},
        {"directory cut short", bytes(be32(0x10000) + "\0\5" + std::string(6, '\0')),
         "malformed font"},
        {"no tables", bytes(be32(0x10000) + std::string(8, '\0')),
         "the head table is missing or malformed"},
    };
    // The edited cases need a real font; without it only the hand-built cases run.
    if (const auto original = font_file(kLiberationSans)) {
        const auto edited = [&](const std::function<void(Tables&)>& edit) {
            Tables t = tables_of(*original);
            edit(t);
            return font_from(t);
        };
        cases.push_back({"no head", edited([](Tables& t) { t.erase(tag("head")); }),
                         "the head table is missing or malformed"});
        cases.push_back({"short head", edited([](Tables& t) { t[tag("head")].resize(50); }),
                         "the head table is missing or malformed"});
        // Offset 18 of head is unitsPerEm. 0, 15, 16385 and 65535 must all be refused; 15 and
        // 16385 sit just outside the spec's range of 16 to 16384.
        for (std::uint16_t upem : {0, 15, 16385, 65535}) {
            cases.push_back({"units per em " + std::to_string(upem),
                             edited([&](Tables& t) { put16(t[tag("head")], 18, upem); }),
                             "the head table is missing or malformed"});
        }
        cases.push_back({"no hhea", edited([](Tables& t) { t.erase(tag("hhea")); }),
                         "the hhea table is missing or malformed"});
        cases.push_back({"short hhea", edited([](Tables& t) { t[tag("hhea")].resize(30); }),
                         "the hhea table is missing or malformed"});
        cases.push_back({"no maxp", edited([](Tables& t) { t.erase(tag("maxp")); }),
                         "the maxp table is missing or malformed"});
        // Offset 4 of maxp is the glyph count, and a count of 0 must be refused.
        cases.push_back({"maxp without glyphs", edited([](Tables& t) { put16(t[tag("maxp")], 4, 0); }),
                         "the maxp table is missing or malformed"});
        // A table record pointing past the end of the file counts as missing.
        cos::Bytes past_end = *original;
        const auto dir = folivant::fonts::sfnt::Directory::parse(past_end, 0);
        // Table records follow the 12-byte directory header, 16 bytes each, with the table offset
        // at +8. Pointing hhea 10 bytes before the end leaves too little room for the table.
        for (std::size_t i = 0; i < dir->records().size(); ++i) {
            if (dir->records()[i].tag == tag("hhea")) {
                folivant::fonts::sfnt::set_u32(past_end, 12 + 16 * i + 8,
                                               static_cast<std::uint32_t>(past_end.size() - 10));
            }
        }
        cases.push_back({"hhea past the end", past_end, "the hhea table is missing or malformed"});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's bytes are moved in. The error must equal a parse error with the same text
        // and print with the prefix "font parse error: ".
        const auto font = Font::from_bytes(std::move(c.data));
        ASSERT_FALSE(font.has_value());
        EXPECT_EQ(font.error(), FontError::parse(c.message));
        EXPECT_EQ(font.error().message(), "font parse error: " + c.message);
    }
    // debug() shows the kind and the quoted text, while subset and io errors carry their own
    // message prefixes.
    EXPECT_EQ(FontError::parse("unknown magic").debug(), "Parse(\"unknown magic\")");
    EXPECT_EQ(FontError::subset("overflow occurred").message(), "font subset error: overflow occurred");
    EXPECT_EQ(FontError::io("gone").message(), "font io error: gone");
}

TEST(FontLoad, CollectionUsesFirstFace) {
    const auto first = font_file(kDejaVuSans);
    const auto second = font_file(kLiberationMono);
    if (!first || !second) GTEST_SKIP() << "test fonts missing";
    // A collection header with two faces; each face's table offsets are
    // relative to the file, so they move by the header size and the first
    // face's length.
    const auto relocate = [](cos::Bytes face, std::uint32_t by) {
        const auto dir = folivant::fonts::sfnt::Directory::parse(face, 0);
        for (std::size_t i = 0; i < dir->records().size(); ++i) {
            const std::size_t at = 12 + 16 * i + 8;
            folivant::fonts::sfnt::set_u32(face, at, folivant::fonts::sfnt::u32(face, at) + by);
        }
        return face;
    };
    // The 20 bytes are tag, version, count and two 4-byte face offsets. The second face starts
    // after the header and the whole first face.
    const std::uint32_t header = 20;
    const auto face1 = relocate(*first, header);
    const auto face2 = relocate(*second, header + static_cast<std::uint32_t>(first->size()));
    cos::Bytes file;
    cos::append(file, "ttcf");
    folivant::fonts::sfnt::put_u32(file, 0x10000);
    folivant::fonts::sfnt::put_u32(file, 2);
    folivant::fonts::sfnt::put_u32(file, header);
    folivant::fonts::sfnt::put_u32(file, header + static_cast<std::uint32_t>(first->size()));
    cos::append(file, face1);
    cos::append(file, face2);
    // The loader takes face 0, so the name is the first face's. The font is not monospaced, even
    // though the second face is.
    const auto font = Font::from_bytes(file);
    ASSERT_TRUE(font.has_value()) << font.error().message();
    EXPECT_EQ(font->postscript_name, "DejaVuSans");
    EXPECT_EQ(font->face_index, 0u);
    EXPECT_FALSE(font->monospaced);
}
