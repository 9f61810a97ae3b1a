// What a redaction leaves for the operations after it: a removed field is
// gone from every list that named it and its value from the file, bookmarks
// and everything else outside the box come through as without the
// redaction, what content without resources of its own draws through the
// page's stays drawn, and nothing dangles where a removed annotation was
// listed. Checked in the saved file with pikepdf and pdftoppm.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pdf/edit/loaded.hpp"
#include "pdf/redact/redact.hpp"
#include "redact_fixture.hpp"
#include "support/tools.hpp"

namespace {

using namespace fvtest;
using folivant::pdf::redact::Rect;

// Every fixture's page is 400 x 300; the band covers its upper third.
const Rect band{0, 180, 400, 280};

// A field whose only widget lies in the band, also named in the
// calculation order, in a bookmark's reset action, in the page's open
// action and in the form's XFA data, with its value, default value, rich
// value, calculation script and appearance; and a field below the band
// named in the same places.
std::string field_file() {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 7 0 R] /CO [5 0 R 7 0 R] /XFA 15 0 R >> "
               "/Outlines 9 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 400 300] >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [6 0 R 7 0 R] /AA << /O 11 0 R >> >>");
    pdf.obj(4, redact::stream("", "0 0 1 1 re f"));
    pdf.obj(5, "<< /FT /Tx /T (secret) /V (FIELDVALUE) /DV (DEFAULTVALUE) /RV (RICHVALUE) "
               "/AA << /C 12 0 R >> /Kids [6 0 R] >>");
    pdf.obj(6, "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [50 200 150 220] /P 3 0 R "
               "/AP << /N 13 0 R >> >>");
    pdf.obj(7, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (kept) /V (KEPTVALUE) /Rect [50 50 150 70] /P 3 0 R "
               "/AP << /N 14 0 R >> >>");
    pdf.obj(9, "<< /Type /Outlines /First 10 0 R /Last 10 0 R /Count 1 >>");
    pdf.obj(10, "<< /Title (Reset) /Parent 9 0 R /A 11 0 R >>");
    pdf.obj(11, "<< /S /ResetForm /Fields [5 0 R 7 0 R] >>");
    pdf.obj(12, "<< /S /JavaScript /JS (CALCSCRIPT) >>");
    pdf.obj(13, redact::stream("/Type /XObject /Subtype /Form /BBox [0 0 100 20]", "% APPEARANCENEEDLE\n"));
    pdf.obj(14, redact::stream("/Type /XObject /Subtype /Form /BBox [0 0 100 20]", "0 0 1 1 re f"));
    pdf.obj(15, redact::stream("", "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\"><xfa:datasets "
                                   "xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data><form>"
                                   "<secret>FIELDVALUE</secret><kept>KEPTVALUE</kept></form></xfa:data>"
                                   "</xfa:datasets></xdp:xdp>"));
    pdf.table("<< /Root 1 0 R /Size 16 >>");
    return pdf.bytes;
}

// Three pages, a bookmark to each, and a form (flattening reads the
// document only when there is one).
std::string bookmark_file() {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R /AcroForm << /Fields [] >> >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 400 300] >>");
    for (const std::uint32_t page : {3u, 4u, 5u}) pdf.obj(page, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>");
    pdf.obj(6, redact::stream("", "0 0 1 1 re f"));
    pdf.obj(7, "<< /Type /Outlines /First 8 0 R /Last 10 0 R /Count 3 >>");
    pdf.obj(8, "<< /Title (One) /Parent 7 0 R /Next 9 0 R /Dest [3 0 R /Fit] >>");
    pdf.obj(9, "<< /Title (Two) /Parent 7 0 R /Prev 8 0 R /Next 10 0 R /Dest [4 0 R /Fit] >>");
    pdf.obj(10, "<< /Title (Three) /Parent 7 0 R /Prev 9 0 R /Dest [5 0 R /Fit] >>");
    pdf.table("<< /Root 1 0 R /Size 11 >>");
    return pdf.bytes;
}

