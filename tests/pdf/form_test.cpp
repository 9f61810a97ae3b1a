/*
 * Tests the AcroForm objects FormBuilder produces for text fields, checkboxes, radio groups and
 * dropdowns. FormFile lays a document out as serialisation does: it reserves widget numbers first,
 * adds pages whose /Annots list them, then builds the remaining form objects with the page
 * references. Tests inspect numbering, key order, field tree shape, appearance streams and value
 * encoding directly in doc.objects. Others write the file, check it with qpdf when installed, and
 * read it back with pikepdf scripts, a poppler render probed pixel by pixel, or mutool text
 * extraction.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "pdf/form/appearance.hpp"
#include "pdf/form/builder.hpp"
#include "pdf/form/number_format.hpp"
#include "mini_pdf.hpp"
#include "writer/document.hpp"

using namespace folivant;
using namespace folivant::cos::object;
using pdf::form::FieldKind;
using pdf::form::FormBuilder;
using pdf::form::FormField;
using pdf::form::RadioButton;
using pdf::form::Rect;

namespace {

// A file laid out the way document serialisation does it: catalog and page
// tree numbers, the widget numbers, the pages with their /Annots, then the
// form objects.
struct FormFile {
    // Object numbers double as indices into doc.objects, which dict() and stream_text() rely on.
    writer::Document doc{HeaderVersion::V1_7};
    std::vector<Reference> pages;
    // Widget references per page, in the order reserve returned them. Tests index them as
    // [page][widget].
    std::vector<std::vector<Reference>> annots;
    Reference acroform;

    FormFile(const std::vector<FormField>& fields, std::size_t page_count,
             const pdf::form::AppearanceStyle& style = {}) {
        // Catalog and tree take numbers 1 and 2, so widget reservations start at 3.
        const Reference catalog = doc.reserve();
        const Reference tree = doc.reserve();
        FormBuilder builder(fields);
        // Widget numbers must exist before the pages, because each page's /Annots lists them.
        annots = builder.reserve(doc, page_count);
        for (std::size_t i = 0; i < page_count; ++i) {
            const Reference content = doc.add(Stream{Dict(), {}});
            Dict page = Dict()
                            .with("Type", Name("Page"))
                            .with("Parent", tree)
                            .with("MediaBox", Array{0, 0, 300.0, 300.0})
                            .with("Resources", Dict())
                            .with("Contents", content);
            // A page without widgets gets no /Annots key.
            if (!annots[i].empty()) page.set("Annots", Array(annots[i].begin(), annots[i].end()));
            pages.push_back(doc.add(std::move(page)));
        }
        doc.assign(tree, Dict()
                             .with("Type", Name("Pages"))
                             .with("Kids", Array(pages.begin(), pages.end()))
                             .with("Count", static_cast<std::int64_t>(page_count)));
        // build consumes the builder and takes the page references so widgets can point back with
        // /P. It returns the AcroForm reference that the catalog then names.
        acroform = std::move(builder).build(doc, pages, style);
        doc.assign(catalog, Dict().with("Type", Name("Catalog")).with("Pages", tree).with("AcroForm", acroform));
        doc.root = catalog;
    }

    // Expects the numbered object to exist and be a dictionary. The Object overload also expects a
    // reference.
    const Dict& dict(Reference ref) const { return *doc.objects[ref.num]->dict_like(); }
    const Dict& dict(const Object& ref) const { return dict(*ref.as_reference()); }

    std::string stream_text(const Object& ref) const {
        return fvtest::text(doc.objects[ref.as_reference()->num]->as_stream()->data);
    }

    // Writes the file and checks it with qpdf.
    std::filesystem::path write(const fvtest::TempDir& dir, const std::string& name) const {
        const auto bytes = doc.write();
        EXPECT_TRUE(bytes.has_value());
        const auto path = dir.file(name);
        // A failed write still leaves an empty file at the path, and the expectation above records
        // the failure.
        fvtest::write_file(path, bytes ? *bytes : cos::Bytes{});
        // The qpdf check runs only when the tool is installed; otherwise the file is written
        // unchecked.
        if (fvtest::have_tool("qpdf")) {
            const auto check = fvtest::run("qpdf --check " + fvtest::quote(path.string()));
            EXPECT_EQ(check.exit_code, 0) << check.out;
            EXPECT_NE(check.out.find("No syntax or stream encoding errors found"), std::string::npos)
                << check.out;
        }
        return path;
    }
};

// Keys come out in the dictionary's stored order, which the key-order tests compare.
std::vector<std::string> keys(const Dict& d) {
    std::vector<std::string> out;
    for (const auto& e : d) out.push_back(e.key.text);
    return out;
}

// Size 0 leaves the font size automatic, written as 0 Tf in /DA.
FormField text_field(std::string name, std::string value, Rect rect, double size = 0,
                     std::size_t page = 0) {
    return FormField{FieldKind::Text{std::move(value), rect, false}, std::move(name), page, size};
}

FormField checkbox(std::string name, bool checked, Rect rect, std::size_t page = 0) {
    return FormField{FieldKind::Checkbox{rect, checked}, std::move(name), page, 0};
}

// selected indexes into buttons. nullopt or an index past the end leaves the group off, as tested
// below.
FormField radio(std::string name, std::vector<RadioButton> buttons,
                std::optional<std::size_t> selected, std::size_t page = 0) {
    return FormField{FieldKind::RadioGroup{std::move(buttons), selected}, std::move(name), page, 0};
}

FormField dropdown(std::string name, std::vector<std::string> options,
                   std::optional<std::size_t> selected, Rect rect, double size = 0) {
    return FormField{FieldKind::Dropdown{selected, std::move(options), rect, true}, std::move(name), 0, size};
}

// One field of each kind on a 300 × 300 page, non-ASCII values included.
std::vector<FormField> sample_fields() {
    return {
        text_field("name", "Ann", {20, 240, 180, 270}),
        checkbox("agree", true, {20, 200, 40, 220}),
        checkbox("spam", false, {60, 200, 80, 220}),
        radio("choice", {{{20, 160, 40, 180}, "a"}, {{60, 160, 80, 180}, "b"}, {{100, 160, 120, 180}, "c"}}, 1),
        dropdown("country", {"France", "Espa\xC3\xB1" "a"}, 1, {20, 120, 180, 140}, 10.5),
        dropdown("empty", {"x", "y"}, std::nullopt, {20, 90, 180, 110}),
        text_field("address.city", "Caf\xC3\xA9 (Z\xC3\xBCrich) \xE4\xB8\xAD", {20, 50, 280, 80}, 14),
    };
}

// Walks the AcroForm's field tree and prints each terminal field: full
// name, type, value, flags, options, default appearance, and per widget its
// appearance state and normal-appearance states.
constexpr const char* describe_fields = R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
af = pdf.Root.AcroForm
fonts = af.DR.Font
print('acroform', repr(str(af.DA)), bool(af.NeedAppearances),
      fonts.Helv.BaseFont, fonts.Helv.Encoding, fonts.ZaDb.BaseFont, '/Encoding' in fonts.ZaDb)
def val(o):
    if isinstance(o, pikepdf.Name): return str(o)
    return repr(str(o))
def states(w):
    n = w.AP.N
    return ','.join(sorted(str(k) for k in n.keys())) if isinstance(n, pikepdf.Dictionary) else 'stream'
stack = [(f, '') for f in reversed(list(af.Fields))]
while stack:
    f, prefix = stack.pop()
    name = prefix + str(f.T)
    if '/FT' not in f:
        stack.extend((k, name + '.') for k in reversed(list(f.Kids)))
        continue
    parts = [name, str(f.FT), 'V=' + val(f.V), 'Ff=' + (str(int(f.Ff)) if '/Ff' in f else '-')]
    if '/Opt' in f: parts.append('Opt=' + '|'.join(str(o) for o in f.Opt))
    if '/DA' in f: parts.append('DA=' + repr(str(f.DA)))
    widgets = list(f.Kids) if '/Kids' in f else [f]
    for w in widgets:
        parts.append('[' + (str(w.AS) if '/AS' in w else '-') + ' ' + states(w) + ']')
    print(' '.join(parts))
)";

// Renders page 1 at one pixel per point and prints, per widget on the page,
// its full name (with the appearance state of radio buttons) and whether any
// dark pixel lies inside its rectangle.
constexpr const char* probe_widgets = R"(
import sys, subprocess, pikepdf
from PIL import Image
path, out = sys.argv[1], sys.argv[2]
subprocess.run(['pdftoppm', '-r', '72', '-png', '-singlefile', '-gray', path, out], check=True)
img = Image.open(out + '.png').convert('L')
W, H = img.size
pdf = pikepdf.open(path)
for w in pdf.pages[0].Annots:
    f = w if '/T' in w else w.Parent
    names = []
    while f is not None:
        names.append(str(f.T))
        f = f.get('/Parent')
    label = '.'.join(reversed(names)) + (':' + str(w.AS) if '/T' not in w else '')
    x0, y0, x1, y1 = [float(v) for v in w.Rect]
    dark = 0
    for y in range(int(H - y1) + 1, int(H - y0) - 1):
        for x in range(int(x0) + 1, int(x1) - 1):
            if img.getpixel((x, y)) < 128: dark += 1
    print(label, 'ink' if dark > 0 else 'blank')
)";

}  // namespace

TEST(FormFields, ReadBackByPikepdf) {
    fvtest::TempDir dir;
    const auto fields = sample_fields();
    const FormFile file(fields, 1);
    const auto path = file.write(dir, "fields.pdf");
    // Ff 32768 marks the radio group and 131072 the combo boxes, while checkboxes carry no /Ff.
    // Text and choice fields are merged with one widget whose normal appearance is a single
    // stream. Buttons have an On or export state beside Off. ZaDb has no /Encoding.
    EXPECT_EQ(fvtest::python_out(describe_fields, {path.string()}),
              "acroform '/Helv 0 Tf 0 g' False /Helvetica /WinAnsiEncoding /ZapfDingbats False\n"
              "name /Tx V='Ann' Ff=- DA='/Helv 0 Tf 0 g' [- stream]\n"
              "agree /Btn V=/On Ff=- [/On /Off,/On]\n"
              "spam /Btn V=/Off Ff=- [/Off /Off,/On]\n"
              "choice /Btn V=/b Ff=32768 [/Off /Off,/a] [/b /Off,/b] [/Off /Off,/c]\n"
              "country /Ch V='Espa\xC3\xB1" "a' Ff=131072 Opt=France|Espa\xC3\xB1" "a DA='/Helv 10.5 Tf 0 g' [- stream]\n"
              "empty /Ch V='' Ff=131072 Opt=x|y DA='/Helv 0 Tf 0 g' [- stream]\n"
              "address.city /Tx V='Caf\xC3\xA9 (Z\xC3\xBCrich) \xE4\xB8\xAD' Ff=- DA='/Helv 14 Tf 0 g' [- stream]\n");
}

TEST(FormFields, AppearancesRenderWhereTheStateSays) {
    FV_REQUIRE_TOOL("pdftoppm");
    fvtest::TempDir dir;
    const FormFile file(sample_fields(), 1);
    const auto path = file.write(dir, "fields.pdf");
    // Each radio widget gets its own line, so the group shows three. Only the selected b has ink,
    // while the dropdown without a selection and the unchecked box draw nothing.
    EXPECT_EQ(fvtest::python_out(probe_widgets, {path.string(), dir.file("page").string()}),
              "name ink\n"
              "agree ink\n"
              "spam blank\n"
              "choice:/Off blank\n"
              "choice:/b ink\n"
              "choice:/Off blank\n"
              "country ink\n"
              "empty blank\n"
              "address.city ink\n");
}

// Files whose fonts must all be embedded: marks are paths that render where
// the state says, no standard font is drawn with, and a text without an
// embedded font (an empty one) draws nothing while /DR keeps Helvetica for
// /DA alone.
TEST(FormFields, EmbeddedOnlyMarksArePaths) {
    FV_REQUIRE_TOOL("pdftoppm");
    fvtest::TempDir dir;
    const std::vector<FormField> fields = {
        checkbox("agree", true, {20, 200, 40, 220}),
        checkbox("spam", false, {60, 200, 80, 220}),
        radio("choice", {{{20, 160, 40, 180}, "a"}, {{60, 160, 80, 180}, "b"}}, 1),
        text_field("note", "", {20, 240, 180, 270}),
    };
    // No embedded fonts are supplied through texts, so the empty text field has nothing to draw
    // with.
    const FormFile file(fields, 1, {.texts = {}, .embedded_only = true});
    const std::string bytes = fvtest::text(*file.doc.write());
    // The ZapfDingbats name appears nowhere in the file bytes, and no content sets a text font.
    EXPECT_EQ(bytes.find("ZapfDingbats"), std::string::npos);
    EXPECT_EQ(bytes.find(" Tf\n"), std::string::npos);
    const Dict& acroform = file.dict(file.acroform);
    // Helv stays in /DR only so that /DA can name it.
    EXPECT_EQ(keys(*acroform.get("DR")->as_dict()->get("Font")->as_dict()), std::vector<std::string>{"Helv"});
    const Dict& on = *file.dict(file.annots[0][0]).get("AP")->as_dict()->get("N")->as_dict();
    // The On state begins with a fill colour and then a number, drawing a path rather than opening
    // BT text.
    EXPECT_EQ(file.stream_text(*on.get("On")).substr(0, 8), "q\n0 g\n1.");
    // Index 4 is the note field, after two checkboxes and two radio widgets. Its appearance holds
    // only the marked-content pair.
    EXPECT_EQ(file.stream_text(*file.dict(file.annots[0][4]).get("AP")->as_dict()->get("N")),
              "/Tx BMC\nEMC");

    const auto path = file.write(dir, "paths.pdf");
    EXPECT_EQ(fvtest::python_out(probe_widgets, {path.string(), dir.file("page").string()}),
              "agree ink\nspam blank\nchoice:/Off blank\nchoice:/b ink\nnote blank\n");
}

TEST(FormFields, NonAsciiValuesUseWinAnsiInTheAppearance) {
    fvtest::TempDir dir;
    const FormFile file(sample_fields(), 1);
    // back() is the last widget on the page, the address.city field.
    const Dict& city = file.dict(file.annots[0].back());
    // é and ü as octal WinAnsi bytes, parentheses escaped, 中 (no WinAnsi
    // code) as "?"; /V keeps the whole text as UTF-16.
    EXPECT_EQ(file.stream_text(*city.get("AP")->as_dict()->get("N")),
              "/Tx BMC\nq\nBT\n/Helv 14.00 Tf\n0 g\n2 8.00 Td\n(Caf\\351 \\(Z\\374rich\\) ?) Tj\nET\nQ\nEMC");
    EXPECT_EQ(*city.get("V"), Object(PdfString::text("Caf\xC3\xA9 (Z\xC3\xBCrich) \xE4\xB8\xAD")));

    struct Case {
        std::string text;
        std::string literal;
    };
    const std::vector<Case> cases = {
        {"a\nb\tc", "a?b?c"},                     // controls have no WinAnsi code
        {"\\(x)", "\\\\\\(x\\)"},
        {"\xE2\x82\xAC \xC5\x92", "\\200 \\214"},  // euro sign and OE ligature
        {"\xFF\xC3", "??"},                        // ill-formed UTF-8
        {"\x7F", "?"},
    };
    for (const Case& c : cases) EXPECT_EQ(pdf::form::winansi_literal(c.text), c.literal) << c.text;

    // A viewer reading the appearance with the WinAnsi encoding sees the
    // accented letters.
    FV_REQUIRE_TOOL("mutool");
    const auto path = file.write(dir, "fields.pdf");
    const auto txt = fvtest::run("mutool draw -q -F txt -o - " + fvtest::quote(path.string()));
    // The extracted text comes from the appearance rather than /V, so the character without a
    // WinAnsi code reads "?".
    EXPECT_NE(txt.out.find("Caf\xC3\xA9 (Z\xC3\xBCrich) ?"), std::string::npos) << txt.out;
    EXPECT_NE(txt.out.find("Espa\xC3\xB1" "a"), std::string::npos) << txt.out;
}

TEST(FormFields, NumberedAsReservedThenBuilt) {
    const std::vector<FormField> fields = {
        text_field("t", "", {0, 0, 10, 10}),
        checkbox("c", false, {0, 0, 10, 10}),
        radio("r", {{{0, 0, 10, 10}, "x"}, {{20, 0, 30, 10}, "y"}}, 0),
        dropdown("d", {"o"}, 0, {0, 0, 10, 10}),
        text_field("p.q", "", {0, 0, 10, 10}),
        text_field("p.s.u", "", {0, 0, 10, 10}),
    };
    // Seven widgets: t, c, two radio buttons, d, p.q and p.s.u.
    const FormFile file(fields, 1);
    // 1 catalog, 2 page tree, widgets 3 to 9, content 10, page 11.
    EXPECT_EQ(file.annots[0].size(), 7u);
    EXPECT_EQ(file.annots[0].front().num, 3u);
    EXPECT_EQ(file.pages[0].num, 11u);

    std::vector<std::string> labels;
    // Objects from 12 on are the ones build added after the page.
    for (std::size_t n = 12; n < file.doc.objects.size(); ++n) {
        const Object& o = *file.doc.objects[n];
        const Dict& d = *o.dict_like();
        if (o.as_stream()) {
            // Off appearances are empty streams, which labels them "off".
            labels.push_back(o.as_stream()->data.empty() ? "off" : "ap");
        } else if (const Object* base = d.get("BaseFont")) {
            labels.push_back(base->as_name()->text);
        } else if (d.contains_key("NeedAppearances")) {
            labels.push_back("acroform");
        } else {
            labels.push_back((d.contains_key("FT") ? "group " : "parent ") + d.get("T")->as_string()->bytes);
        }
    }
    // Fonts come first, then each field's objects in field order, with the radio group ahead of
    // its buttons' on and off streams. Then come the intermediate parents p and s, and the
    // AcroForm is last.
    EXPECT_EQ(labels, (std::vector<std::string>{"Helvetica", "ZapfDingbats", "ap", "ap", "off", "group r",
                                                "ap", "off", "ap", "off", "ap", "ap", "ap", "parent p",
                                                "parent s", "acroform"}));
    EXPECT_EQ(file.acroform.num, file.doc.objects.size() - 1);

    // Entry order of every dictionary kind.
    const auto& w = file.annots[0];
    using K = std::vector<std::string>;
    // A text widget is merged with its field, so field keys follow the widget keys.
    EXPECT_EQ(keys(file.dict(w[0])), (K{"Type", "Subtype", "T", "Rect", "F", "P", "FT", "V", "DA", "AP"}));
    EXPECT_EQ(keys(file.dict(w[1])), (K{"Type", "Subtype", "T", "Rect", "F", "P", "FT", "V", "AS", "MK", "AP"}));
    // A radio widget has no /T, and its /P comes last, after /Parent.
    EXPECT_EQ(keys(file.dict(w[2])), (K{"Type", "Subtype", "Rect", "F", "Parent", "AS", "MK", "AP", "P"}));
    EXPECT_EQ(keys(file.dict(*file.dict(w[2]).get("Parent"))), (K{"FT", "Ff", "T", "Kids", "V"}));
    // A dropdown's /Ff is appended after /AP.
    EXPECT_EQ(keys(file.dict(w[4])), (K{"Type", "Subtype", "T", "Rect", "F", "P", "FT", "Opt", "V", "DA", "AP", "Ff"}));
    // A terminal below a dotted parent gets /Parent appended at the end.
    EXPECT_EQ(keys(file.dict(w[5])), (K{"Type", "Subtype", "T", "Rect", "F", "P", "FT", "V", "DA", "AP", "Parent"}));
    EXPECT_EQ(keys(file.dict(file.acroform)), (K{"Fields", "DR", "DA", "NeedAppearances"}));
    const Dict& s = file.dict(*file.dict(w[6]).get("Parent"));
    // s has a parent, but p is top level and has none.
    EXPECT_EQ(keys(s), (K{"T", "Kids", "Parent"}));
    EXPECT_EQ(keys(file.dict(*s.get("Parent"))), (K{"T", "Kids"}));
}

// The field tree as text: terminal fields by T, parents as T[kids], each
// kid's /Parent checked against the node that lists it.
std::string tree_of(const FormFile& file) {
    std::string out;
    // The lambda receives itself as self, because a lambda cannot name itself to recurse.
    const auto walk = [&](const auto& self, const Array& nodes, std::optional<Reference> parent) -> void {
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (i > 0) out += ",";
            const Reference ref = *nodes[i].as_reference();
            const Dict& d = file.dict(ref);
            const Object* up = d.get("Parent");
            // Top-level nodes must have no /Parent, and every kid must point back to the node
            // listing it.
            EXPECT_EQ(up ? up->as_reference() : std::nullopt, parent) << out;
            out += d.get("T")->as_string()->bytes;
            // A node without /FT is a parent, printed with its kids in brackets.
            if (!d.contains_key("FT")) {
                out += "[";
                self(self, *d.get("Kids")->as_array(), ref);
                out += "]";
            }
        }
    };
    walk(walk, *file.dict(file.acroform).get("Fields")->as_array(), std::nullopt);
    return out;
}

TEST(FormFields, DottedNamesShareParents) {
    struct Case {
        std::vector<std::string> names;
        std::string tree;
    };
    // A terminal a and a parent a stay separate nodes. A later name joins the parent created at
    // its first appearance, so a.d lands before c. Empty segments make nodes with an empty /T:
    // "a..b" puts an unnamed parent between a and b, "a." makes an unnamed terminal, and ".a"
    // makes an unnamed top-level parent.
    const std::vector<Case> cases = {
        {{"a.b.x", "a.b.y", "a.z"}, "a[b[x,y],z]"},
        {{"a", "a.b"}, "a,a[b]"},
        {{"a.b", "c", "a.d"}, "a[b,d],c"},
        {{"a..b"}, "a[[b]]"},
        {{"a."}, "a[]"},
        {{".a"}, "[a]"},
    };
    for (const Case& c : cases) {
        std::vector<FormField> fields;
        for (const auto& name : c.names) fields.push_back(text_field(name, "", {0, 0, 10, 10}));
        const FormFile file(fields, 1);
        EXPECT_EQ(tree_of(file), c.tree);
    }
}

TEST(FormFields, WidgetsGoToTheirPages) {
    const std::vector<FormField> fields = {
        text_field("one", "", {0, 0, 10, 10}, 0, 1),
        radio("two", {{{0, 0, 10, 10}, "a"}, {{20, 0, 30, 10}, "b"}}, std::nullopt, 1),
        text_field("three", "", {0, 0, 10, 10}, 0, 0),
        radio("none", {}, 0, 0),
        text_field("beyond", "", {0, 0, 10, 10}, 0, 7),
    };
    fvtest::TempDir dir;
    // The fields go to pages 1, 1, 0, none and 7, and with two pages the last index is out of
    // range.
    const FormFile file(fields, 2);
    ASSERT_EQ(file.annots.size(), 2u);
    // Reservation numbers widgets in field order: one is 3, two's buttons 4 and 5, three 6 and
    // beyond 7. Each page's list keeps that order.
    EXPECT_EQ(file.annots[0], (std::vector<Reference>{{6, 0}}));
    EXPECT_EQ(file.annots[1], (std::vector<Reference>{{3, 0}, {4, 0}, {5, 0}}));
    EXPECT_EQ(*file.dict(Reference{3, 0}).get("P"), Object(file.pages[1]));
    EXPECT_EQ(*file.dict(Reference{5, 0}).get("P"), Object(file.pages[1]));
    // Out of range: on no page, and no /P.
    EXPECT_FALSE(file.dict(Reference{7, 0}).contains_key("P"));

    // A group without buttons is a field with no widget.
    const Array& top = *file.dict(file.acroform).get("Fields")->as_array();
    ASSERT_EQ(top.size(), 5u);
    const Dict& none = file.dict(top[3]);
    EXPECT_EQ(*none.get("Kids"), Object(Array{}));
    // Index 0 names no button, so the empty group's value is Off.
    EXPECT_EQ(*none.get("V"), Object(Name("Off")));
    file.write(dir, "pages.pdf");
}

TEST(FormFields, RadioSelectionFollowsTheIndex) {
    struct Case {
        std::vector<std::string> exports;
        std::optional<std::size_t> selected;
        std::string value;             // the group's /V
        std::vector<std::string> as;   // each widget's /AS
        std::vector<std::string> ap;   // each widget's /AP /N keys
    };
    // An index past the end selects nothing. With duplicate exports only the selected widget's /AS
    // is set. An export named Off cannot be told apart from the off state, so /V and every /AS
    // read Off, and that widget's /AP has a single key.
    const std::vector<Case> cases = {
        {{"a", "b", "c"}, std::nullopt, "Off", {"Off", "Off", "Off"}, {"a Off", "b Off", "c Off"}},
        {{"a", "b", "c"}, 1, "b", {"Off", "b", "Off"}, {"a Off", "b Off", "c Off"}},
        {{"a", "b", "c"}, 5, "Off", {"Off", "Off", "Off"}, {"a Off", "b Off", "c Off"}},
        {{"same", "same"}, 1, "same", {"Off", "same"}, {"same Off", "same Off"}},
        {{"Off", "b"}, 0, "Off", {"Off", "Off"}, {"Off", "b Off"}},
    };
    for (const Case& c : cases) {
        std::vector<RadioButton> buttons;
        for (std::size_t i = 0; i < c.exports.size(); ++i) {
            // Buttons are 10 points wide and 20 points apart.
            buttons.push_back({{20.0 * static_cast<double>(i), 0, 20.0 * static_cast<double>(i) + 10, 10}, c.exports[i]});
        }
        const FormFile file({radio("g", buttons, c.selected)}, 1);
        const Dict& group = file.dict(*file.dict(file.annots[0][0]).get("Parent"));
        EXPECT_EQ(*group.get("V"), Object(Name(c.value)));
        std::vector<std::string> as, ap;
        for (const Reference w : file.annots[0]) {
            as.push_back(file.dict(w).get("AS")->as_name()->text);
            std::string states;
            for (const auto& e : *file.dict(w).get("AP")->as_dict()->get("N")->as_dict()) {
                // Keys come in stored order: the export state first, then Off.
                states += (states.empty() ? "" : " ") + e.key.text;
            }
            ap.push_back(states);
        }
        EXPECT_EQ(as, c.as);
        EXPECT_EQ(ap, c.ap);
    }
}

TEST(FormFields, TextAppearanceSizeAndBaseline) {
    struct Case {
        double height;
        double font_size;
        std::string tf_td;  // "size baseline" of the appearance
        std::string da;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Automatic sizes (0, negative, NaN) give 12 in the 20- and 100-high boxes, 6 at 10 and 10 at
    // 14. In these rows the baseline is (height − size) / 2, e.g. (20 − 10.5) / 2 = 4.75 and (100
    // − 12) / 2 = 44. The 1e21 size clamps to 2147483647 and its baseline stops at 2. /DA keeps
    // the given number in shortest form, except NaN becomes 0 and huge values are clamped.
    const std::vector<Case> cases = {
        {100, 0, "12.00 44.00", "/Helv 0 Tf 0 g"},
        {10, 0, "6.00 2.00", "/Helv 0 Tf 0 g"},
        {14, 0, "10.00 2.00", "/Helv 0 Tf 0 g"},
        {20, 10.5, "10.50 4.75", "/Helv 10.5 Tf 0 g"},
        {20, -3, "12.00 4.00", "/Helv -3 Tf 0 g"},
        {20, 1.0 / 3, "0.33 9.83", "/Helv 0.3333333333333333 Tf 0 g"},
        {20, 1e21, "2147483647.00 2.00", "/Helv 2147483647 Tf 0 g"},
        {20, nan, "12.00 4.00", "/Helv 0 Tf 0 g"},
    };
    for (const Case& c : cases) {
        // The box is 100 points wide from (10, 10), and only its height varies.
        const FormFile file({text_field("t", "x", {10, 10, 110, 10 + c.height}, c.font_size)}, 1);
        const Dict& w = file.dict(file.annots[0][0]);
        const auto space = c.tf_td.find(' ');
        EXPECT_EQ(file.stream_text(*w.get("AP")->as_dict()->get("N")),
                  "/Tx BMC\nq\nBT\n/Helv " + c.tf_td.substr(0, space) + " Tf\n0 g\n2 " +
                      c.tf_td.substr(space + 1) + " Td\n(x) Tj\nET\nQ\nEMC");
        EXPECT_EQ(*w.get("DA"), Object(PdfString(c.da)));
    }
}

TEST(FormFields, ButtonAppearances) {
    // Both boxes are 30 wide; c is 5 high and d is 20 high.
    const FormFile file({checkbox("c", true, {0, 0, 30, 5}), checkbox("d", false, {0, 0, 30, 20})}, 1);
    const Dict& n = *file.dict(file.annots[0][0]).get("AP")->as_dict()->get("N")->as_dict();
    // A small box still gets a 6-point mark.
    EXPECT_EQ(file.stream_text(*n.get("On")), "q\nBT\n/ZaDb 6.00 Tf\n0 g\n2 2 Td\n(4) Tj\nET\nQ");
    // The Off appearance is an empty stream, but it still has an empty /Resources and a /BBox the
    // size of the widget rect.
    const Stream& off = *file.doc.objects[n.get("Off")->as_reference()->num]->as_stream();
    EXPECT_TRUE(off.data.empty());
    EXPECT_EQ(*off.dict.get("Resources"), Object(Dict()));
    EXPECT_EQ(*off.dict.get("BBox"), Object(Array{0.0, 0.0, 30.0, 5.0}));
    const Dict& d = file.dict(file.annots[0][1]);
    // An unchecked box still has an On appearance, here with an 18-point mark for a 20-point-high
    // box.
    EXPECT_EQ(file.stream_text(*d.get("AP")->as_dict()->get("N")->as_dict()->get("On")),
              "q\nBT\n/ZaDb 18.00 Tf\n0 g\n2 2 Td\n(4) Tj\nET\nQ");
    // /MK /CA holds the same character the On appearance shows.
    EXPECT_EQ(*d.get("MK"), Object(Dict().with("CA", PdfString("4"))));
}

TEST(FormFields, NumberForms) {
    EXPECT_EQ(pdf::form::two_decimals(12), "12.00");
    // 0.005 rounds up to 0.01.
    EXPECT_EQ(pdf::form::two_decimals(0.005), "0.01");
    // Infinity clamps to the largest 32-bit integer.
    EXPECT_EQ(pdf::form::two_decimals(std::numeric_limits<double>::infinity()), "2147483647.00");
    EXPECT_EQ(pdf::form::shortest_decimal(0), "0");
    // shortest_decimal never uses exponent notation.
    EXPECT_EQ(pdf::form::shortest_decimal(1e-7), "0.0000001");
    EXPECT_EQ(pdf::form::shortest_decimal(-std::numeric_limits<double>::infinity()), "-2147483647");
    // denorm_min prints as "0." followed by 323 zeros and a 5, which is 326 characters.
    EXPECT_EQ(pdf::form::shortest_decimal(std::numeric_limits<double>::denorm_min()).size(), 326u);
}

TEST(FormFields, DeepNamesCostLinearWork) {
    // 200,000 levels: one parent each, without recursion or per-level
    // copies of the name.
    constexpr std::size_t depth = 200'000;
    std::string name;
    name.reserve(2 * depth + 1);
    for (std::size_t i = 0; i < depth; ++i) name += "a.";
    name += "leaf";
    std::vector<FormField> fields = {text_field(name, "v", {0, 0, 10, 10}),
                                     text_field(name.substr(0, 2 * depth - 1), "w", {0, 0, 10, 10})};
    const FormFile file(fields, 1);
    // Slot 0, catalog and page tree, two widgets, content and page, the
    // fonts, two appearances, the parents and the AcroForm.
    EXPECT_EQ(file.doc.objects.size(), 1 + 2 + 2 + 2 + 2 + 2 + depth + 1);
    const Array& top = *file.dict(file.acroform).get("Fields")->as_array();
    // Both fields hang under one top-level a.
    ASSERT_EQ(top.size(), 1u);
    // The second field is the terminal a below the deepest parent but one.
    const Dict& leaf = file.dict(file.annots[0][0]);
    const Dict& parent = file.dict(*leaf.get("Parent"));
    EXPECT_EQ(*parent.get("Kids"), Object(Array{file.annots[0][0]}));
    const Dict& grand = file.dict(*parent.get("Parent"));
    // The grandparent lists the deepest parent first and then the second field's terminal, since
    // the first field was built first.
    EXPECT_EQ(*grand.get("Kids"), Object(Array{*leaf.get("Parent"), file.annots[0][1]}));
}
