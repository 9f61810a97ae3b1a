/*
 * Builds a tagged PDF from text objects and checks, with pikepdf and pdftotext, that each page's
 * marked content, the structure tree and the parent tree agree, and that the embedded font maps
 * glyphs back to text. usage_of shapes every shown run to collect its glyphs and the text each
 * glyph stands for, which build_font uses to subset the font. tagged_file emits each text object
 * into its page's content and records one leaf per object with its page, first MCID and marks; all
 * leaves then go to TreeBuilder. The test lays out three pages, the middle one empty, and compares
 * a printed dump line by line.
 */
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <vector>

#include "fonts/shape.hpp"
#include "pdf/font.hpp"
#include "pdf/paragraph/place.hpp"
#include "pdf/tagtree/tree_builder.hpp"
#include "pdf/text/emit.hpp"
#include "support/test_fonts.hpp"
#include "support/tools.hpp"
#include "writer/document.hpp"

using namespace folivant;
using namespace folivant::cos::object;
using folivant::pdf::font::RegisteredFont;
using folivant::pdf::tag::StructTag;
using folivant::pdf::text::Action;
using folivant::pdf::text::TextObject;

namespace {

// The glyphs and texts the text objects show, recorded per cluster.
pdf::font::FontUsage usage_of(const fonts::font::Font& font,
                              const std::vector<std::vector<TextObject>>& pages) {
    pdf::font::FontUsage usage;
    for (const auto& page : pages) {
        for (const TextObject& object : page) {
            for (const Action& action : object.actions) {
                const auto* run = std::get_if<Action::Show>(&action.value);
                if (!run) continue;
                // Each show run is shaped here to learn its glyph ids and clusters.
                const auto glyphs = fonts::shape::shape(font, run->text, run->right_to_left);
                // A glyph's text runs from its cluster to the next larger cluster start, or to the
                // end of the run. For "fib" shaped as a ligature at cluster 0 and "b" at 2, the
                // starts are {0, 2}, so the ligature maps to "fi" and the other glyph to "b".
                std::set<std::uint32_t> starts;
                for (const auto& g : glyphs) starts.insert(g.cluster);
                for (const auto& g : glyphs) {
                    usage.glyphs.insert(g.glyph_id);
                    const auto next = starts.upper_bound(g.cluster);
                    const std::size_t end = next == starts.end() ? run->text.size() : *next;
                    usage.text.emplace(g.glyph_id, run->text.substr(g.cluster, end - g.cluster));
                }
            }
        }
    }
    return usage;
}

// A tagged file of the given pages, each a list of text objects, in one
// embedded font, with the structure tree built from the marked content.
cos::Bytes tagged_file(const std::vector<RegisteredFont>& fonts,
                       const std::vector<std::vector<TextObject>>& pages) {
    writer::Document doc(HeaderVersion::V1_7);
    const Reference catalog = doc.reserve();
    const Reference tree = doc.reserve();
    // Only fonts[0] is subset, with the glyphs of all pages, and its subset is registered as index
    // 0 for emit.
    const auto built = pdf::font::build_font(doc, fonts[0].font, usage_of(fonts[0].font, pages), 0, {});
    EXPECT_TRUE(built.has_value());
    // On failure an empty file is returned, and the test has already been marked failed.
    if (!built) return {};
    const pdf::text::Subsets subsets = {{0, built->subset}};

    pdf::tagtree::TreeBuilder builder;
    fonts::shape::ShapeCache shapes;
    Array kids;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        graphics::Content content;
        // The counter restarts at 0 on each page because MCIDs are numbered per page. emit
        // advances it past the marks it writes.
        std::uint32_t counter = 0;
        std::vector<pdf::tagtree::Leaf> leaves;
        for (const TextObject& object : pages[i]) {
            // The value taken before emit is the first MCID this text object receives.
            const auto mcid = static_cast<std::int32_t>(counter);
            const auto marks = pdf::text::emit(object, content, fonts, subsets, &counter, shapes);
            EXPECT_TRUE(marks.has_value());
            pdf::tagtree::Leaf leaf;
            leaf.tag = object.tag;
            leaf.mcid = mcid;
            leaf.page_index = i;
            leaf.group_path = object.group_path;
            leaf.column = object.column;
            if (marks) leaf.runs = *marks;
            leaves.push_back(std::move(leaf));
        }
        const Reference stream = doc.add(Stream{Dict(), std::move(content).take()});
        const Reference page =
            doc.add(Dict()
                        .with("Type", Name("Page"))
                        .with("Parent", tree)
                        .with("MediaBox", Array{0, 0, 595.276, 841.89})
                        .with("Resources", Dict().with("Font", Dict().with("F0", built->font)))
                        .with("Contents", stream)
                        .with("StructParents", static_cast<std::int64_t>(i))
                        .with("Tabs", Name("S")));
        kids.emplace_back(page);
        for (auto& leaf : leaves) {
            // Leaves get their page reference only once the page object exists.
            leaf.page = page;
            builder.leaves.push_back(std::move(leaf));
        }
    }
    // The tree is built after all pages, from the page count. The expected output shows an empty
    // parent-tree array for the empty page, and ParentTreeNextKey 3.
    const Reference root = std::move(builder).build(doc, pages.size());
    doc.assign(tree, Dict()
                         .with("Type", Name("Pages"))
                         .with("Kids", kids)
                         .with("Count", static_cast<std::int64_t>(kids.size())));
    doc.assign(catalog, Dict()
                            .with("Type", Name("Catalog"))
                            .with("Pages", tree)
                            .with("MarkInfo", Dict().with("Marked", true))
                            .with("StructTreeRoot", root)
                            .with("Lang", PdfString("en-US")));
    doc.root = catalog;
    auto file = doc.write();
    EXPECT_TRUE(file.has_value());
    return file ? *file : cos::Bytes{};
}