// The page draws a black image in the band, then, below it, a form and a
// Type3 glyph that have no resources of their own and draw the same image
// by its name in the page's (50 x 50 and 30 x 30 points). `form_filter` is
// the form's filter and `form_data` its content.
std::string borrowing_file(const std::string& form_filter, const std::string& form_data) {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 400 300] >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R "
               "/Resources << /XObject << /ImIn 5 0 R /Fm 6 0 R >> /Font << /T3 7 0 R >> >> >>");
    pdf.obj(4, redact::stream("", "q 100 0 0 50 20 200 cm /ImIn Do Q\nq 1 0 0 1 250 50 cm /Fm Do Q\n"
                                  "BT /T3 1 Tf 30 0 0 30 50 50 Tm (a) Tj ET"));
    pdf.obj(5, redact::stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8",
                              std::string(1, '\0')));
    pdf.obj(6, redact::stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50] " + form_filter, form_data));
    pdf.obj(7, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
               "/CharProcs << /a 8 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
               "/FirstChar 97 /LastChar 97 /Widths [1] >>");
    pdf.obj(8, redact::stream("", "1 0 d0 /ImIn Do"));
    pdf.table("<< /Root 1 0 R /Size 9 >>");
    return pdf.bytes;
}

std::string borrowing_form() { return borrowing_file("", "q 50 0 0 50 0 0 cm /ImIn Do Q"); }

// The page draws a black image in the band and, also in the band, a form
// without resources that draws another image by its name in the page's;
// below the band a stamp whose appearance has no resources draws the
// first image (50 x 50 points).
std::string appearance_file() {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 400 300] >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [8 0 R] "
               "/Resources << /XObject << /ImIn 5 0 R /ImOnly 6 0 R /FmIn 7 0 R >> >> >>");
    pdf.obj(4, redact::stream("", "q 100 0 0 50 20 200 cm /ImIn Do Q\nq 1 0 0 1 250 200 cm /FmIn Do Q"));
    const std::string image = "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8";
    pdf.obj(5, redact::stream(image, std::string(1, '\0')));
    pdf.obj(6, redact::stream(image + " /Name /ONLYUNDERBAND", std::string(1, '\0')));
    pdf.obj(7, redact::stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50]", "q 50 0 0 50 0 0 cm /ImOnly Do Q"));
    pdf.obj(8, "<< /Type /Annot /Subtype /Stamp /Rect [50 20 100 70] /F 4 /AP << /N 9 0 R >> >>");
    pdf.obj(9, redact::stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50]", "q 50 0 0 50 0 0 cm /ImIn Do Q"));
    pdf.table("<< /Root 1 0 R /Size 10 >>");
    return pdf.bytes;
}
std::string unreadable_form() { return borrowing_file("/Filter /FlateDecode", "not deflate data"); }

// A square annotation in the band listed on both pages, and a text field's
// widget in the band that two structure elements name by object
// references: one stored in the element's /K array, one stored on its own.
std::string dangling_file() {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] >> /StructTreeRoot 10 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 400 300] >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Annots [6 0 R 7 0 R] /StructParents 1 >>");
    pdf.obj(4, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Annots [6 0 R] >>");
    pdf.obj(5, redact::stream("", "0 0 1 1 re f"));
    pdf.obj(6, "<< /Type /Annot /Subtype /Square /Rect [50 200 150 250] /Contents (SQUARENOTE) >>");
    pdf.obj(7, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (w) /V (WIDGETVALUE) /Rect [200 200 300 250] "
               "/StructParent 0 >>");
    pdf.obj(10, "<< /Type /StructTreeRoot /K [11 0 R 12 0 R] /ParentTree << /Nums [0 11 0 R] >> >>");
    pdf.obj(11, "<< /Type /StructElem /S /Form /P 10 0 R /Pg 3 0 R "
                "/K [<< /Type /OBJR /Obj 7 0 R >> 0] >>");
    pdf.obj(12, "<< /Type /StructElem /S /Form /P 10 0 R /Pg 3 0 R /K 13 0 R >>");
    pdf.obj(13, "<< /Type /OBJR /Obj 7 0 R /Pg 3 0 R >>");
    pdf.table("<< /Root 1 0 R /Size 14 >>");
    return pdf.bytes;
}

