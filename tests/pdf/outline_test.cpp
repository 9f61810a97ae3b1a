/*
 * Checks outline building by writing outlines into small documents and reading them back with
 * pikepdf, which reports depth, titles, /Count, destinations and sibling and parent links. Other
 * tests look directly at writer::Document objects to pin down the order in which outline items are
 * numbered and their counts. The remaining tests use chains of ten thousand and three hundred
 * thousand levels to show that building, copying and destroying Bookmark trees work without
 * recursion deep enough to exhaust the stack.
 */
#include <gtest/gtest.h>

#include "mini_pdf.hpp"
#include "pdf/outline/outline.hpp"

using namespace folivant;
using namespace folivant::cos::object;
using folivant::pdf::outline::Bookmark;

namespace {

// Walks the outline without recursion, printing per item: depth, title,
// Count (or -), destination (page index and top, or -), and checking the
// sibling and parent links on the way. The root's Count comes first.
constexpr const char* describe_outline = R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
page_index = {p.objgen: i for i, p in enumerate(pdf.pages)}
root = pdf.Root.Outlines
assert pdf.Root.PageMode == '/UseOutlines'
print('root', int(root.Count))
limit = int(sys.argv[2]) if len(sys.argv) > 2 else 50
stack = [(root, 0)]
lines = []
while stack:
    parent, depth = stack.pop()
    if '/First' not in parent:
        continue
    items = []
    item = parent.First
    prev = None
    while True:
        assert item.Parent.objgen == parent.objgen
        if prev is None:
            assert '/Prev' not in item
        else:
            assert item.Prev.objgen == prev.objgen
        items.append(item)
        if '/Next' not in item:
            break
        prev, item = item, item.Next
    assert parent.Last.objgen == items[-1].objgen
    for item in reversed(items):
        stack.append((item, depth + 1))
    for item in items:
        title = bytes(item.Title).hex() if bytes(item.Title).startswith(b'\xfe\xff') else str(item.Title)
        count = str(int(item.Count)) if '/Count' in item else '-'
        if '/Dest' in item:
            d = item.Dest
            top = d[3]
            dest = 'p%d/%s/%s' % (page_index[d[0].objgen], str(d[1])[1:], 'null' if top is None else repr(float(top)))
            assert d[2] is None and d[4] is None
        else:
            dest = '-'
        lines.append((depth, '  ' * depth + title + ' ' + count + ' ' + dest))
if len(lines) <= limit:
    print('\n'.join(line for _, line in lines))
print('items', len(lines), 'levels', max(d for d, _ in lines) + 1)
)";

std::vector<std::string> titles_in_number_order(const writer::Document& doc, std::uint32_t from) {
    // Every object from `from` onward must be a dictionary, because as_dict() is dereferenced
    // without a check. An object without a /Title is labelled "root".
    std::vector<std::string> out;
    for (std::size_t n = from; n < doc.objects.size(); ++n) {
        const Dict& d = *doc.objects[n]->as_dict();
        out.push_back(d.get("Title") ? d.get("Title")->as_string()->bytes : "root");
    }
    return out;
}

}  // namespace

TEST(Outline, CountsDestinationsAndLinksReadBack) {
    fvtest::TempDir dir;
    // Three empty pages, so the bookmark pointing at page index 5 lies past the end and is
    // expected to get no /Dest at all ("-").
    fvtest::MiniPdf mini({"", "", ""});
    std::vector<Bookmark> top;
    top.push_back(Bookmark("Chapter", 0, 700.0)
                      .child(Bookmark("Section 1", 1))
                      .child(Bookmark("Section 2", 2).child(Bookmark("Beyond the end", 5))));
    // The UTF-8 title is expected back as a UTF-16BE string with its FE FF mark, which the script
    // prints as hex. A bookmark given no top gets a null top in its XYZ destination.
    top.push_back(Bookmark("\xC3\x9C" "ber", 1, 0.5));  // non-ASCII title

    // The outline and page mode are set on the catalog before write(), which is what stores the
    // catalog.
    mini.catalog.set("Outlines", pdf::outline::build(mini.doc, mini.pages, 3, top));
    mini.catalog.set("PageMode", Name("UseOutlines"));
    const auto path = mini.write(dir, "outline.pdf");

    // The root count of 5 covers every item. Chapter's count of 3 covers all of its descendants,
    // while items without children carry no /Count.
    EXPECT_EQ(fvtest::python_out(describe_outline, {path.string()}),
              "root 5\n"
              "Chapter 3 p0/XYZ/700.0\n"
              "feff00dc006200650072 - p1/XYZ/0.5\n"
              "  Section 1 - p1/XYZ/null\n"
              "  Section 2 1 p2/XYZ/null\n"
              "    Beyond the end - -\n"
              "items 5 levels 3\n");
}