// Per page, the tags and MCIDs of the marked content as written; then the
// structure tree depth first and each page's parent-tree array, every
// element checked against the page and MCIDs it claims.
constexpr const char* read_back = R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
page_index = {p.objgen: i for i, p in enumerate(pdf.pages)}
for i, page in enumerate(pdf.pages):
    marks = [str(ops[0]) + ':' + str(int(ops[1].MCID))
             for ops, op in pikepdf.parse_content_stream(page) if str(op) == 'BDC']
    print('page', i, 'struct', int(page.StructParents), ' '.join(marks))
root = pdf.Root.StructTreeRoot
print('next', int(root.ParentTreeNextKey))
def label(e):
    k = e.K
    ids = [int(k)] if isinstance(k, int) else [int(x) for x in k if isinstance(x, int)]
    return str(e.S) + '@' + (str(page_index[e.Pg.objgen]) if '/Pg' in e else '-') + str(ids)
def walk(e, depth):
    print('  ' * depth + label(e))
    if isinstance(e.K, pikepdf.Array):
        for kid in e.K:
            if isinstance(kid, pikepdf.Dictionary):
                assert kid.P.objgen == e.objgen
                walk(kid, depth + 1)
walk(root.K[0], 0)
nums = root.ParentTree.Nums
for i in range(0, len(nums), 2):
    print('tree', int(nums[i]), ' '.join(label(v) for v in nums[i + 1]))
)";

}  // namespace

