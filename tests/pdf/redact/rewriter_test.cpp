#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <zlib.h>

#include "pdf/redact/rewriter.hpp"

namespace {

using namespace folivant::pdf::redact;
using folivant::cos::object::Object;

// /F1: a simple font 500 wide for every code; /T3: a Type3 font whose
// glyph space is a hundredth of text space, its codes A 50 and B 100 wide.
Objects font_objects() {
    using namespace folivant::cos::object;
    Array widths(256, Object(std::int64_t{500}));
    Objects objects;
    objects.emplace(5, Dict().with("Type", Name("Font")).with("Subtype", Name("Type1")).with("FirstChar",
                                                                                              std::int64_t{0})
                           .with("Widths", std::move(widths)));
    objects.emplace(6, Dict().with("Font", Dict().with("F1", Reference{5, 0}).with("T3", Reference{9, 0})));
    objects.emplace(9, Dict()
                           .with("Subtype", Name("Type3"))
                           .with("FontMatrix", Array{Object(0.01), Object(0.0), Object(0.0), Object(0.01),
                                                     Object(0.0), Object(0.0)})
                           .with("FirstChar", std::int64_t{65})
                           .with("Widths", Array{Object(std::int64_t{50}), Object(std::int64_t{100})}));
    return objects;
}

std::string run(const std::string& content, const std::vector<Rect>& rects) {
    const Objects objects = font_objects();
    auto out = rewrite(folivant::cos::as_bytes(content), rects, objects, objects.at(6).as_dict());
    EXPECT_TRUE(out);
    return out ? std::string(out->content.begin(), out->content.end()) : std::string();
}

TEST(RedactRewriter, RemovesCoveredGlyphsAndKeepsTheRestInPlace) {
    const std::string abc = "BT /F1 10 Tf 100 100 Td (ABC) Tj ET";
    const struct {
        std::vector<Rect> rects;
        std::string line;
    } cases[] = {
        {{}, "[<414243> ] TJ\n"},
        {{{106, 95, 109, 105}}, "[<41> -500 <43> ] TJ\n"},
        {{{111, 95, 114, 105}}, "[<4142> -500 ] TJ\n"},
        {{{90, 90, 120, 110}}, "[-1500 ] TJ\n"},
        {{{110, 108, 200, 200}}, "[<41> -1000 ] TJ\n"},  // only touching the edges of B and C
    };
    for (const auto& c : cases) {
        const std::string out = run(abc, c.rects);
        EXPECT_NE(out.find("\n" + c.line), std::string::npos) << out;
    }
}

TEST(RedactRewriter, Type3WidthsThroughTheFontMatrix) {
    EXPECT_NE(run("BT /T3 10 Tf 100 100 Td (ABA) Tj ET", {{116, 95, 119, 105}}).find("\n[<4142> -500 ] TJ\n"),
              std::string::npos);
    // C lies outside the font's /Widths: it has no width, and B after it
    // goes alone.
    EXPECT_NE(run("BT /T3 10 Tf 100 100 Td (ACB) Tj ET", {{108, 95, 112, 105}}).find("\n[<4143> -1000 ] TJ\n"),
              std::string::npos);
}

TEST(RedactRewriter, NormalFormAndStateOperators) {
    EXPECT_EQ(run("BT /F1 10 Tf (Hi) Tj ET", {}), "BT\n/F1 10 Tf\n[<4869> ] TJ\nET\n");
    EXPECT_EQ(run("1 2 (x) \"", {}), "1 Tw 2 Tc\nT*\n[<78> ] TJ\n");
    EXPECT_EQ(run("/P << /MCID 0 >> BDC", {}), "/P << /MCID 0 >> BDC\n");
    EXPECT_EQ(run("/F1 10 Tf [(a) -250 (b)] TJ 0.50 w /A#20b Do", {}),
              "/F1 10 Tf\n[<61> -250 <62> ] TJ\n0.5 w\n/A#20b Do\n");
    EXPECT_EQ(format_real(1e15), "1000000000000000");
    EXPECT_EQ(format_real(1e-7), "0");
    EXPECT_EQ(format_real(2.25), "2.25");
    EXPECT_EQ(std::stod(format_real(1e100)), 1e100);  // the whole number, however long
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(format_real(-inf), "-" + format_real(std::numeric_limits<double>::max()));
    // Whole numbers past 64 bits keep a point, which qpdf requires.
    EXPECT_EQ(format_real(inf).size(), 311u);
    EXPECT_EQ(format_real(1e19), "10000000000000000000.0");
    EXPECT_EQ(format_real(-9.2e18), "-9200000000000000000");
    EXPECT_EQ(format_real(std::numeric_limits<double>::quiet_NaN()), "0");
    // The leading is restored by Q: T* moves by 30, onto the rectangle.
    EXPECT_EQ(run("BT /F1 10 Tf 0 100 Td 30 TL q 0 TL Q T* (A) Tj ET", {{0, 70, 4, 72}}).find("<41>"),
              std::string::npos);
}

// What readers measure and place by may stand in objects of their own: a
// font's first code, widths, subtype and default width, and a form's
// subtype and matrix numbers are followed through references.
TEST(RedactRewriter, FontsAndFormsThroughReferences) {
    using namespace folivant::cos::object;
    const auto ref = [](std::uint32_t num) { return Object(Reference{num, 0}); };
    const auto n = [](std::int64_t v) { return Object(v); };
    Objects objects = font_objects();
    objects.emplace(20, n(65));
    objects.emplace(21, n(250));
    objects.emplace(22, Name("Type0"));
    objects.emplace(23, Name("Form"));
    objects.emplace(24, n(230));
    // /R1: A, B and C 250 wide; /R2: a composite font 250 wide throughout.
    objects.emplace(10, Dict().with("Subtype", Name("Type1")).with("FirstChar", ref(20)).with("Widths",
                                                                                              Array{ref(21), ref(21),
                                                                                                    ref(21)}));
    objects.emplace(11, Dict().with("W", Array{}).with("DW", ref(21)));
    objects.emplace(12, Dict().with("Subtype", ref(22)).with("DescendantFonts", Array{ref(11)}));
    // /Fm: 100 x 20, moved 230 up.
    objects.emplace(13, Stream{Dict()
                                   .with("Subtype", ref(23))
                                   .with("BBox", Array{n(0), n(0), n(100), n(20)})
                                   .with("Matrix", Array{n(1), n(0), n(0), n(1), n(0), ref(24)}),
                               {}});
    objects.at(6) = Dict()
                        .with("Font", Dict().with("R1", ref(10)).with("R2", ref(12)))
                        .with("XObject", Dict().with("Fm", ref(13)));
    const struct {
        std::string content;
        std::string out;
    } cases[] = {
        {"BT /R1 10 Tf 100 100 Td (ABC) Tj ET", "BT\n/R1 10 Tf\n100 100 Td\n[<41> -250 <43> ] TJ\nET\n"},
        {"BT /R2 10 Tf 100 100 Td <000100020003> Tj ET",
         "BT\n/R2 10 Tf\n100 100 Td\n[<0001> -250 <0003> ] TJ\nET\n"},
        {"/Fm Do", ""},
    };
    for (const auto& c : cases) {
        const std::vector<Rect> rects{{103, 95, 104, 105}, {50, 245, 60, 255}};
        auto out = rewrite(folivant::cos::as_bytes(c.content), rects, objects, objects.at(6).as_dict());
        ASSERT_TRUE(out);
        EXPECT_EQ(std::string(out->content.begin(), out->content.end()), c.out);
    }
}

// Inside an array or a dictionary true, false and null are values; any
// other word there is refused, as readers disagree on where the operand
// ends (the text before and after it in a TJ would escape the rectangles,
// and the array be left open).
TEST(RedactRewriter, WordsInsideArraysAndDictionaries) {
    EXPECT_EQ(run("BT /F1 10 Tf 100 100 Td [(A) null (BC)] TJ ET", {{106, 95, 109, 105}}),
              "BT\n/F1 10 Tf\n100 100 Td\n[<41> -500 <43> ] TJ\nET\n");
    const Objects objects = font_objects();
    for (const std::string content : {"BT /F1 10 Tf 100 100 Td [(A) 1e400 (B)] TJ ET", "[(A) Tj (B)] TJ",
                                      "/P << /MCID 0 BDC (A) Tj", "BT [0 500 Td] pop (A) Tj ET"}) {
        const auto refused = rewrite(folivant::cos::as_bytes(content), {}, objects, objects.at(6).as_dict());
        ASSERT_FALSE(refused) << content;
        EXPECT_EQ(refused.error(), RedactError::OperatorInContainer);
    }
}

// A span loses its alternate texts when it loses a glyph or an XObject,
// itself or in a span within it; the others keep theirs. The first rewrite
// finds the spans, the second writes them.
TEST(RedactRewriter, MarkedContentLosesAlternatesOnlyWhereSomethingWent) {
    const Objects objects = font_objects();
    const std::vector<Rect> rects{{106, 95, 109, 105}};  // over the B of ABC
    const auto shown = [](const std::string& at) { return "BT /F1 10 Tf " + at + " Td (ABC) Tj ET "; };
    const struct {
        std::string content;
        std::vector<bool> lost;
        std::set<std::string> lost_names, kept_names;
        std::string marks;  // the marked-content lines written the second time
    } cases[] = {
        {"/Span << /ActualText (in) /Alt (x) /Lang (en) >> BDC " + shown("100 100") +
             "EMC /Span << /ActualText (out) >> BDC " + shown("100 200") + "EMC",
         {true, false}, {}, {}, "/Span << /Lang <656E> >> BDC\nEMC\n/Span << /ActualText <6F7574> >> BDC\nEMC\n"},
        // Nested: the outer span loses what the inner one loses.
        {"/A << /E (outer) >> BDC /B BMC /C << /E [(x) << /E 1 >>] /MCID 3 >> BDC " + shown("100 100") +
             "EMC EMC EMC /D << /E (after) >> BDC EMC",
         {true, true, true, false}, {}, {},
         "/A << >> BDC\n/B BMC\n/C << /MCID 3 >> BDC\nEMC\nEMC\nEMC\n/D << /E <6166746572> >> BDC\nEMC\n"},
        // Named lists: the one in a span that lost something is renamed.
        {"/Span /MC0 BDC " + shown("100 100") + "EMC /Span /MC0 BDC EMC /Span /MC1 BDC " + shown("100 200") +
             "EMC /Span /MC2 BDC /Fm Do EMC",
         {true, false, false, false}, {"MC0"}, {"MC0", "MC1", "MC2"},
         "/Span /MC0R1 BDC\nEMC\n/Span /MC0 BDC\nEMC\n/Span /MC1 BDC\nEMC\n/Span /MC2 BDC\nEMC\n"},
        // A span left open runs to the end; a stray EMC closes nothing.
        {"EMC /Span << /Alt (open) >> BDC " + shown("100 100"), {true}, {}, {}, "EMC\n/Span << >> BDC\n"},
    };
    const std::map<std::string, std::string> renamed{{"MC0", "MC0R1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        const auto first = rewrite(folivant::cos::as_bytes(c.content), rects, objects, objects.at(6).as_dict());
        ASSERT_TRUE(first);
        EXPECT_EQ(first->spans.lost, c.lost);
        EXPECT_EQ(first->spans.lost_names, c.lost_names);
        EXPECT_EQ(first->spans.kept_names, c.kept_names);
        const auto second = rewrite(folivant::cos::as_bytes(c.content), rects, objects, objects.at(6).as_dict(),
                                    SpanEdits{&first->spans.lost, renamed});
        ASSERT_TRUE(second);
        std::string marks;
        std::istringstream lines(std::string(second->content.begin(), second->content.end()));
        for (std::string line; std::getline(lines, line);) {
            if (line.ends_with("BDC") || line.ends_with("BMC") || line == "EMC") marks += line + "\n";
        }
        EXPECT_EQ(marks, c.marks);
    }
}

// Text written downwards is not measured: showing it is refused, whether
// the CMap is named or embedded; selecting the font alone is not.
TEST(RedactRewriter, VerticalTextIsRefused) {
    using namespace folivant::cos::object;
    const auto cmap = [](const std::string& text) {
        return folivant::cos::to_bytes("1 begincodespacerange <0000> <FFFF> endcodespacerange " + text);
    };
    const struct {
        Object encoding;
        bool refused;
    } cases[] = {
        {Name("Identity-V"), true},
        {Name("UniJIS-UCS2-V"), true},
        {Stream{Dict().with("WMode", Reference{21, 0}), cmap("")}, true},
        {Name("Identity-H"), false},
        {Stream{Dict(), cmap("/CMapName /V def /WMode 1 def begincmap")}, true},
        {Stream{Dict().with("UseCMap", Name("Identity-V")), {}}, true},
        {Stream{Dict().with("WMode", std::int64_t{0}), cmap("")}, false},
    };
    for (const auto& c : cases) {
        Objects objects = font_objects();
        objects.emplace(20, Dict().with("Subtype", Name("Type0")).with("Encoding", c.encoding));
        objects.emplace(21, std::int64_t{1});
        objects.at(6) = Dict().with("Font", Dict().with("V", Reference{20, 0}));
        const auto select = rewrite(folivant::cos::as_bytes("BT /V 10 Tf ET"), {}, objects, objects.at(6).as_dict());
        EXPECT_TRUE(select);
        const auto shown = rewrite(folivant::cos::as_bytes("BT /V 10 Tf <0001> Tj ET"), {}, objects,
                                   objects.at(6).as_dict());
        EXPECT_EQ(!shown, c.refused);
        if (!shown) {
            EXPECT_EQ(shown.error(), RedactError::VerticalText);
        }
    }
}

// A composite font whose own CMap cannot be read is not measured: showing
// text in it is refused, naming the font and the CMap. A CMap it uses that
// cannot be followed is skipped, as readers skip it.
TEST(RedactRewriter, UnreadableCMapsAreRefused) {
    using namespace folivant::cos::object;
    const std::string ranges = "1 begincodespacerange <0000> <FFFF> endcodespacerange";
    const struct {
        Object encoding;
        std::string why;  // empty: measured
    } cases[] = {
        {Name("Custom-H"), "CMap /Custom-H is unknown"},
        {Reference{21, 0}, "embedded CMap (object 21) has no code space range"},
        {Stream{Dict().with("Filter", Name("FlateDecode")), folivant::cos::to_bytes("not deflate data")},
         "embedded CMap does not decode"},
        {Stream{Dict().with("UseCMap", Name("Custom-V")), folivant::cos::to_bytes("begincmap")},
         "embedded CMap has no code space range"},
        {std::int64_t{1}, "/Encoding is neither a CMap name nor a CMap stream"},
        {Stream{Dict().with("UseCMap", Name("Custom-V")), folivant::cos::to_bytes(ranges)}, ""},
        {Stream{Dict().with("UseCMap", Reference{99, 0}), folivant::cos::to_bytes(ranges)}, ""},
        {Stream{Dict(), folivant::cos::to_bytes("/Custom-V usecmap " + ranges)}, ""},
    };
    for (const auto& c : cases) {
        Objects objects = font_objects();
        objects.emplace(20, Dict().with("Subtype", Name("Type0")).with("BaseFont", Name("Ming")).with("Encoding", c.encoding));
        objects.emplace(21, Stream{Dict(), folivant::cos::to_bytes("1 begincidrange <00> <FF> 1 endcidrange")});
        objects.at(6) = Dict().with("Font", Dict().with("M", Reference{20, 0}));
        EXPECT_TRUE(rewrite(folivant::cos::as_bytes("BT /M 10 Tf ET"), {}, objects, objects.at(6).as_dict()));
        const auto shown = rewrite(folivant::cos::as_bytes("BT /M 10 Tf <0001> Tj ET"), {}, objects,
                                   objects.at(6).as_dict());
        if (c.why.empty()) {
            EXPECT_TRUE(shown) << message(shown.error());
            continue;
        }
        ASSERT_FALSE(shown) << c.why;
        EXPECT_EQ(shown.error(), RedactError::UnreadableCMap);
        EXPECT_EQ(message(shown.error()),
                  "page content shows text in the composite font /M (Ming), whose " + c.why +
                      ", so its glyphs cannot be safely measured; redaction aborted (nothing was removed or drawn)");
    }
}

// Glyphs shown in modes 4 to 7 become the clip at ET. A text object the
// box leaves without any of them clips everything after it (an empty
// rectangle, in the graphics state ET clips), as readers clipped there to
// glyphs now gone; one that keeps some clips to those, whatever else it
// shows.
TEST(RedactRewriter, ClippingTextKeepsItsClip) {
    const Rect a{101, 95, 103, 105};  // over the first glyph at (100, 100)
    const std::string text = "/F1 10 Tf 100 100 Td ";
    const struct {
        const char* name;
        std::string content;
        Rect rect;
        std::size_t empty_clips;
    } cases[] = {
        {"whole word", "BT 7 Tr " + text + "(AB) Tj ET", {90, 90, 120, 110}, 1},
        {"half the word", "BT 7 Tr " + text + "(AB) Tj ET", a, 0},
        {"mode set before BT", "4 Tr BT " + text + "(A) Tj ET", a, 1},
        {"mode restored by Q", "q 7 Tr Q BT " + text + "(A) Tj ET", a, 0},
        {"modes 3 and past 7", "3 Tr BT " + text + "(A) Tj ET 12 Tr BT " + text + "(A) Tj ET", a, 0},
        {"kept glyphs that do not clip", "BT " + text + "7 Tr (A) Tj 0 Tr (B) Tj ET", a, 1},
        {"kept glyphs that clip", "BT " + text + "0 Tr (A) Tj 6 Tr (B) Tj ET", a, 0},
        {"each text object", "5 Tr BT " + text + "(A) Tj ET BT " + text + "(A) Tj ET BT /F1 10 Tf 100 200 Td (A) Tj ET",
         a, 2},
        // Readers go on collecting the clip past a BT inside a text object.
        {"BT inside a text object", "BT 7 Tr /F1 10 Tf 100 200 Td (A) Tj BT 100 100 Td (A) Tj ET", a, 0},
        {"no ET", "BT 7 Tr " + text + "(A) Tj", a, 0},
    };
    for (const auto& c : cases) {
        const std::string out = run(c.content, {c.rect});
        std::size_t clips = 0;
        for (std::size_t at = out.find("ET\n0 0 0 0 re\nW\nn\n"); at != std::string::npos;
             at = out.find("ET\n0 0 0 0 re\nW\nn\n", at + 1)) {
            ++clips;
        }
        EXPECT_EQ(clips, c.empty_clips) << c.name << "\n" << out;
    }
    // The clip falls in the graphics state of ET: a q and Q inside the text
    // object leave it to the state outside them.
    EXPECT_EQ(run("q BT " + text + "q 7 Tr (A) Tj Q ET /Sh sh Q", {a}),
              "q\nBT\n/F1 10 Tf\n100 100 Td\nq\n7 Tr\n[-500 ] TJ\nQ\nET\n0 0 0 0 re\nW\nn\n/Sh sh\nQ\n");
}

TEST(RedactRewriter, XObjectsByPlacement) {
    const Objects objects = font_objects();
    const std::string content = "q 100 0 0 50 200 300 cm /Im Do Q /Im Do";
    auto out = rewrite(folivant::cos::as_bytes(content), {{290, 340, 400, 400}}, objects, nullptr);
    ASSERT_TRUE(out);
    EXPECT_EQ(std::string(out->content.begin(), out->content.end()), "q\n100 0 0 50 200 300 cm\nQ\n/Im Do\n");
    EXPECT_TRUE(out->removed.contains("Im"));
    EXPECT_TRUE(out->kept.contains("Im"));
    EXPECT_EQ(rewrite(folivant::cos::as_bytes("q BI /W 1 ID x EI Q"), {}, objects, nullptr).error(),
              RedactError::InlineImage);
}

}  // namespace

namespace {

// /F1 as above, and composite fonts /G0, /G1... (objects 100, 101, ...)
// whose /W arrays are `w`.
Objects composite_objects(const folivant::cos::object::Array& w, int fonts) {
    using namespace folivant::cos::object;
    Objects objects = font_objects();
    objects.emplace(7, Dict().with("W", w));
    Dict names = Dict().with("F1", Reference{5, 0});
    for (int i = 0; i < fonts; ++i) {
        const auto number = static_cast<std::uint32_t>(100 + i);
        objects.emplace(number, Dict().with("Subtype", Name("Type0")).with("DescendantFonts", Array{Object(Reference{7, 0})}));
        names.set("G" + std::to_string(i), Reference{number, 0});
    }
    objects.at(6) = Dict().with("Font", std::move(names));
    return objects;
}

}  // namespace

// Fonts sharing one embedded CMap read it once: each decoding it again
// would spend the page's decoding allowance (and time) font by font, until
// the later fonts could not be measured.
TEST(RedactRewriter, FontsSharingAnEmbeddedCMapReadItOnce) {
    using namespace folivant::cos::object;
    std::string program = "1 begincodespacerange <0000> <FFFF> endcodespacerange ";
    program.append(std::size_t{2} << 20, ' ');
    uLongf size = compressBound(static_cast<uLong>(program.size()));
    folivant::cos::Bytes packed(size);
    ASSERT_EQ(compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(program.data()),
                        static_cast<uLong>(program.size()), 1),
              Z_OK);
    packed.resize(size);
    Objects objects = font_objects();
    objects.emplace(21, Stream{Dict().with("Filter", Name("FlateDecode")), std::move(packed)});
    Dict names;
    std::string content = "BT ";
    for (int i = 0; i < 48; ++i) {
        const auto number = static_cast<std::uint32_t>(100 + i);
        objects.emplace(number, Dict().with("Subtype", Name("Type0")).with("Encoding", Reference{21, 0}));
        names.set("C" + std::to_string(i), Reference{number, 0});
        content += "/C" + std::to_string(i) + " 10 Tf <0001> Tj ";
    }
    objects.at(6) = Dict().with("Font", std::move(names));
    const auto out = rewrite(folivant::cos::as_bytes(content + "ET"), {}, objects, objects.at(6).as_dict());
    EXPECT_TRUE(out) << (out ? std::string() : message(out.error()));
}