TEST(Outline, NumberedRootThenEachLevelDepthFirst) {
    writer::Document doc(HeaderVersion::V1_7);
    // The page takes object 1, so the outline root is expected to be object 2 and its items to
    // follow.
    const Reference page = doc.add(Dict());
    std::vector<Bookmark> top;
    top.push_back(Bookmark("A", 0).child(Bookmark("A1", 0).child(Bookmark("A1a", 0))).child(Bookmark("A2", 0)));
    top.push_back(Bookmark("B", 0).child(Bookmark("B1", 0)));
    const Reference root = pdf::outline::build(doc, std::span(&page, 1), 1, top);
    EXPECT_EQ(root.num, 2u);
    // Each sibling list is numbered as a block before any of its members' children, and children
    // lists are taken depth first: A and B, then A's children A1 and A2, then A1a under A1, then
    // B1.
    EXPECT_EQ(titles_in_number_order(doc, 2),
              (std::vector<std::string>{"root", "A", "B", "A1", "A2", "A1a", "B1"}));
    // A with its three descendants, B with one: six items.
    EXPECT_EQ(*doc.objects[2]->as_dict()->get("Count"), Object(6));
    EXPECT_EQ(*doc.objects[3]->as_dict()->get("Count"), Object(3));

    // An empty level adds nothing.
    const auto before = doc.objects.size();
    // An empty sibling list returns no first item and a count of 0, and it creates no objects.
    const auto empty = pdf::outline::emit_level(doc, root, {}, std::span(&page, 1), 1);
    EXPECT_FALSE(empty.first);
    EXPECT_EQ(empty.count, 0u);
    EXPECT_EQ(doc.objects.size(), before);
}

TEST(Outline, TenThousandLevelsRoundTrip) {
    constexpr std::size_t depth = 10'000;
    Bookmark chain("L9999", 0);
    // The countdown runs i from 9998 down to 0, wrapping the "L9999" leaf in 9,999 parents, so the
    // chain has 10,000 levels. Each parent's top equals its index.
    for (std::size_t i = depth - 1; i-- > 0;) {
        Bookmark parent("L" + std::to_string(i), 0, static_cast<double>(i));
        parent.child(std::move(chain));
        chain = std::move(parent);
    }
    fvtest::TempDir dir;
    fvtest::MiniPdf mini({""});
    mini.catalog.set("Outlines", pdf::outline::build(mini.doc, mini.pages, 1, std::span(&chain, 1)));
    mini.catalog.set("PageMode", Name("UseOutlines"));
    const auto path = mini.write(dir, "deep.pdf");
    // The limit argument "0" suppresses the per-item lines, so only the root count and the totals
    // are printed.
    EXPECT_EQ(fvtest::python_out(describe_outline, {path.string(), "0"}),
              "root 10000\nitems 10000 levels 10000\n");
}

TEST(Outline, DeepTreesCopyDestroyAndBuildWithoutRecursion) {
    // Deep enough that any walk costing a stack frame per level would
    // overflow the default 8 MiB stack.
    constexpr std::size_t depth = 300'000;
    Bookmark chain("leaf", 0);
    // Each pass wraps the chain in one more parent, giving 300,000 levels above the leaf.
    for (std::size_t i = 0; i < depth; ++i) {
        Bookmark parent("level", 0);
        parent.child(std::move(chain));
        chain = std::move(parent);
    }
    const Bookmark copy = chain;  // copied, then both destroyed at the end
    std::size_t levels = 0;
    // Walks the copy through first children, counting every level that still has a child; this
    // proves the copy kept the full depth.
    for (const Bookmark* b = &copy; !b->children.empty(); b = &b->children.front()) ++levels;
    EXPECT_EQ(levels, depth);

    writer::Document doc(HeaderVersion::V1_7);
    const Reference page = doc.add(Dict());
    const Reference root = pdf::outline::build(doc, std::span(&page, 1), 1, std::span(&copy, 1));
    // The root counts all 300,001 items, including the leaf, and the first item counts the 300,000
    // below it.
    EXPECT_EQ(*doc.objects[root.num]->as_dict()->get("Count"), Object(static_cast<std::int64_t>(depth + 1)));
    EXPECT_EQ(*doc.objects[root.num + 1]->as_dict()->get("Count"), Object(static_cast<std::int64_t>(depth)));

    // Assigning a descendant over its own ancestor keeps the descendant.
    Bookmark family = Bookmark("grandparent", 0).child(Bookmark("parent", 0).child(Bookmark("child", 0)));
    // The right-hand side is a member of the object being assigned to, so the assignment must take
    // the child subtree before releasing the old tree.
    family = std::move(family.children.front());
    EXPECT_EQ(family.title, "parent");
    ASSERT_EQ(family.children.size(), 1u);
    EXPECT_EQ(family.children.front().title, "child");
}