TEST(TaggedText, StructureTreeMatchesTheMarkedContentOfEachPage) {
    FV_REQUIRE_TOOL("pdftotext");
    FV_LOAD_FONT(font, fvtest::fonts::kDejaVuSans);
    const std::vector<RegisteredFont> fonts = {{font}};

    TextObject title;
    title.size = 24;
    title.tag = pdf::tag::heading(1);
    title.at(72, 760).show("Tagged AVA");

    pdf::paragraph::Paragraph para;
    para.runs = {{std::nullopt, 0, 12, "Lines of a paragraph, broken and justified in a narrow box."}};
    para.x = 72;
    para.y = 720;
    para.width = 150;
    para.leading = 16.8;
    para.size = 12;
    para.align = TextAlign::Justify;
    fonts::shape::ShapeCache shapes;
    const auto lines = para.break_lines(fonts, shapes);
    ASSERT_TRUE(lines.has_value());
    // More than two lines are needed so the check at the end finds two full justified lines before
    // the last one.
    ASSERT_GT(lines->size(), 2u);
    const TextObject body = pdf::paragraph::place(para, *lines);

    TextObject with_span;
    with_span.size = 12;
    with_span.at(72, 600).show("Plain ");
    // The middle run carries its own colour and a Span tag. The expected dump shows it as Span:3
    // nested under the object's P:2.
    with_span.actions.emplace_back(Action::Show{pdf::Rgb{0.8, 0, 0}, "emphasis", 0, 12, false, StructTag::Span});
    with_span.show(" again");

    TextObject second;
    second.size = 12;
    second.at(72, 760).show("Second page");

    // The empty middle page must still get StructParents 1 and an empty parent-tree array.
    const cos::Bytes file = tagged_file(fonts, {{title, body, with_span}, {}, {second}});
    fvtest::TempDir dir;
    const auto path = dir.file("tagged.pdf");
    fvtest::write_file(path, file);
    if (fvtest::have_tool("qpdf")) {
        const auto check = fvtest::run("qpdf --check " + fvtest::quote(path.string()));
        EXPECT_EQ(check.exit_code, 0) << check.out;
    }

    const auto read = fvtest::run_python(read_back, {path.string()});
    ASSERT_EQ(read.exit_code, 0) << read.out;
    // MCIDs count per page: page 0 has 0 to 3, and page 2 restarts at 0. "next 3" is one past the
    // highest parent-tree key.
    EXPECT_EQ(read.out,
              "page 0 struct 0 /H1:0 /P:1 /P:2 /Span:3\n"
              "page 1 struct 1 \n"
              "page 2 struct 2 /P:0\n"
              "next 3\n"
              "/Document@-[]\n"
              "  /H1@0[0]\n"
              "  /P@0[1]\n"
              "  /P@0[2]\n"
              "    /Span@0[3]\n"
              "  /P@2[0]\n"
              "tree 0 /H1@0[0] /P@0[1] /P@0[2] /Span@0[3]\n"
              "tree 1 \n"
              "tree 2 /P@2[0]\n");

    // The glyph codes come back as the text through the embedded font.
    const auto text = fvtest::run("pdftotext -raw -enc UTF-8 " + fvtest::quote(path.string()) + " -");
    ASSERT_EQ(text.exit_code, 0);
    EXPECT_NE(text.out.find("Tagged AVA"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Plain emphasis again"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Second page"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("paragraph,"), std::string::npos) << text.out;

    // Justified lines end at the box's right edge, 72 + 150; the last line
    // of the paragraph does not.
    const auto boxes = fvtest::run("pdftotext -f 1 -l 1 -bbox " + fvtest::quote(path.string()) + " -");
    ASSERT_EQ(boxes.exit_code, 0);
    // In pdftotext's boxes yMin grows downward, so the map lists lines from top to bottom. Each
    // line keeps the rightmost end among its words.
    std::map<double, double> line_ends;  // yMin -> largest xMax
    const std::regex word(R"re(<word xMin="[0-9.]+" yMin="([0-9.]+)" xMax="([0-9.]+)")re");
    for (std::sregex_iterator it(boxes.out.begin(), boxes.out.end(), word), end; it != end; ++it) {
        double& x = line_ends[std::stod((*it)[1])];
        x = std::max(x, std::stod((*it)[2]));
    }
    ASSERT_GE(line_ends.size(), 4u);
    auto line = line_ends.begin();
    EXPECT_LT((line++)->second, 215);  // the title
    EXPECT_NEAR((line++)->second, 222, 0.1);
    EXPECT_NEAR((line++)->second, 222, 0.1);
    // The fourth entry, the paragraph's third line, must end well short of the edge.
    EXPECT_LT(line->second, 200);
}