// Composite widths are exact however their /W entries overlap (each range
// here names every two-byte code; the last entry for a code holds). Fonts
// whose widths take more entries than one page may hold are refused.
TEST(RedactRewriter, CompositeFontWidths) {
    using namespace folivant::cos::object;
    Array w;
    for (int i = 1; i <= 70; ++i) {
        for (const std::int64_t v : {std::int64_t{0}, std::int64_t{65535}, std::int64_t{i * 10}}) w.emplace_back(v);
    }
    w.emplace_back(std::int64_t{1});
    w.emplace_back(Array{Object(std::int64_t{300})});
    const Objects objects = composite_objects(w, 1);
    const std::string content = "BT /G0 10 Tf 100 100 Td <000000010000> Tj ET";
    const struct {
        Rect rect;
        std::string line;
    } cases[] = {
        {{111, 95, 116, 105}, "[<00000001> -700 ] TJ\n"},
        {{108, 95, 109, 105}, "[<0000> -300 <0000> ] TJ\n"},
    };
    for (const auto& c : cases) {
        auto out = rewrite(folivant::cos::as_bytes(content), {c.rect}, objects, objects.at(6).as_dict());
        ASSERT_TRUE(out);
        const std::string text(out->content.begin(), out->content.end());
        EXPECT_NE(text.find("\n" + c.line), std::string::npos) << text;
    }

    const Array full{Object(std::int64_t{0}), Object(std::int64_t{65535}), Object(std::int64_t{500})};
    const std::size_t each = full.size() + 65536;
    const int most = static_cast<int>(PageFonts::max_entries / each);
    const Objects many = composite_objects(full, most + 1);
    std::string select;
    for (int i = 0; i < most; ++i) select += "/G" + std::to_string(i) + " 10 Tf ";
    EXPECT_TRUE(rewrite(folivant::cos::as_bytes(select), {}, many, many.at(6).as_dict()));
    select += "/G" + std::to_string(most) + " 10 Tf";
    const auto refused = rewrite(folivant::cos::as_bytes(select), {}, many, many.at(6).as_dict());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), RedactError::TooManyWidths);
}