// A radio group whose selected button lies in the band (another below it)
// and a check box checked on two widgets, one in the band: both read Off
// afterwards, and the removed button's state is named nowhere. Two check
// boxes named under one parent, each its own field, one in the band: the
// other stays checked.
std::string buttons_file() {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 8 0 R 12 0 R] >> >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 400 300] >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [6 0 R 7 0 R 9 0 R 10 0 R 13 0 R 14 0 R] >>");
    pdf.obj(4, redact::stream("", "0 0 1 1 re f"));
    pdf.obj(5, "<< /FT /Btn /Ff 49152 /T (radio) /V /PICKEDINBAND /DV /PICKEDINBAND /Kids [6 0 R 7 0 R] >>");
    const auto button = [](const std::string& rect, const std::string& state, const std::string& shown,
                           std::uint32_t parent) {
        return "<< /Type /Annot /Subtype /Widget /Parent " + std::to_string(parent) + " 0 R /Rect [" + rect +
               "] /AS /" + shown + " /AP << /N << /" + state + " 11 0 R /Off 11 0 R >> >> >>";
    };
    pdf.obj(6, button("50 200 70 220", "PICKEDINBAND", "PICKEDINBAND", 5));
    pdf.obj(7, button("50 50 70 70", "Below", "Off", 5));
    pdf.obj(8, "<< /FT /Btn /T (check) /V /Yes /Kids [9 0 R 10 0 R] >>");
    pdf.obj(9, button("100 200 120 220", "Yes", "Yes", 8));
    pdf.obj(10, button("100 50 120 70", "Yes", "Yes", 8));
    pdf.obj(11, redact::stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 0 20 20 re f"));
    pdf.obj(12, "<< /T (options) /Kids [13 0 R 14 0 R] >>");
    const auto check_box = [&](const std::string& rect, const std::string& name) {
        return button(rect, "Yes", "Yes", 12).insert(2, " /FT /Btn /T (" + name + ") /V /Yes");
    };
    pdf.obj(13, check_box("150 200 170 220", "inband"));
    pdf.obj(14, check_box("150 50 170 70", "below"));
    pdf.table("<< /Root 1 0 R /Size 15 >>");
    return pdf.bytes;
}

