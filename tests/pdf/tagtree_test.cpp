/*
 * Tests how TreeBuilder turns a list of Leaf records into a PDF structure tree and its parent
 * tree. Each Leaf carries a tag, an MCID, a page and its index, and optionally a group path, a
 * table column, inline runs and alt text. The first test writes a real file and reads it back with
 * a pikepdf script. The others check the order in which objects are numbered, the shape of an
 * empty tree, the error for a page index past the count, and the table of tag codes and heading
 * levels.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "mini_pdf.hpp"
#include "pdf/tagtree/tree_builder.hpp"

using namespace folivant;
using namespace folivant::cos::object;
using folivant::pdf::tag::StructTag;
using folivant::pdf::tagtree::Leaf;
using folivant::pdf::tagtree::TreeBuilder;

namespace {

// Builds a Leaf with no enclosing groups and no table column unless the caller passes them.
Leaf leaf(StructTag tag, std::int32_t mcid, Reference page, std::size_t page_index,
          pdf::tag::GroupPath path = {}, std::optional<std::size_t> column = std::nullopt) {
    Leaf l;
    l.tag = tag;
    l.mcid = mcid;
    l.page = page;
    l.page_index = page_index;
    l.group_path = std::move(path);
    l.column = column;
    return l;
}

// Wraps one marked-content sequence, nesting inner before its EMC; marked("P", 8, marked("Span",
// 9)) gives "/P <</MCID 8>> BDC /Span <</MCID 9>> BDC EMC\nEMC\n".
std::string marked(const char* tag, int mcid, const std::string& inner = "") {
    return "/" + std::string(tag) + " <</MCID " + std::to_string(mcid) + ">> BDC " + inner + "EMC\n";
}

// Prints the tree depth first, one element per line, and each page's entry
// of the parent tree, naming elements by their /S and /K.
constexpr const char* describe_tree = R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
root = pdf.Root.StructTreeRoot
page_index = {p.objgen: i for i, p in enumerate(pdf.pages)}
def label(e):
    k = e.K
    if isinstance(k, pikepdf.Array):
        k = '[' + ' '.join(str(int(x)) if isinstance(x, int) else x.S.__str__()[1:] for x in k) + ']'
    elif isinstance(k, int):
        k = str(int(k))
    else:
        k = '-'
    return str(e.S)[1:] + ':' + k
def walk(e, depth, parent):
    assert e.Type == '/StructElem'
    assert e.P.objgen == parent.objgen, (label(e), e.P)
    extra = ''
    if '/Pg' in e: extra += ' pg' + str(page_index[e.Pg.objgen])
    if '/Alt' in e: extra += ' alt=' + repr(str(e.Alt))
    if '/A' in e: extra += ' A=' + str(e.A.O) + str(e.A.Scope)
    if '/ID' in e: extra += ' id=' + str(e.ID)
    if '/Headers' in e: extra += ' headers=' + ','.join(str(h) for h in e.Headers)
    print('  ' * depth + label(e) + extra)
    k = e.K
    if isinstance(k, pikepdf.Array):
        for kid in k:
            if isinstance(kid, pikepdf.Dictionary):
                walk(kid, depth + 1, e)
assert len(root.K) == 1
print('next', int(root.ParentTreeNextKey))
walk(root.K[0], 0, root)
nums = root.ParentTree.Nums
for i in range(0, len(nums), 2):
    print('page', int(nums[i]), [None if v is None else label(v) for v in nums[i + 1]])
)";

}  // namespace

// Checks several things in one tree: groups are found by tag and number, a table row appears where
// it is first seen, header cells link to data cells by id, and unowned MCIDs leave a gap in the
// parent tree.
TEST(StructureTree, GroupsTablesRunsAndParentTreeReadBack) {
    fvtest::TempDir dir;
    // Page 0 uses MCIDs 0 to 13 but skips 11, so that slot of its parent-tree array reads back as
    // None.
    const std::string page0 = marked("P", 0) + marked("LBody", 1) + marked("LBody", 2) +
                              marked("LBody", 3) + marked("TD", 4) + marked("TH", 5) +
                              marked("TD", 6) + marked("TH", 7) +
                              marked("P", 8, marked("Span", 9) + marked("Span", 10)) +
                              marked("Figure", 12) + marked("P", 13);
    const std::string page2 = marked("H1", 0) + marked("H3", 1) + marked("Figure", 2);
    // Three pages, the middle one empty, so the parent tree must still give page 1 an empty array.
    fvtest::MiniPdf mini({page0, "", page2}, true);
    const Reference p0 = mini.pages[0], p2 = mini.pages[2];

    TreeBuilder tree;
    // li1 and li2 share the group L 1, so both LI elements end up under one L; row0 and row1 share
    // Table 3.
    const pdf::tag::GroupPath li1 = {{StructTag::L, 1}, {StructTag::LI, 1}};
    const pdf::tag::GroupPath li2 = {{StructTag::L, 1}, {StructTag::LI, 2}};
    const pdf::tag::GroupPath row0 = {{StructTag::Table, 3}, {StructTag::TR, 0}};
    const pdf::tag::GroupPath row1 = {{StructTag::Table, 3}, {StructTag::TR, 1}};
    tree.leaves.push_back(leaf(StructTag::P, 0, p0, 0));
    tree.leaves.push_back(leaf(StructTag::LBody, 1, p0, 0, li1));
    tree.leaves.push_back(leaf(StructTag::LBody, 2, p0, 0, li2));
    tree.leaves.push_back(leaf(StructTag::LBody, 3, p0, 0, li1));  // back into the first item
    // Row 1 is met first, so its TR comes before row 0's TR in the Table, and TD 4 still gets
    // headers=th_3_0 from a TH written later.
    tree.leaves.push_back(leaf(StructTag::TD, 4, p0, 0, row1, 0));  // before its header
    tree.leaves.push_back(leaf(StructTag::TH, 5, p0, 0, row0, 0));
    tree.leaves.push_back(leaf(StructTag::TD, 6, p0, 0, row1, 1));  // no header in column 1
    tree.leaves.push_back(leaf(StructTag::TH, 7, p0, 0, {}, 0));    // no table around it
    Leaf with_runs = leaf(StructTag::P, 8, p0, 0);
    with_runs.runs = {{StructTag::Span, 9}, {StructTag::Span, 10}};
    tree.leaves.push_back(with_runs);
    Leaf figure = leaf(StructTag::Figure, 12, p0, 0);  // MCID 11 is owned by nothing
    figure.alt = "";
    tree.leaves.push_back(figure);
    // Table 1 is a different group from L 1 although the numbers match, so this P gets its own
    // Table.
    tree.leaves.push_back(leaf(StructTag::P, 13, p0, 0, {{StructTag::Table, 1}}));  // not L 1
    tree.leaves.push_back(leaf(StructTag::H1, 0, p2, 2));
    tree.leaves.push_back(leaf(StructTag::H3, 1, p2, 2));
    Leaf figure2 = leaf(StructTag::Figure, 2, p2, 2);
    figure2.alt = "Caf\xC3\xA9";
    tree.leaves.push_back(figure2);

    mini.catalog.set("MarkInfo", Dict().with("Marked", true));
    // The page count 3 becomes ParentTreeNextKey and sets how many pages the parent tree lists.
    mini.catalog.set("StructTreeRoot", std::move(tree).build(mini.doc, 3));
    const auto path = mini.write(dir, "tagged.pdf");

    EXPECT_EQ(fvtest::python_out(describe_tree, {path.string()}),
              "next 3\n"
              "Document:[P L Table TH P Figure Table H1 H3 Figure]\n"
              "  P:0 pg0\n"
              "  L:[LI LI]\n"
              "    LI:[LBody LBody]\n"
              "      LBody:1 pg0\n"
              "      LBody:3 pg0\n"
              "    LI:[LBody]\n"
              "      LBody:2 pg0\n"
              "  Table:[TR TR]\n"
              "    TR:[TD TD]\n"
              "      TD:4 pg0 headers=th_3_0\n"
              "      TD:6 pg0\n"
              "    TR:[TH]\n"
              "      TH:5 pg0 A=/Table/Column id=th_3_0\n"
              "  TH:7 pg0 A=/Table/Column\n"
              "  P:[8 Span Span] pg0\n"
              "    Span:9 pg0\n"
              "    Span:10 pg0\n"
              "  Figure:12 pg0 alt=''\n"
              "  Table:[P]\n"
              "    P:13 pg0\n"
              "  H1:0 pg2\n"
              "  H3:1 pg2\n"
              "  Figure:2 pg2 alt='Café'\n"
              "page 0 ['P:0', 'LBody:1', 'LBody:2', 'LBody:3', 'TD:4', 'TH:5', 'TD:6', 'TH:7', "
              "'P:[8 Span Span]', 'Span:9', 'Span:10', None, 'Figure:12', 'P:13']\n"
              "page 1 []\n"
              "page 2 ['H1:0', 'H3:1', 'Figure:2']\n");
}

// Objects are numbered in leaf order. A leaf's element is added before the groups it opens, and
// its runs come right after it. The parent tree is added last.
TEST(StructureTree, NumbersFollowLeafOrder) {
    writer::Document doc(HeaderVersion::V1_7);
    // The page takes object 1, so the tree root that build adds first must be object 2.
    const Reference page = doc.add(Dict());  // object 1
    TreeBuilder tree;
    Leaf first = leaf(StructTag::LBody, 0, page, 0, {{StructTag::L, 7}, {StructTag::LI, 1}});
    first.runs = {{StructTag::Span, 1}};
    tree.leaves.push_back(first);
    tree.leaves.push_back(leaf(StructTag::TH, 2, page, 0, {{StructTag::Table, 2}}, 0));
    tree.leaves.push_back(leaf(StructTag::TH, 3, page, 0, {{StructTag::Table, 2}}, 0));
    const Reference root = std::move(tree).build(doc, 1);

    EXPECT_EQ(root.num, 2u);
    std::vector<std::string> order;
    // Objects 2 onward are all added by build; each is named by /S, else /Type, else "tree" for
    // the parent tree, which has neither.
    for (std::size_t n = 2; n < doc.objects.size(); ++n) {
        ASSERT_TRUE(doc.objects[n].has_value()) << n;
        const Dict& d = *doc.objects[n]->as_dict();
        const Object* s = d.get("S");
        order.push_back(s ? s->as_name()->text : d.get("Type") ? d.get("Type")->as_name()->text : "tree");
    }
    // LBody (4) comes before L (5) and LI (6), and its Span (7) follows; the two TH leaves are
    // objects 8 and 10, with Table 9 opened by the first.
    EXPECT_EQ(order, (std::vector<std::string>{"StructTreeRoot", "Document", "LBody", "L", "LI",
                                               "Span", "TH", "Table", "TH", "tree"}));
    // Both headers of table 2, column 0, share one id.
    EXPECT_EQ(*doc.objects[8]->as_dict()->get("ID"), Object(PdfString("th_2_0")));
    EXPECT_EQ(*doc.objects[10]->as_dict()->get("ID"), Object(PdfString("th_2_0")));
}

// With no leaves and two pages, Document has an empty /K, the next key is 2, and both pages get
// empty arrays.
TEST(StructureTree, NoLeavesStillListsEveryPage) {
    writer::Document doc(HeaderVersion::V1_7);
    const Reference root = TreeBuilder{}.build(doc, 2);
    const Dict& r = *doc.objects[root.num]->as_dict();
    EXPECT_EQ(*r.get("ParentTreeNextKey"), Object(2));
    const Dict& document = *doc.objects[r.get("K")->as_array()->at(0).as_reference()->num]->as_dict();
    EXPECT_EQ(*document.get("K"), Object(Array{}));
    const Dict& parent_tree = *doc.objects[r.get("ParentTree")->as_reference()->num]->as_dict();
    EXPECT_EQ(*parent_tree.get("Nums"), Object(Array{0, Array{}, 1, Array{}}));
}

TEST(StructureTree, LeafOutsideThePagesIsAProgrammingError) {
    writer::Document doc(HeaderVersion::V1_7);
    TreeBuilder tree;
    // Page index 1 with a page count of 1 is out of range, so build throws instead of writing a
    // tree.
    tree.leaves.push_back(leaf(StructTag::P, 0, Reference{1, 0}, 1));
    EXPECT_THROW(std::move(tree).build(doc, 1), std::logic_error);
}

TEST(StructureTree, TagNamesAndCodes) {
    using pdf::tag::from_code;
    using pdf::tag::heading;
    using pdf::tag::name;
    // Indexed by code: code 0 is Document and code 18 has an empty name.
    const char* names[] = {"Document", "P",  "H1", "H2", "H3", "H4",    "H5",   "H6", "Figure", "Caption",
                           "Table",    "TR", "TH", "TD", "L",  "LI", "LBody", "Span", ""};
    for (std::uint8_t code = 0; code <= 18; ++code) {
        ASSERT_TRUE(from_code(code)) << int(code);
        EXPECT_EQ(name(*from_code(code)), names[code]);
    }
    // 19 is the first code past the table, so from_code gives nothing.
    EXPECT_FALSE(from_code(19));
    EXPECT_EQ(heading(1), StructTag::H1);
    EXPECT_EQ(heading(6), StructTag::H6);
    // Heading levels outside 1 to 6 fall back to P.
    EXPECT_EQ(heading(0), StructTag::P);
    EXPECT_EQ(heading(7), StructTag::P);
}
