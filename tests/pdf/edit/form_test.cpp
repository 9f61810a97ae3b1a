// Forms of existing documents on crafted files: the field tree, filling,
// check boxes and radio buttons, and flattening, read back from the object
// map.

#include <gtest/gtest.h>

#include <regex>

#include "loaded.hpp"
#include "pdf/resolve.hpp"
#include "support/tools.hpp"

using namespace folivant;
using cos::object::Dict;
using cos::object::Object;
using cos::object::Reference;
using fvtest::edit::file_of;
using fvtest::edit::load;
using pdf::edit::EditableDoc;

namespace {

using Objects = std::vector<std::pair<std::uint32_t, std::string>>;

// A one-page document whose catalog refers to the form 5 0 R; the page
// (object 3) lists `annots`; `objects` add the form and its fields.
EditableDoc form_doc(Objects objects, const std::string& annots = "[]") {
    // The three fixed objects are appended after the caller's, so callers number their own objects
    // from 5 upward. The catalog always points its /AcroForm at 5. The page's /Annots text is
    // spliced in as written, so it must be valid PDF.
    objects.push_back({1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>"});
    objects.push_back({2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"});
    objects.push_back({3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots " + annots + " >>"});
    return load(file_of(objects));
}

// Falls back to a function-local static empty Dict when the number is absent or not
// dictionary-like. Tests can then chain get() on any number: get() yields null rather than the
// lookup failing.
const Dict& dict(const EditableDoc& doc, std::uint32_t num) {
    static const Dict empty;
    const auto it = doc.objects.find(num);
    const Dict* d = it != doc.objects.end() ? it->second.dict_like() : nullptr;
    return d != nullptr ? *d : empty;
}

std::string name_of(const EditableDoc& doc, std::uint32_t num, std::string_view key) {
    const Object* value = dict(doc, num).get(key);
    return value != nullptr && value->as_name() != nullptr ? value->as_name()->text : "<none>";
}

// Unlike dict, it looks the object up with at() and has no fallback for a missing number; only an
// object that exists but is not a stream gets the placeholder text.
std::string stream_text(const EditableDoc& doc, std::uint32_t num) {
    const auto* stream = doc.objects.at(num).as_stream();
    return stream != nullptr ? std::string(stream->data.begin(), stream->data.end()) : "<not a stream>";
}

// Follows /AP then /N only when /AP is a direct dictionary and /N is a reference. A direct /N, a
// referenced /AP or no /AP all give 0, which the tests treat as "no normal appearance".
std::uint32_t normal_ref(const EditableDoc& doc, std::uint32_t widget) {
    const Object* ap = dict(doc, widget).get("AP");
    const Object* n = ap != nullptr && ap->as_dict() != nullptr ? ap->as_dict()->get("N") : nullptr;
    const auto ref = n != nullptr ? n->as_reference() : std::nullopt;
    return ref ? ref->num : 0;
}

// Whether a request the field can take found it.
bool found(const std::expected<bool, pdf::edit::FormError>& outcome) {
    // An error fails the current test with its text, and value_or then counts it as not found. A
    // true or false value passes through, so callers can tell a field that is missing (false) from
    // a request that failed.
    EXPECT_TRUE(outcome.has_value()) << (outcome ? "" : outcome.error().text);
    return outcome.value_or(false);
}

}  // namespace

// Field 6 has titled kids, so only they are terminal. Field 9's kids have no /T, so they are its
// widgets and 9 itself is the terminal field.
TEST(EditForm, ListsTerminalFieldsByFullName) {
    auto doc = form_doc({{5, "<< /Fields [6 0 R 9 0 R 12 0 R] >>"},
                         {6, "<< /T (name) /Kids [7 0 R 8 0 R] >>"},
                         {7, "<< /T (first) >>"},
                         {8, "<< /T <6C617374> >>"},
                         {9, "<< /T (choice) /Kids [10 0 R 11 0 R] >>"},  // a radio group: widget kids
                         {10, "<< /Subtype /Widget /Rect [0 0 10 10] >>"},
                         {11, "<< /Subtype /Widget /Rect [20 0 30 10] >>"},
                         {12, "<< /T <FEFF004100E9> /Kids [13 0 R] >>"},  // UTF-16 with its mark
                         {13, "<< /T <E98D> /Rect [0 0 1 1] >>"}});           // PDFDocEncoding
    // Names join titles with dots in /Fields and /Kids order. Titles come out as UTF-8: the UTF-16
    // one is read by its byte-order mark, and the other as PDFDocEncoding.
    EXPECT_EQ(doc.field_names(), (std::vector<std::string>{"name.first", "name.last", "choice",
                                                           "A\xC3\xA9.\xC3\xA9\xE2\x80\x9C"}));
    // A partial name of a non-terminal field finds nothing; only full names of terminal fields
    // resolve.
    EXPECT_FALSE(doc.find_field("name"));
    EXPECT_EQ(doc.find_field("name.last"), 8u);
    EXPECT_EQ(doc.find_field("A\xC3\xA9.\xC3\xA9\xE2\x80\x9C"), 13u);
    // A field whose kids are untitled widgets yields those kids. A field with no kids yields
    // itself, whether or not it carries a /Rect, as 13 and 7 show.
    EXPECT_EQ(EditableDoc::field_widgets(doc.objects, 9), (std::vector<std::uint32_t>{10, 11}));
    EXPECT_EQ(EditableDoc::field_widgets(doc.objects, 13), (std::vector<std::uint32_t>{13}));
    EXPECT_EQ(EditableDoc::field_widgets(doc.objects, 7), (std::vector<std::uint32_t>{7}));
}

// Field 6 is listed twice in /Fields, and 7 lists 6 again among its kids. Both the duplicate and
// the loop back must be skipped for a single name to come out.
TEST(EditForm, KidsCyclesEndAndDirectFormsAreRead) {
    auto cyclic = form_doc({{5, "<< /Fields [6 0 R 6 0 R] >>"},
                            {6, "<< /T (a) /Kids [7 0 R] >>"},
                            {7, "<< /T (b) /Kids [6 0 R 8 0 R] >>"},
                            {8, "<< /T (c) >>"}});
    EXPECT_EQ(cyclic.field_names(), (std::vector<std::string>{"a.b.c"}));
    // Following the loop would give "a.b.c.a"; the walk stops instead of going round.
    EXPECT_FALSE(cyclic.find_field("a.b.c.a"));
    // The page's /Annots is empty here, so flattening only has to end and drop the form.
    EXPECT_TRUE(cyclic.flatten_forms());  // ends, and removes the form
    EXPECT_TRUE(cyclic.field_names().empty());

    // /AcroForm is a dictionary inside the catalog and the page tree is empty. Flattening must
    // still remove the form from the catalog and delete field 6, which no page shows.
    auto direct = load(file_of({{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] >> >>"},
                                {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                                {6, "<< /T (x) >>"}}));
    EXPECT_EQ(direct.field_names(), (std::vector<std::string>{"x"}));
    EXPECT_TRUE(found(direct.fill_text_field("x", "v")));
    ASSERT_TRUE(direct.flatten_forms());
    EXPECT_FALSE(dict(direct, 1).contains_key("AcroForm"));
    EXPECT_FALSE(direct.objects.contains(6));
}

TEST(EditForm, WidgetRectanglesAndAppearanceStates) {
    auto doc = form_doc({{5, "<< /Fields [] >>"},
                         {6, "<< /Rect [100 200 50 150] /AP << /N << /Off 9 0 R /Yes 10 0 R >> >> >>"},
                         {7, "<< /Rect [0 0 10] /AP 11 0 R >>"},
                         {8, "<< /Rect [0 0 10 /x 20] >>"}});
    // The corners are put in order: [100 200 50 150] becomes lower-left 50 150 and upper-right 100
    // 200.
    EXPECT_EQ(EditableDoc::widget_rect(doc.objects, 6), (std::array<double, 4>{50, 150, 100, 200}));
    // Three numbers, or a name among the four entries, gives no rectangle at all rather than a
    // partial one.
    EXPECT_FALSE(EditableDoc::widget_rect(doc.objects, 7));
    EXPECT_FALSE(EditableDoc::widget_rect(doc.objects, 8));
    EXPECT_EQ(EditableDoc::widget_ap_states(doc.objects, 6), (std::vector<std::string>{"Off", "Yes"}));
    // /AP refers to object 11, which does not exist, so there are no states to list.
    EXPECT_TRUE(EditableDoc::widget_ap_states(doc.objects, 7).empty());
}

// Expected sizes and baselines as traced from the cases: a 20-high box with size 0 expects 12 pt
// at baseline (20 − 12) / 2 = 4. A 12-high box at 9 pt expects 2.00 rather than 1.5, and an 8-high
// box expects 2.00 rather than 1, so in these cases the baseline stays at 2 or above.
TEST(EditForm, FillWritesValueAndHelveticaAppearance) {
    // `form` adds to the form's entries; with `rect_by_reference` the
    // widget's /Rect is an object of its own, as some writers store it.
    struct Case {
        std::string da;
        double height;
        std::string size, baseline;
        // Text spliced into the form dictionary after /Fields, e.g. a /DA that the field inherits.
        std::string form = "";
        // When set, /Rect is 7 0 R and object 7 holds the array.
        bool rect_by_reference = false;
    };
    const std::vector<Case> cases = {
        {"/DA (/Helv 0 Tf 0 g)", 20, "12.00", "4.00"}, {"/DA (/Helv 9 Tf 0 g)", 12, "9.00", "2.00"},
        {"", 8, "6.00", "2.00"},                        {"", 40, "12.00", "14.00"},
        {"/DA (/F1 Tf)", 20, "12.00", "4.00"},          {"/DA (0 g /Helv Tf)", 20, "12.00", "4.00"},
        // The last Tf sets the size, in any form PDF writes a number.
        {"/DA (/Helv 9 Tf /Helv +20 Tf 0 g)", 40, "20.00", "10.00"},
        // Without a /DA of its own the field takes the form's.
        {"", 40, "10.00", "15.00", "/DA (/Helv 10 Tf 0 g)"},
        {"/DA (/Helv 9 Tf 0 g)", 12, "9.00", "2.00", "", true},
    };
    for (const auto& c : cases) {
        // std::to_string on a double writes six decimals, e.g. "30.000000", which is still a valid
        // PDF number.
        const std::string rect = "[10 10 110 " + std::to_string(10 + c.height) + "]";
        // Object 7 is always added but is referred to only in the by-reference case.
        auto doc = form_doc({{5, "<< /Fields [6 0 R] " + c.form + " >>"},
                             {6, "<< /T (f) " + c.da + " /Rect " + (c.rect_by_reference ? "7 0 R" : rect) +
                                     " /AP << /D 9 0 R >> >>"},
                             {7, rect}});
        // The value holds parentheses so that the check below sees them escaped inside the Tj
        // string.
        ASSERT_TRUE(found(doc.fill_text_field("f", "(a)")));
        const std::uint32_t ap = normal_ref(doc, 6);
        ASSERT_NE(ap, 0u) << c.da;
        // Whatever font the /DA names, the stream draws with /Helv, 2 units in from the left edge.
        EXPECT_EQ(stream_text(doc, ap), "/Tx BMC\nq\nBT\n/Helv " + c.size + " Tf\n0 g\n2.00 " + c.baseline +
                                            " Td\n(\\(a\\)) Tj\nET\nQ\nEMC")
            << c.da << " " << c.height;
        // The fill replaces the whole /AP with a single /N entry, so the /D given above does not
        // survive.
        EXPECT_EQ(dict(doc, 6).get("AP")->as_dict()->size(), 1u);  // /D dropped
        // /V keeps the text unescaped, while the drawing escapes it.
        EXPECT_EQ(*dict(doc, 6).get("V"), Object(cos::string::PdfString("(a)")));
        const Dict& form = doc.objects.at(ap).as_stream()->dict;
        // The box is the widget's size moved to the origin: the rectangle from 10 to 110 gives
        // width 100.
        EXPECT_EQ(form.get("BBox")->to_bytes(), Object(cos::object::Array{0.0, 0.0, 100.0, c.height}).to_bytes());
        const Object* font = form.get("Resources")->as_dict()->get("Font")->as_dict()->get("Helv");
        // Every case's appearance refers to the one Helvetica font object the document records.
        EXPECT_EQ(font->as_reference()->num, *doc.helvetica_font);
    }
}

TEST(EditForm, FillKeepsFullTextInValueAndRefusesUnknownNames) {
    auto doc = form_doc({{5, "<< /Fields [6 0 R] >>"}, {6, "<< /T (f) /Kids [7 0 R] >>"},
                         {7, "<< /Subtype /Widget /Rect [0 0 100 20] >>"}});
    // An unknown name is a value of false, not an error.
    EXPECT_FALSE(found(doc.fill_text_field("g", "x")));
    const auto before = doc.next_id;
    // set_choice writes through the same path as a text fill. Non-ASCII text in /V is stored as
    // UTF-16 with its mark, the eight bytes below.
    ASSERT_TRUE(found(doc.set_choice("f", "\xC3\xA9\nz")));  // not among any options: stored all the same
    const std::string utf16("\xFE\xFF\x00\xE9\x00\n\x00z", 8);
    EXPECT_EQ(*dict(doc, 6).get("V"), Object(cos::string::PdfString(utf16, true)));
    // The drawn text shows é as one escaped byte and the newline as '?'. The appearance goes to
    // widget 7, while /V goes to field 6.
    EXPECT_NE(stream_text(doc, normal_ref(doc, 7)).find("(\\351?z) Tj"), std::string::npos);
    const std::uint32_t first = normal_ref(doc, 7);
    ASSERT_TRUE(found(doc.fill_text_field("f", "again")));
    EXPECT_NE(normal_ref(doc, 7), first);
    // Two fills allocate 3 numbers: the Helvetica font once, then a fresh appearance stream for
    // each fill.
    EXPECT_EQ(doc.next_id, before + 3);  // one font, then one stream per fill
}

// Widget 7's on state is A and widget 8's is B. Setting the box puts the first widget's on state
// in /V and in every widget's /AS, including 8's.
TEST(EditForm, CheckBoxesTakeTheFirstWidgetsOnState) {
    auto doc = form_doc({{5, "<< /Fields [6 0 R 9 0 R 10 0 R 11 0 R] >>"},
                         {6, "<< /T (c) /Kids [7 0 R 8 0 R] >>"},
                         {7, "<< /Rect [0 0 9 9] /AP << /N << /Off 20 0 R /A 21 0 R >> >> >>"},
                         {8, "<< /Rect [0 0 9 9] /AP << /N << /Off 20 0 R /B 21 0 R >> >> >>"},
                         {9, "<< /T (only_off) /Rect [0 0 9 9] /AP << /N << /Off 20 0 R >> >> >>"},
                         {10, "<< /T (ref) /Rect [0 0 9 9] /AP 22 0 R >>"},  // to nothing
                         // PDFBox's: /AP and /N by reference.
                         {11, "<< /T (pdfbox) /Rect [0 0 9 9] /AP 23 0 R >>"},
                         {23, "<< /N 24 0 R >>"},
                         {24, "<< /Off 20 0 R /Ja 21 0 R >>"}});
    ASSERT_TRUE(found(doc.set_checkbox("c", true)));
    EXPECT_EQ(name_of(doc, 6, "V"), "A");
    EXPECT_EQ(name_of(doc, 7, "AS"), "A");
    EXPECT_EQ(name_of(doc, 8, "AS"), "A");
    // Clearing writes Off to /V and to each widget, whatever on state it had.
    ASSERT_TRUE(found(doc.set_checkbox("c", false)));
    EXPECT_EQ(name_of(doc, 6, "V"), "Off");
    EXPECT_EQ(name_of(doc, 8, "AS"), "Off");
    // With no on state to take, either because the only state is Off or because /AP leads to a
    // missing object, the state name "Yes" is written.
    for (const char* yes : {"only_off", "ref"}) {
        ASSERT_TRUE(found(doc.set_checkbox(yes, true)));
        const auto field = *doc.find_field(yes);
        EXPECT_EQ(name_of(doc, field, "V"), "Yes");
        EXPECT_EQ(name_of(doc, field, "AS"), "Yes");
    }
    // /AP and its /N are both references here, and they are resolved to find the on state Ja.
    ASSERT_TRUE(found(doc.set_checkbox("pdfbox", true)));
    EXPECT_EQ(name_of(doc, 11, "V"), "Ja");
    EXPECT_EQ(name_of(doc, 11, "AS"), "Ja");
    EXPECT_FALSE(found(doc.set_checkbox("nope", true)));
}

TEST(EditForm, RadioGroupsTurnOnTheMatchingButton) {
    auto doc = form_doc({{5, "<< /Fields [6 0 R] >>"},
                         {6, "<< /T (r) /Kids [7 0 R 8 0 R 9 0 R 10 0 R] >>"},
                         {7, "<< /Rect [0 0 9 9] /AP << /N << /Off 20 0 R /one 21 0 R >> >> >>"},
                         {8, "<< /Rect [0 0 9 9] /AP << /N << /Off 20 0 R /two 21 0 R >> >> >>"},
                         {9, "<< /Rect [0 0 9 9] /AS /three /AP << /N << /Off 20 0 R /three 21 0 R >> >> >>"},
                         // PDFBox's: /AP by reference.
                         {10, "<< /Rect [0 0 9 9] /AP 22 0 R >>"},
                         {22, "<< /N << /Off 20 0 R /night 21 0 R >> >>"}});
    // The /AS values of widgets 7, 8 and 9, concatenated so that one comparison checks all three.
    const auto states = [&] { return name_of(doc, 7, "AS") + name_of(doc, 8, "AS") + name_of(doc, 9, "AS"); };
    // Widget 9 starts at /three. Choosing two turns 8 on and both 7 and 9 off.
    ASSERT_TRUE(found(doc.set_radio("r", "two")));
    EXPECT_EQ(name_of(doc, 6, "V"), "two");
    EXPECT_EQ(states(), "OfftwoOff");
    // The state must appear in some widget's /N. When none has it, the error names the field and
    // the state, and /V and every /AS keep their values.
    const auto missing = doc.set_radio("r", "four");  // no button draws it: refused, nothing changes
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "no button of field 'r' has the state 'four'");
    EXPECT_EQ(name_of(doc, 6, "V"), "two");
    EXPECT_EQ(states(), "OfftwoOff");
    // The state is found through widget 10's referenced /AP, and each other button is turned off.
    ASSERT_TRUE(found(doc.set_radio("r", "night")));
    EXPECT_EQ(states() + name_of(doc, 10, "AS"), "OffOffOffnight");
    // Off is accepted as a state and turns every button off.
    ASSERT_TRUE(found(doc.set_radio("r", "Off")));
    EXPECT_EQ(name_of(doc, 6, "V"), "Off");
    EXPECT_EQ(states(), "OffOffOff");
    EXPECT_FALSE(found(doc.set_radio("q", "one")));
}

// The four draws traced: 6's 200x20 box fills its 200x20 rectangle at scale 1. 7's 100x10 box
// needs scale 2. 8's box turned by its /Matrix covers x −20 to 0 and y 0 to 200, so moving it to
// 120 500 puts it on the rectangle from 100 to 120. 9 has no /BBox and is drawn at scale 10 in its
// 10x10 rectangle. Widget 10, which has no appearance, and widget 11, hidden by /F 2, are not
// drawn.
TEST(EditForm, FlattenDrawsAppearancesAtTheirWidgets) {
    auto doc = form_doc(
        {{5, "<< /Fields [6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R] >>"},
         {6, "<< /T (a) /Subtype /Widget /Rect [100 700 300 720] /AP << /N 20 0 R >> >>"},
         {7, "<< /T (b) /Subtype /Widget /Rect [100 700 300 720] /AP << /N 21 0 R >> >>"},
         {8, "<< /T (c) /Subtype /Widget /Rect [100 500 120 700] /AP << /N 22 0 R >> >>"},
         {9, "<< /T (d) /Subtype /Widget /Rect [0 0 10 10] /AS /Maybe /AP << /N << /Yes 23 0 R /Off 24 0 R >> >> >>"},
         {10, "<< /T (e) /Subtype /Widget /Rect [0 0 10 10] >>"},                            // no appearance
         {11, "<< /T (f) /Subtype /Widget /F 2 /Rect [0 0 10 10] /AP << /N 20 0 R >> >>"},  // hidden
         {12, "<< /Subtype /Link /Rect [0 0 5 5] >>"},
         {13, "<< /Subtype /Widget /Rect [0 0 10 10] /AP << /N 25 0 R >> >>"},  // no field, no stream: leaves
         {20, "<< /BBox [0 0 200 20] /Length 0 >>\nstream\n\nendstream"},
         {21, "<< /BBox [0 0 100 10] /Length 0 >>\nstream\n\nendstream"},
         // turned a quarter: its box lands 20 wide and 200 high, like its widget
         {22, "<< /BBox [0 0 200 20] /Matrix [0 1 -1 0 0 0] /Length 0 >>\nstream\n\nendstream"},
         {23, "<< /Length 0 >>\nstream\n\nendstream"},
         {24, "<< /Length 0 >>\nstream\n\nendstream"},
         {25, "<< /BBox [0 0 1 1] >>"}},
        "[12 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 13 0 R]");
    // The link annotation 12 is the only entry of /Annots left after flattening.
    ASSERT_TRUE(doc.flatten_forms());

    const Object* annots = dict(doc, 3).get("Annots");
    ASSERT_NE(annots, nullptr);
    EXPECT_EQ(annots->to_bytes(), Object(cos::object::Array{Object(Reference{12, 0})}).to_bytes());
    const auto contents = dict(doc, 3).get("Contents")->as_array();
    ASSERT_NE(contents, nullptr);
    // The drawing is appended as the last stream of /Contents. Names count up in the order widgets
    // are drawn, so a skipped widget takes no number.
    EXPECT_EQ(stream_text(doc, contents->back().as_reference()->num),
              "q 1.0000 0 0 1.0000 100.00 700.00 cm /FmFlat0 Do Q\n"
              "q 2.0000 0 0 2.0000 100.00 700.00 cm /FmFlat1 Do Q\n"
              "q 1.0000 0 0 1.0000 120.00 500.00 cm /FmFlat2 Do Q\n"
              "q 10.0000 0 0 10.0000 0.00 0.00 cm /FmFlat3 Do Q\n");
    const Dict* xobjects = dict(doc, 3).get("Resources")->as_dict()->get("XObject")->as_dict();
    // The existing appearance stream is bound as it is, not copied, which is why object 20
    // remains.
    EXPECT_EQ(xobjects->get("FmFlat0")->as_reference()->num, 20u);
    EXPECT_EQ(xobjects->get("FmFlat3")->as_reference()->num, 24u);  // /AS names no state: Off
    // Every field object is deleted, including the hidden one and the one with no appearance.
    for (const std::uint32_t field : {6u, 7u, 8u, 9u, 10u, 11u}) EXPECT_FALSE(doc.objects.contains(field));
    EXPECT_TRUE(doc.objects.contains(20));
    EXPECT_FALSE(dict(doc, 1).contains_key("AcroForm"));
    EXPECT_TRUE(doc.field_names().empty());
    // Once the form is gone, a former field name is not found.
    EXPECT_FALSE(found(doc.set_checkbox("d", true)));
}

// The page inherits /Resources from its parent, whose /XObject is a reference to 8, and 8 already
// binds FmFlat0. The new name must avoid it.
TEST(EditForm, FlattenKeepsTheNamesAPageAlreadyBinds) {
    auto doc = load(file_of({{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>"},
                             {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /XObject 8 0 R >> >>"},
                             {3, "<< /Type /Page /Parent 2 0 R /Annots 9 0 R >>"},
                             {5, "<< /Fields [6 0 R] >>"},
                             {6, "<< /T (a) /Subtype /Widget /Rect [0 0 10 10] /AP << /N 20 0 R >> >>"},
                             {8, "<< /FmFlat0 21 0 R >>"},
                             {9, "[6 0 R]"},
                             {20, "<< /BBox [0 0 10 10] /Length 0 >>\nstream\n\nendstream"},
                             {21, "<< /Length 0 >>\nstream\n\nendstream"}}));
    ASSERT_TRUE(doc.flatten_forms());
    // Flattening gives page 3 a /Resources of its own. It keeps the inherited FmFlat0 and takes
    // FmFlat0_1 for the widget.
    const Dict* resources = dict(doc, 3).get("Resources")->as_dict();
    const Dict* xobjects = resources->get("XObject")->as_dict();
    EXPECT_EQ(xobjects->get("FmFlat0")->as_reference()->num, 21u);
    EXPECT_EQ(xobjects->get("FmFlat0_1")->as_reference()->num, 20u);
    const auto contents = dict(doc, 3).get("Contents")->as_array();
    EXPECT_EQ(stream_text(doc, contents->back().as_reference()->num),
              "q 1.0000 0 0 1.0000 0.00 0.00 cm /FmFlat0_1 Do Q\n");
    // /Annots was a reference to object 9. Its only entry was the flattened widget, so the page
    // ends with an empty array.
    EXPECT_EQ(dict(doc, 3).get("Annots")->to_bytes(), Object(cos::object::Array{}).to_bytes());
}

TEST(EditForm, FlattenRefusesMoreValueThanItDrawsAndChangesNothing) {
    // One long value (each "\351" drawn in four bytes) that 80 widgets
    // show alike, or one widget the page lists 80 times. Each widget's
    // drawing counts, though another drew the same; a widget listed again
    // is drawn once. Past what one flattening draws (in proportion to what
    // the document holds, so a small file reaches it) nothing changes:
    // dropping a value there would lose it quietly.
    struct Case {
        const char* name;
        bool one_widget;
        bool refused;
    };
    // Same value and same 80 entries in /Annots. Only the number of distinct widgets differs
    // between the two cases.
    for (const Case& c : {Case{"many widgets", false, true}, Case{"one widget listed again", true, false}}) {
        SCOPED_TRACE(c.name);
        Objects objects = {{5, "<< /Fields [6 0 R] >>"}};
        std::string kids, annots;
        // Objects 10 to 89 give 80 entries. With one_widget, every entry is 10 and only object 10
        // is created and listed as a kid.
        for (std::uint32_t n = 10; n < 90; ++n) {
            const std::uint32_t widget = c.one_widget ? 10 : n;
            annots += std::to_string(widget) + " 0 R ";
            if (widget != n) continue;
            kids += std::to_string(n) + " 0 R ";
            objects.push_back({n, "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [0 0 100 20] >>"});
        }
        // 32 << 10 is 32768 bytes. At four bytes each that is 131072 per drawing, about 10 MiB for
        // 80 widgets, and 128 KiB for one.
        objects.push_back({6, "<< /T (long) /FT /Tx /V (" + std::string(std::size_t{32} << 10, '\xE9') +
                                  ") /Kids [" + kids + "] >>"});
        auto doc = form_doc(objects, "[" + annots + "]");
        // The whole serialized document is kept, so a refusal can be checked byte for byte.
        const auto before = doc.to_bytes();
        ASSERT_TRUE(before);
        const auto flattened = doc.flatten_forms();
        if (!c.refused) {
            ASSERT_TRUE(flattened) << flattened.error().text;
            EXPECT_TRUE(doc.field_names().empty());
            continue;
        }
        ASSERT_FALSE(flattened);
        std::smatch bound;
        ASSERT_TRUE(std::regex_match(flattened.error().text, bound,
                                     std::regex("the appearances the fields' values call for pass ([0-9]+) bytes, "
                                                "the most one flattening draws \\(4 MiB and 64 times what the "
                                                "document holds\\)")))
            << flattened.error().text;
        // The reported total stays under 8 MiB, though all 80 drawings together would pass 10 MiB.
        EXPECT_LT(std::stoull(bound[1]), std::size_t{8} << 20);
        const auto after = doc.to_bytes();
        ASSERT_TRUE(after);
        EXPECT_TRUE(*after == *before);
    }
}

// Each of 1000 fields titled x has the next as its only kid, and the last kid, object 1010, does
// not exist.
TEST(EditForm, DeepChainsStopAtTheDepthBound) {
    Objects objects = {{5, "<< /Fields [10 0 R] >>"}};
    for (std::uint32_t n = 10; n < 10 + 1000; ++n) {
        objects.push_back({n, "<< /T (x) /Kids [" + std::to_string(n + 1) + " 0 R] >>"});
    }
    auto doc = form_doc(objects);
    const auto names = doc.field_names();
    ASSERT_EQ(names.size(), 1u);
    // 257 titles of one letter plus 256 dots gives 513 characters. The field at depth 257 is taken
    // as terminal.
    EXPECT_EQ(names[0].size(), 257u * 2 - 1);  // 257 levels of "x", dot-joined
    // 10 is the first level, so the 257th is object 266.
    EXPECT_EQ(doc.find_field(names[0]), 10u + 256);
}

// Field 8 is not on the extracted page, so it is left behind.
TEST(EditForm, ExtractFindsTheFieldOfAWidgetWithoutParent) {
    // Some writers leave /Parent out: the field that lists the widget in
    // its /Kids comes along all the same.
    const auto doc = form_doc({{5, "<< /Fields [6 0 R 8 0 R] >>"},
                               {6, "<< /T (g) /FT /Btn /Kids [7 0 R] >>"},
                               {7, "<< /Subtype /Widget /Rect [0 0 9 9] >>"},
                               {8, "<< /T (elsewhere) /FT /Tx /Rect [0 0 9 9] >>"}},
                              "[7 0 R]");
    const auto extracted = doc.extract_pages(std::vector<std::size_t>{0});
    ASSERT_TRUE(extracted);
    EXPECT_EQ(extracted->field_names(), (std::vector<std::string>{"g"}));
}

// /Parent leads through the bare references in 9 and 10 before it reaches field 6.
TEST(EditForm, ExtractFollowsAParentThroughReferences) {
    // The widget's /Parent names an object that is a reference to one that
    // refers to the field: the field comes along, and the copy's /Parent
    // still leads to it.
    const auto doc = form_doc({{5, "<< /Fields [6 0 R] >>"},
                               {6, "<< /T (g) /FT /Tx /V (kept) /Kids [7 0 R] >>"},
                               {7, "<< /Subtype /Widget /Rect [0 0 9 9] /Parent 9 0 R >>"},
                               {9, "10 0 R"},
                               {10, "6 0 R"}},
                              "[7 0 R]");
    const auto extracted = doc.extract_pages(std::vector<std::size_t>{0});
    ASSERT_TRUE(extracted);
    EXPECT_EQ(extracted->field_names(), (std::vector<std::string>{"g"}));
    const auto field = extracted->find_field("g");
    ASSERT_TRUE(field);
    const auto widgets = EditableDoc::field_widgets(extracted->objects, *field);
    ASSERT_EQ(widgets.size(), 1u);
    const Object* parent = dict(*extracted, widgets[0]).get("Parent");
    ASSERT_NE(parent, nullptr);
    // resolved_number follows the copy's /Parent chain through to the extracted field's number.
    EXPECT_EQ(pdf::resolved_number(extracted->objects, *parent), field);
}

// The receiving form already has a and a_2, so the incoming a skips both names and becomes a_3.
TEST(EditForm, MergedFieldsKeepTheirDefaultsAndGetFreeNames) {
    auto doc = form_doc({{5, "<< /Fields [6 0 R 7 0 R] /DA (/Helv 9 Tf 0 g) /Q 1 /DR << /Font << /Helv 8 0 R >> >> >>"},
                         {6, "<< /T (a) /FT /Tx >>"},
                         {7, "<< /T (a_2) /FT /Tx >>"},
                         {8, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
    const auto other = form_doc({{5, "<< /Fields [6 0 R 7 0 R] /DA (/Cour 0 Tf 0 g) "
                                     "/DR << /Font << /Cour 8 0 R /Helv 9 0 R >> >> /NeedAppearances true >>"},
                                 {6, "<< /T (a) /FT /Tx >>"},
                                 {7, "<< /T (b) /FT /Tx /DA (/Helv 7 Tf 0 g) >>"},
                                 {8, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"},
                                 {9, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"}});
    ASSERT_TRUE(doc.merge(other));
    EXPECT_EQ(doc.field_names(), (std::vector<std::string>{"a", "a_2", "a_3", "b"}));
    const auto a3 = *doc.find_field("a_3");
    const auto b = *doc.find_field("b");
    // a_3 carries the /DA of the form it came from, since it would otherwise inherit the receiving
    // form's /Helv 9.
    EXPECT_EQ(dict(doc, a3).get("DA")->as_string()->bytes, "/Cour 0 Tf 0 g");
    // The other form has no /Q, so 0 is written explicitly; otherwise a_3 would inherit the
    // receiving form's /Q 1.
    EXPECT_EQ(*dict(doc, a3).get("Q"), Object(0));
    EXPECT_EQ(dict(doc, b).get("DA")->as_string()->bytes, "/Helv 7 Tf 0 g");  // its own stays
    const Dict& form = dict(doc, 5);
    // NeedAppearances true from the incoming form is set on the merged one.
    EXPECT_EQ(*form.get("NeedAppearances"), Object(true));
    const Dict* fonts = form.get("DR")->as_dict()->get("Font")->as_dict();
    // Both forms bind Helv. The receiving form's Helvetica stays, and the incoming Times-Roman is
    // not added under that name.
    EXPECT_EQ(fonts->get("Helv")->as_reference()->num, 8u);  // the receiving form's name wins
    ASSERT_NE(fonts->get("Cour"), nullptr);
    // Cour is new, so it is copied under a new number that still leads to a Courier font.
    EXPECT_EQ(name_of(doc, fonts->get("Cour")->as_reference()->num, "BaseFont"), "Courier");
}

// A form dictionary that is also the information dictionary, the catalog
// or a page is not edited in place when merged fields join it: the form
// gets a dictionary of its own, and the other part stays as it was
// (ghostscript, walking the information dictionary, would otherwise meet
// the fields and go round in circles).
TEST(EditForm, MergedFieldsJoinAFormOfItsOwn) {
    const auto other = form_doc({{5, "<< /Fields [6 0 R] >>"}, {6, "<< /T (b) /FT /Tx >>"}});
    // The form shares its dictionary with the catalog, the page and the information dictionary in
    // turn.
    for (const std::uint32_t shared : {1u, 3u, 5u}) {
        SCOPED_TRACE(shared);
        // Inserts /Fields and /DA before the last ">>" of the shared object only.
        const auto part = [&](std::uint32_t num, std::string dict) {
            return num == shared ? dict.insert(dict.rfind(">>"), "/Fields [6 0 R] /DA (/Helv 0 Tf 0 g) ") : dict;
        };
        auto doc = load(file_of({{1, part(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm " + std::to_string(shared) + " 0 R >>")},
                                 {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                 {3, part(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] >>")},
                                 {5, part(5, "<< /Producer (by hand) >>")},
                                 {6, "<< /T (a) /FT /Tx >>"}},
                                "<< /Root 1 0 R /Info 5 0 R >>"));
        // Kept to check that merging leaves the shared object's /Fields as it was.
        const Object fields_before = *dict(doc, shared).get("Fields");
        ASSERT_TRUE(doc.merge(other));
        EXPECT_EQ(doc.field_names(), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(*dict(doc, shared).get("Fields"), fields_before);
        const auto form = dict(doc, 1).get("AcroForm")->as_reference();
        ASSERT_TRUE(form.has_value());
        // The catalog now points at a new form dictionary. It copies /DA but not the information
        // dictionary's /Producer.
        EXPECT_NE(form->num, shared);
        EXPECT_EQ(dict(doc, form->num).get("DA")->as_string()->bytes, "/Helv 0 Tf 0 g");
        EXPECT_EQ(dict(doc, form->num).contains_key("Producer"), false);

        FV_REQUIRE_TOOL("gs");
        const auto bytes = doc.to_bytes();
        ASSERT_TRUE(bytes);
        fvtest::TempDir dir;
        fvtest::write_file(dir.file("merged.pdf"), *bytes);
        // -dSAFER with the nullpage device processes the file without writing output. Any text in
        // gs.out fails the case.
        const auto gs = fvtest::run(fvtest::with_timeout("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage " +
                                                          fvtest::quote(dir.file("merged.pdf").string())));
        EXPECT_EQ(gs.out, "") << gs.out;
    }
}