// Three pages whose images are named in resources all of them share: the
// first draws ONLYIMAGEDATA, BOTHIMAGEDATA and a form drawing DEEPIMAGEDATA
// through resources of its own in the band, the second BOTHIMAGEDATA below
// it (and, with `through_form`, ONLYIMAGEDATA too, through a form without
// resources of its own, or with `split` by its name and a Do in two of
// its content streams), the third none of them.
enum class Sharing { Inherited, Resources, XObjects };
std::string undrawn_file(Sharing sharing, bool through_form, bool split = false) {
    RawPdf pdf;
    const std::string xobjects = "<< /ImOnly 5 0 R /ImBoth 6 0 R /Fm 7 0 R /FmOwn 13 0 R /ImDeep 14 0 R >>";
    const std::string resources = sharing == Sharing::Inherited   ? ""
                                  : sharing == Sharing::Resources ? "/Resources 8 0 R"
                                                                  : "/Resources << /XObject 8 0 R >>";
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 9 0 R] /Count 3 /MediaBox [0 0 400 300] " +
                   (sharing == Sharing::Inherited ? "/Resources << /XObject " + xobjects + " >>" : "") + " >>");
    const char* second = split ? "[11 0 R 15 0 R]" : "11 0 R";
    for (const auto& [page, contents] : {std::pair{3, "10 0 R"}, {4, second}, {9, "12 0 R"}}) {
        pdf.obj(page, std::string("<< /Type /Page /Parent 2 0 R /Contents ") + contents + " " + resources + " >>");
    }
    const auto image = [](const std::string& data) {
        return redact::stream("/Type /XObject /Subtype /Image /Width 13 /Height 1 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8",
                              data);
    };
    pdf.obj(5, image("ONLYIMAGEDATA"));
    pdf.obj(6, image("BOTHIMAGEDATA"));
    pdf.obj(7, redact::stream("/Type /XObject /Subtype /Form /BBox [0 0 100 50]", "q 100 0 0 50 0 0 cm /ImOnly Do Q"));
    if (sharing == Sharing::Resources) pdf.obj(8, "<< /XObject " + xobjects + " >>");
    if (sharing == Sharing::XObjects) pdf.obj(8, xobjects);
    pdf.obj(10, redact::stream("", "q 100 0 0 50 20 200 cm /ImOnly Do Q q 100 0 0 50 200 200 cm /ImBoth Do Q "
                                   "q 1 0 0 1 300 200 cm /FmOwn Do Q"));
    pdf.obj(11, redact::stream("", std::string("q 100 0 0 50 20 50 cm /ImBoth Do Q") +
                                       (through_form ? " q 1 0 0 1 200 50 cm /Fm Do Q" : "") +
                                       (split ? " q 100 0 0 50 200 50 cm /ImOnly" : "")));
    pdf.obj(15, redact::stream("", "Do Q"));
    pdf.obj(12, redact::stream("", "0 0 1 rg 10 10 50 50 re f"));
    pdf.obj(13, redact::stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << /XObject << "
                               "/Deep 14 0 R >> >>",
                               "q 50 0 0 50 0 0 cm /Deep Do Q"));
    pdf.obj(14, image("DEEPIMAGEDATA"));
    pdf.table("<< /Root 1 0 R /Size 16 >>");
    return pdf.bytes;
}

// What a file shows of each concern, read by pikepdf.
const char* const fields_probe = R"py(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
def listed(array):
    return ','.join(str(x.T) if isinstance(x, pikepdf.Dictionary) else repr(x) for x in array)
form = pdf.Root.get('/AcroForm')
print('CO', listed(form.CO) if form is not None and '/CO' in form else '-')
outlines = pdf.Root.get('/Outlines')
print('reset', listed(outlines.First.A.Fields) if outlines is not None else '-')
print('open', listed(pdf.pages[0].obj.AA.O.Fields) if '/AA' in pdf.pages[0].obj else '-')
)py";

const char* const outline_probe = R"py(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
outlines = pdf.Root.Outlines
titles, item = [], outlines.get('/First')
while item is not None:
    titles.append(str(item.Title) + '>' + str(pdf.pages.index(item.Dest[0]) + 1))
    item = item.get('/Next')
print(','.join(titles), 'count', int(outlines.Count), 'last', str(outlines.Last.Title))
)py";

// Dark pixels below the band at 72 dpi (rows 120 and down).
const char* const pixels_probe = R"py(
import sys, subprocess, tempfile, os
from PIL import Image
with tempfile.TemporaryDirectory() as d:
    subprocess.run(['pdftoppm', '-r', '72', '-gray', '-singlefile', sys.argv[1], os.path.join(d, 'p')],
                   check=True, stderr=subprocess.DEVNULL, timeout=CHECKER_TIMEOUT)
    image = Image.open(os.path.join(d, 'p.pgm'))
    w, h = image.size
    print(sum(1 for y in range(120, h) for x in range(w) if image.getpixel((x, y)) < 128))
)py";

const char* const dangling_probe = R"py(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
for page in pdf.pages:
    annots = page.obj.get('/Annots')
    print('annots', '-' if annots is None else ','.join(
        'null' if x is None else str(x.Subtype) for x in annots))
for element in pdf.Root.StructTreeRoot.K:
    k = element.get('/K')
    items = [] if k is None else list(k) if isinstance(k, pikepdf.Array) else [k]
    print('K', ','.join(str(x.Type) + ('' if '/Obj' in x else ' without Obj') if isinstance(x, pikepdf.Dictionary)
                        else repr(x) for x in items) or '-')
)py";

const char* const buttons_probe = R"py(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
for field in pdf.Root.AcroForm.Fields:
    print(str(field.T), field.get('/V'), field.get('/DV'), ','.join(str(kid.AS) for kid in field.Kids))
)py";

// The pages after the first as pdftoppm draws them.
const char* const later_pages_probe = R"py(
import sys, subprocess, tempfile, os, glob, hashlib
with tempfile.TemporaryDirectory() as d:
    subprocess.run(['pdftoppm', '-r', '36', '-f', '2', sys.argv[1], os.path.join(d, 'p')], check=True,
                   stderr=subprocess.DEVNULL, timeout=CHECKER_TIMEOUT)
    for page in sorted(glob.glob(os.path.join(d, 'p*.ppm'))):
        print(hashlib.md5(open(page, 'rb').read()).hexdigest())
)py";

enum class Step { Redact, Delete, Pdfa, Flatten, Optimize, Fill, Info, Merge };

// Applies the step; a merge gives the document merged into.
void apply(edit::EditableDoc& doc, Step step) {
    switch (step) {
        case Step::Redact: ASSERT_TRUE(folivant::pdf::redact::redact(doc, 0, {band}).value_or(false)); break;
        case Step::Delete: doc.delete_page(1); break;
        case Step::Pdfa: {
            const auto converted = doc.convert_to_pdfa(folivant::PdfaLevel::A1b);
            ASSERT_TRUE(converted) << converted.error().message();
            break;
        }
        case Step::Flatten: ASSERT_TRUE(doc.flatten_forms()); break;
        case Step::Optimize: doc.optimize(); break;
        case Step::Fill: ASSERT_TRUE(doc.fill_text_field("kept", "FILLED").value_or(false)); break;
        case Step::Info: doc.set_info("Title", "Titled"); break;
        case Step::Merge: {
            edit::EditableDoc target = edit::load(edit::file_of({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                                 {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                                                 {3, "<< /Type /Page /Parent 2 0 R "
                                                                     "/MediaBox [0 0 400 300] >>"}}));
            ASSERT_TRUE(target.merge(doc));
            doc = std::move(target);
            break;
        }
    }
}

std::string probe(const char* code, const std::filesystem::path& file) {
    const RunResult r = run_python(code, {file.string()});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return r.out;
}

TEST(RedactTravel, NothingRemovedTravelsAndNothingElseChanges) {
    FV_REQUIRE_TOOL("qpdf");
    FV_REQUIRE_TOOL("pdftoppm");
    const std::vector<std::string> field_needles{"FIELDVALUE", "DEFAULTVALUE", "RICHVALUE", "CALCSCRIPT",
                                                 "APPEARANCENEEDLE"};
    const std::vector<std::string> dangling_needles{"SQUARENOTE", "WIDGETVALUE"};
    const struct {
        const char* name;
        std::function<std::string()> file;
        std::vector<Step> steps;
        const char* probe;
        // What the probe prints; empty: what it prints for the file as it
        // was (the redaction changes nothing it looks at).
        std::string shown;
        std::vector<std::string> needles;  // none may be left in the file
    } cases[] = {
        {"a removed field leaves every list", field_file, {Step::Redact}, fields_probe,
         "CO kept\nreset kept\nopen kept\n", field_needles},
        {"and stays out through later edits", field_file,
         {Step::Redact, Step::Info, Step::Fill, Step::Redact, Step::Optimize}, fields_probe,
         "CO kept\nreset kept\nopen kept\n", field_needles},
        {"and out of a merge into another document", field_file, {Step::Redact, Step::Merge}, nullptr, "",
         field_needles},
        {"bookmarks after delete, redact, convert", bookmark_file, {Step::Delete, Step::Redact, Step::Pdfa},
         outline_probe, "One>1,Three>2 count 2 last Three\n", {}},
        {"bookmarks after redact, delete, convert", bookmark_file, {Step::Redact, Step::Delete, Step::Pdfa},
         outline_probe, "One>1,Three>2 count 2 last Three\n", {}},
        {"bookmarks after delete, redact, flatten", bookmark_file, {Step::Delete, Step::Redact, Step::Flatten},
         outline_probe, "One>1,Three>2 count 2 last Three\n", {}},
        {"bookmarks after redact, delete, flatten", bookmark_file, {Step::Redact, Step::Delete, Step::Flatten},
         outline_probe, "One>1,Three>2 count 2 last Three\n", {}},
        {"a form and a glyph without resources still draw the image", borrowing_form, {Step::Redact},
         pixels_probe, "", {}},
        {"a form that cannot be read keeps every image", unreadable_form, {Step::Redact}, pixels_probe, "", {}},
        {"an appearance without resources still draws the image, and what a removed form drew goes",
         appearance_file, {Step::Redact}, pixels_probe, "", {"ONLYUNDERBAND"}},
        {"a removed annotation and its object references leave no trace", dangling_file, {Step::Redact},
         dangling_probe, "annots -\nannots \nK 0\nK -\n", dangling_needles},
        {"a removed button's state is named no more", buttons_file, {Step::Redact}, buttons_probe,
         "radio /Off /Off /Off\ncheck /Off None /Off\noptions None None /Yes\n", {"PICKEDINBAND"}},
        {"an image only the box drew leaves inherited resources",
         [] { return undrawn_file(Sharing::Inherited, false); }, {Step::Redact}, later_pages_probe, "",
         {"ONLYIMAGEDATA", "DEEPIMAGEDATA"}},
        {"and an image list they share", [] { return undrawn_file(Sharing::XObjects, false); }, {Step::Redact},
         later_pages_probe, "", {"ONLYIMAGEDATA", "DEEPIMAGEDATA"}},
        {"and resources the pages share, through an optimisation and a merge",
         [] { return undrawn_file(Sharing::Resources, false); },
         {Step::Redact, Step::Optimize, Step::Merge}, nullptr, "", {"ONLYIMAGEDATA", "DEEPIMAGEDATA"}},
        {"but stays where a form on another page draws it", [] { return undrawn_file(Sharing::Inherited, true); },
         {Step::Redact}, later_pages_probe, "", {"DEEPIMAGEDATA"}},
        {"or where another page names it in one content stream and draws it in the next",
         [] { return undrawn_file(Sharing::Inherited, false, true); }, {Step::Redact}, later_pages_probe, "",
         {"DEEPIMAGEDATA"}},
        {"also when the form is flattened", dangling_file, {Step::Redact, Step::Flatten}, dangling_probe,
         "annots -\nannots \nK 0\nK -\n", dangling_needles},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string original = c.file();
        edit::EditableDoc doc = edit::load(original);
        for (const Step step : c.steps) {
            apply(doc, step);
            if (testing::Test::HasFatalFailure()) return;
        }
        const auto bytes = doc.to_bytes();
        ASSERT_TRUE(bytes);
        const auto file = dir.file("saved.pdf");
        write_file(file, *bytes);
        const RunResult check = run(with_timeout("qpdf --check " + quote(file.string())));
        EXPECT_EQ(check.exit_code, 0) << check.out;
        EXPECT_EQ(redact::scan(file, c.needles), "");
        if (c.probe == nullptr) continue;
        std::string shown = c.shown;
        if (shown.empty()) {
            write_file(dir.file("original.pdf"), original);
            shown = probe(c.probe, dir.file("original.pdf"));
        }
        EXPECT_EQ(probe(c.probe, file), shown);
    }
}

}  // namespace
