// What the document and page exports put into the model behind the handle.
// Serialised results are checked by the host tests.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ffi/build/handle.hpp"
#include "folivant.h"
#include "support/tools.hpp"

using namespace folivant;

namespace {

// Deleter that lets std::unique_ptr release a document through the C interface's own free
// function, so every test returns its handle when the Handle goes out of scope, even after a
// failed ASSERT ends the test early.
struct Free {
    void operator()(PdfDocument* d) const { pdf_document_free(d); }
};
using Handle = std::unique_ptr<PdfDocument, Free>;

// Wraps a freshly created handle at once; the settings test checks it against nullptr before using
// it.
Handle make() { return Handle(pdf_document_new()); }

// The outline as text: title(children...) for each root, in order.
std::string shape(const std::vector<pdf::outline::Bookmark>& marks) {
    // Recursion goes as deep as the outline, so the 200000-level test walks its chain with a loop
    // instead of calling this.
    std::string out;
    for (const auto& b : marks) {
        // A space goes only between siblings, never before the first, so roots b0 with children
        // b1, b2 and then b3 print as "b0(b1 b2) b3".
        if (!out.empty()) out += ' ';
        out += b.title;
        if (!b.children.empty()) out += "(" + shape(b.children) + ")";
    }
    return out;
}

// items.at throws std::out_of_range on a bad index and std::get throws std::bad_variant_access
// when the item holds something other than graphics, so a wrong page layout fails the test instead
// of reading the wrong item.
const graphics::Content& graphics_at(const pdf::Page& page, std::size_t i) {
    return std::get<pdf::PageItem::Graphics>(page.items.at(i).value);
}

}  // namespace

// Page sizes, header version, PDF/A level, tagging and info, all read back from the model the
// exports change in place.
TEST(DocumentExports, SettingsFollowTheHostCodes) {
    Handle h = make();
    ASSERT_NE(h, nullptr);
    // A successful creation leaves no error message behind.
    EXPECT_EQ(pdf_last_error_message(), nullptr);
    // Reference into the handle's own model; every later export changes this object, so the checks
    // below see each call's effect directly.
    pdf::Document& doc = h->document;
    EXPECT_EQ(pdf_document_page_count(h.get()), 0);
    // A null handle gives -1 in place of a count.
    EXPECT_EQ(pdf_document_page_count(nullptr), -1);

    // The default size applies only to pages added after it is set: page 0 keeps the built-in
    // default, page 1 has its explicit 100 by 200, and only page 2 picks up the new 300 by 400.
    ASSERT_EQ(pdf_document_add_page(h.get()), 0);
    ASSERT_EQ(pdf_document_add_page_sized(h.get(), 100, 200), 0);
    ASSERT_EQ(pdf_document_set_default_size(h.get(), 300, 400), 0);
    ASSERT_EQ(pdf_document_add_page(h.get()), 0);
    EXPECT_EQ(pdf_document_page_count(h.get()), 3);
    EXPECT_EQ(doc.pages[0].size, (pdf::Size{595.276, 841.89}));
    EXPECT_EQ(doc.pages[1].size, (pdf::Size{100, 200}));
    EXPECT_EQ(doc.pages[2].size, (pdf::Size{300, 400}));

    // Codes map as the assertions show: 0 gives V1_4 and 7 gives V1_7.
    EXPECT_EQ(pdf_document_set_version(h.get(), 0), 0);
    EXPECT_EQ(doc.version, HeaderVersion::V1_4);
    EXPECT_EQ(pdf_document_set_version(h.get(), 7), 0);
    EXPECT_EQ(doc.version, HeaderVersion::V1_7);

    // Code 9 gives A2b and 5 gives A4, neither turning tagging on; code 4 gives A3a and sets
    // tagged. pdf_document_pdfa with no level resets to A2b, even straight after A4.
    EXPECT_EQ(pdf_document_pdfa_level(h.get(), 9), 0);
    EXPECT_EQ(doc.pdfa, PdfaLevel::A2b);
    EXPECT_FALSE(doc.tagged);
    EXPECT_EQ(pdf_document_pdfa_level(h.get(), 5), 0);
    EXPECT_EQ(doc.pdfa, PdfaLevel::A4);
    EXPECT_FALSE(doc.tagged);
    EXPECT_EQ(pdf_document_pdfa(h.get()), 0);
    EXPECT_EQ(doc.pdfa, PdfaLevel::A2b);
    EXPECT_EQ(pdf_document_pdfa_level(h.get(), 4), 0);
    EXPECT_EQ(doc.pdfa, PdfaLevel::A3a);
    EXPECT_TRUE(doc.tagged);

    // A second handle shows that asking for tagging alone leaves the PDF/A level at None.
    Handle plain = make();
    EXPECT_EQ(pdf_document_tagged(plain.get()), 0);
    EXPECT_TRUE(plain->document.tagged);
    EXPECT_EQ(plain->document.pdfa, PdfaLevel::None);

    // Each call replaces all five entries; "" is present, NULL and bad UTF-8 absent.
    ASSERT_EQ(pdf_document_set_info(h.get(), "T", "A", "S", "K", "C"), 0);
    // The previous "T", "A", "S", "K", "C" are all gone after this call. An empty author stays
    // present as "", and both null and malformed values become absent, which is why keywords ends
    // up empty rather than "K".
    ASSERT_EQ(pdf_document_set_info(h.get(), "Titre é", "", nullptr, "\xFF", nullptr), 0);
    EXPECT_EQ(doc.info.title, "Titre é");
    EXPECT_EQ(doc.info.author, "");
    // The info entries test as false when absent, so one expression checks all three at once.
    EXPECT_FALSE(doc.info.subject || doc.info.keywords || doc.info.creator);
}

// File attachments, then Factur-X invoices appended as attachments.
TEST(DocumentExports, AttachmentsAndInvoice) {
    Handle h = make();
    pdf::Document& doc = h->document;
    const std::uint8_t bytes[] = {1, 2, 3};
    // Relationship code 1 gives Data. Codes 4 and -1 both fall back to Unspecified, and a null
    // description becomes "".
    ASSERT_EQ(pdf_document_attach_file(h.get(), "a.bin", "application/octet-stream", bytes, 3, 1, "data"), 0);
    // Null data with a length of 99 is accepted and stored as empty data; the pointer is never
    // read.
    ASSERT_EQ(pdf_document_attach_file(h.get(), "b.txt", "text/plain", nullptr, 99, 4, nullptr), 0);
    // A malformed description does not fail this export; it is stored as "". The radio export near
    // the end of the file fails on the same kind of input.
    ASSERT_EQ(pdf_document_attach_file(h.get(), "c.txt", "text/plain", bytes, 0, -1, "\xC3"), 0);
    // Each successful call appends exactly one attachment, in call order.
    ASSERT_EQ(doc.attachments.size(), 3u);
    EXPECT_EQ(doc.attachments[0].data, (cos::Bytes{1, 2, 3}));
    EXPECT_EQ(doc.attachments[0].relationship, pdf::AfRelationship::Data);
    EXPECT_EQ(doc.attachments[0].description, "data");
    EXPECT_TRUE(doc.attachments[1].data.empty());
    EXPECT_EQ(doc.attachments[1].relationship, pdf::AfRelationship::Unspecified);
    EXPECT_EQ(doc.attachments[1].description, "");
    EXPECT_EQ(doc.attachments[2].relationship, pdf::AfRelationship::Unspecified);
    EXPECT_EQ(doc.attachments[2].description, "");

    const std::string xml = "<invoice/>";
    // Level code 7 gives "EN 16931". The call adds an invoice attachment and also changes the
    // document's PDF/A level.
    ASSERT_EQ(pdf_document_facturx(h.get(), reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size(), 7), 0);
    ASSERT_TRUE(doc.zugferd);
    EXPECT_EQ(doc.zugferd->level, "EN 16931");
    // Null data with length 5 still succeeds and switches the level to "BASIC WL". This is a
    // second invoice attachment, not a replacement, so the count is 3 + 2 = 5.
    ASSERT_EQ(pdf_document_facturx(h.get(), nullptr, 5, 1), 0);
    EXPECT_EQ(doc.pdfa, PdfaLevel::A3b);
    ASSERT_EQ(doc.attachments.size(), 5u);
    // Index 3 is the attachment from the first invoice call; the second one sits at index 4 with
    // empty data.
    const pdf::Attachment& invoice = doc.attachments[3];
    EXPECT_EQ(invoice.name, "factur-x.xml");
    EXPECT_EQ(invoice.mime, "text/xml");
    EXPECT_EQ(fvtest::text(invoice.data), xml);
    EXPECT_EQ(invoice.description, "Factur-X invoice");
    EXPECT_EQ(invoice.relationship, pdf::AfRelationship::Alternative);
    EXPECT_TRUE(doc.attachments[4].data.empty());
    EXPECT_EQ(doc.zugferd->level, "BASIC WL");
    EXPECT_EQ(doc.zugferd->file_name, "factur-x.xml");
    EXPECT_EQ(doc.zugferd->doc_type, "INVOICE");
    EXPECT_EQ(doc.zugferd->version, "1.0");
    // Level code -1 falls back to "EN 16931", the same as code 7.
    EXPECT_EQ(pdf_document_facturx(h.get(), nullptr, 0, -1), 0);
    EXPECT_EQ(doc.zugferd->level, "EN 16931");
}

// Each form export appends one field, in call order, holding its own kind.
TEST(DocumentExports, FormFields) {
    Handle h = make();
    pdf::Document& doc = h->document;
    // Page 1 is stored as given. A null value becomes "", the four numbers become the rect, and
    // the last argument 0 leaves multiline off.
    ASSERT_EQ(pdf_document_text_field(h.get(), "person.name", 1, nullptr, 1, 2, 3, 4, 0), 0);
    // The checkbox comes out checked, and with no font size among its arguments the field's font
    // size stays 0.
    ASSERT_EQ(pdf_document_checkbox(h.get(), "agree", 0, 5, 10, 20, 30, 40), 0);
    // Options are split on '\n' alone: "a\r\nb\n" gives "a\r", "b" and a trailing "", because the
    // '\r' is kept and the final newline opens an empty option. Selection -1 leaves nothing
    // selected.
    ASSERT_EQ(pdf_document_dropdown(h.get(), "pick", 0, "a\r\nb\n", -1, 0, 0, 50, 20, 9), 0);
    // Null options give a single empty option, and selection 7 is stored even though only one
    // option exists.
    ASSERT_EQ(pdf_document_dropdown(h.get(), "none", 0, nullptr, 7, 0, 0, 50, 20, 0), 0);
    // Zero buttons with null arrays is accepted and makes a group with no buttons.
    ASSERT_EQ(pdf_document_radio_group(h.get(), "empty", 0, 0, nullptr, nullptr, 0), 0);
    // Four numbers per button, so button 1 takes 5, 6, 7, 8.
    const double rects[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const char* exports[] = {"Yes", "No"};
    ASSERT_EQ(pdf_document_radio_group(h.get(), "answer", 2, 2, rects, exports, 1), 0);
    ASSERT_EQ(doc.fields.size(), 6u);

    // std::get throws if the kind differs, so each line like this also confirms which kind the
    // export built.
    const auto& text = std::get<pdf::form::FieldKind::Text>(doc.fields[0].kind.value);
    EXPECT_EQ(doc.fields[0].name, "person.name");
    EXPECT_EQ(doc.fields[0].page, 1u);
    EXPECT_EQ(text.value, "");
    EXPECT_EQ(text.rect, (pdf::form::Rect{1, 2, 3, 4}));
    EXPECT_FALSE(text.multiline);

    const auto& box = std::get<pdf::form::FieldKind::Checkbox>(doc.fields[1].kind.value);
    EXPECT_TRUE(box.checked);
    EXPECT_EQ(doc.fields[1].font_size, 0);

    const auto& pick = std::get<pdf::form::FieldKind::Dropdown>(doc.fields[2].kind.value);
    EXPECT_EQ(pick.options, (std::vector<std::string>{"a\r", "b", ""}));
    EXPECT_FALSE(pick.selected);
    EXPECT_TRUE(pick.combo);
    EXPECT_EQ(doc.fields[2].font_size, 9);
    const auto& none = std::get<pdf::form::FieldKind::Dropdown>(doc.fields[3].kind.value);
    EXPECT_EQ(none.options, (std::vector<std::string>{""}));
    EXPECT_EQ(none.selected, 7u);  // not compared with the options

    EXPECT_TRUE(std::get<pdf::form::FieldKind::RadioGroup>(doc.fields[4].kind.value).buttons.empty());
    const auto& group = std::get<pdf::form::FieldKind::RadioGroup>(doc.fields[5].kind.value);
    ASSERT_EQ(group.buttons.size(), 2u);
    EXPECT_EQ(group.buttons[1].rect, (pdf::form::Rect{5, 6, 7, 8}));
    EXPECT_EQ(group.buttons[1].export_name, "No");
    EXPECT_EQ(group.selected, 1u);
}

// Each entry nests under the nearest earlier entry with a strictly smaller level, or becomes a
// root when there is none. Only the order of levels matters, not their size.
TEST(DocumentExports, BookmarksNestByRelativeLevel) {
    struct Case {
        std::vector<std::int32_t> levels;
        std::string outline;
    };
    // With {0, 4, 2, 1}, b2 at level 2 is not below b1 at 4, so it goes under b0, and so does b3.
    // With {0, 2, 1, 3}, b3 at 3 is below b2 at 1. An equal or lower level, even a negative one,
    // starts a new root.
    const std::vector<Case> cases = {
        {{0, 1, 1, 0, 2}, "b0(b1 b2) b3(b4)"},
        {{3, 3}, "b0 b1"},
        {{1, -5}, "b0 b1"},
        {{-5, 1}, "b0(b1)"},
        {{0, 4, 2, 1}, "b0(b1 b2 b3)"},
        {{0, 2, 1, 3}, "b0(b1 b2(b3))"},
    };
    for (const Case& c : cases) {
        Handle h = make();
        std::vector<std::string> names;
        std::vector<const char*> titles;
        std::vector<std::size_t> pages;
        // All names are built before any pointer is taken, because growing the vector can move
        // short strings and leave earlier c_str pointers dangling.
        for (std::size_t i = 0; i < c.levels.size(); ++i) names.push_back("b" + std::to_string(i));
        for (const auto& n : names) titles.push_back(n.c_str());
        pages.assign(c.levels.size(), 0);
        // Null ys and has_y arrays leave every bookmark without a target y.
        ASSERT_EQ(pdf_document_add_bookmarks(h.get(), c.levels.size(), c.levels.data(), titles.data(), pages.data(),
                                             nullptr, nullptr),
                  0);
        EXPECT_EQ(shape(h->document.bookmarks), c.outline);
    }
}

// Per-entry y targets, unchecked page numbers, and calls that append to the existing outline.
TEST(DocumentExports, BookmarkTargetsAndAppending) {
    Handle h = make();
    const std::int32_t levels[] = {0, 1};
    const char* titles[] = {"Intro", "Détail"};
    const std::size_t pages[] = {0, 9};
    const double ys[] = {700, 500};
    const std::int32_t has_y[] = {0, 1};
    // Intro has has_y 0, so its 700 is ignored, while Détail keeps 500. Page 9 is stored although
    // the document has no pages.
    ASSERT_EQ(pdf_document_add_bookmarks(h.get(), 2, levels, titles, pages, ys, has_y), 0);
    // A null has_y drops every y even though ys is given. This call appends a second pair, so
    // there are two roots.
    ASSERT_EQ(pdf_document_add_bookmarks(h.get(), 2, levels, titles, pages, ys, nullptr), 0);
    // A count of zero with all-null arrays succeeds and adds nothing.
    ASSERT_EQ(pdf_document_add_bookmarks(h.get(), 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    const auto& marks = h->document.bookmarks;
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_FALSE(marks[0].y);
    ASSERT_EQ(marks[0].children.size(), 1u);
    EXPECT_EQ(marks[0].children[0].title, "Détail");
    EXPECT_EQ(marks[0].children[0].page, 9u);
    EXPECT_EQ(marks[0].children[0].y, 500);
    EXPECT_FALSE(marks[1].children.at(0).y);  // has_y missing: no target y
}

// Levels 0, 1, 2 and so on make a single chain 200000 bookmarks deep; the call must complete and
// build every link of that chain.
TEST(DocumentExports, DeepBookmarkNestingNeedsNoDeepStack) {
    constexpr std::size_t depth = 200000;
    std::vector<std::int32_t> levels(depth);
    for (std::size_t i = 0; i < depth; ++i) levels[i] = static_cast<std::int32_t>(i);
    std::vector<const char*> titles(depth, "x");
    std::vector<std::size_t> pages(depth, 0);
    Handle h = make();
    ASSERT_EQ(pdf_document_add_bookmarks(h.get(), depth, levels.data(), titles.data(), pages.data(), nullptr,
                                         nullptr),
              0);
    std::size_t seen = 0;
    // Follows first children with a loop rather than recursion, stopping at the bookmark that has
    // none.
    for (const pdf::outline::Bookmark* b = &h->document.bookmarks.at(0); b != nullptr;
         b = b->children.empty() ? nullptr : &b->children[0]) {
        ++seen;
    }
    EXPECT_EQ(seen, depth);
}

// Drawing calls target the last page added, and consecutive graphics calls collect into one
// graphics item.
TEST(PageExports, DrawingGoesToTheLastPageAndSharesGraphicsItems) {
    Handle h = make();
    ASSERT_EQ(pdf_document_add_page(h.get()), 0);
    ASSERT_EQ(pdf_page_rect(h.get(), 10, 20, 30, 40), 0);
    ASSERT_EQ(pdf_page_fill(h.get()), 0);
    // Components are clamped into 0..1 and NaN becomes 0, so 2, -1, NaN is written as "1 0 0 rg".
    ASSERT_EQ(pdf_page_set_fill_rgb(h.get(), 2, -1, std::nan("")), 0);
    const pdf::Page& first = h->document.pages[0];
    ASSERT_EQ(first.items.size(), 1u);
    EXPECT_EQ(fvtest::text(graphics_at(first, 0).bytes()), "10 20 30 40 re\nf\n1 0 0 rg\n");

    ASSERT_EQ(pdf_document_add_page(h.get()), 0);
    // A new page redirects drawing; the graphics calls already made stay with page 0.
    ASSERT_EQ(pdf_page_set_stroke_rgb(h.get(), 0, 0.5, 1), 0);
    ASSERT_EQ(pdf_page_set_line_width(h.get(), 2.5), 0);
    // A text item ends the current graphics run, so the calls before it form item 0 and the calls
    // after it form a new item 2.
    ASSERT_EQ(pdf_page_show_text(h.get(), 0, "Hi", 0, 12, 72, 700), 0);
    ASSERT_EQ(pdf_page_rect(h.get(), 1, 2, 3, 4), 0);
    ASSERT_EQ(pdf_page_stroke(h.get()), 0);
    // Each image draw is wrapped in q/Q with a cm of width, 0, 0, height, x, y, so its scaling
    // does not carry into later drawing. Drawing id 2 twice records it once in images.
    ASSERT_EQ(pdf_page_draw_image(h.get(), 2, 5, 6, 7, 8), 0);
    ASSERT_EQ(pdf_page_draw_image(h.get(), 2, 0, 0, 1, 1), 0);

    EXPECT_EQ(h->document.pages[0].items.size(), 1u);  // nothing reached the first page
    const pdf::Page& second = h->document.pages[1];
    ASSERT_EQ(second.items.size(), 3u);
    EXPECT_EQ(fvtest::text(graphics_at(second, 0).bytes()), "0 0.5 1 RG\n2.5 w\n");
    EXPECT_TRUE(std::holds_alternative<pdf::PageItem::Text>(second.items[1].value));
    EXPECT_EQ(fvtest::text(graphics_at(second, 2).bytes()),
              "1 2 3 4 re\nS\nq\n7 0 0 8 5 6 cm\n/Im2 Do\nQ\nq\n1 0 0 1 0 0 cm\n/Im2 Do\nQ\n");
    EXPECT_EQ(second.images, (std::set<pdf::ImageId>{2}));
}

// Text, paragraphs, figures and links keep the arguments they were given; links are held apart
// from items.
TEST(PageExports, ItemsAndLinksCarryTheirArguments) {
    Handle h = make();
    ASSERT_EQ(pdf_document_add_page(h.get()), 0);
    // Tag code 3 gives H3. The text becomes an At move to 72, 750 followed by a Show with font 1
    // and size 18.
    ASSERT_EQ(pdf_page_show_text(h.get(), 1, "Title é", 3, 18, 72, 750), 0);
    // In this call tag code 7 gives P.
    ASSERT_EQ(pdf_page_show_text(h.get(), 0, "a", 7, 10, 0, 0), 0);
    // Align code 9 comes out as Left, and size 10 gives a leading of 14.
    ASSERT_EQ(pdf_page_paragraph(h.get(), 0, 9, "Some words", 10, 72, 700, 300), 0);
    // Align code 3 gives Justify.
    ASSERT_EQ(pdf_page_paragraph(h.get(), 0, 3, "More", 11, 72, 600, 300), 0);
    // Font -1 is stored as the largest size_t and align -1 as Left; the call still succeeds.
    ASSERT_EQ(pdf_page_paragraph(h.get(), -1, -1, "x", 5, 0, 0, 1), 0);
    // A figure also records its image id in the page's image set.
    ASSERT_EQ(pdf_page_figure(h.get(), 4, "A chart", 10, 20, 30, 40), 0);
    ASSERT_EQ(pdf_page_link_uri(h.get(), "https://example.org/ü", 1, 2, 3, 4), 0);
    // A zero after the page number leaves y absent despite the 99, while a one keeps 99. Page 5 is
    // not checked against the page count.
    ASSERT_EQ(pdf_page_link_to_page(h.get(), 5, 0, 1, 2, 3, 4, 99), 0);
    ASSERT_EQ(pdf_page_link_to_page(h.get(), 0, 1, 1, 2, 3, 4, 99), 0);

    const pdf::Page& page = h->document.pages[0];
    // The six items are two texts, three paragraphs and one figure, in call order.
    ASSERT_EQ(page.items.size(), 6u);
    const auto& title = std::get<pdf::PageItem::Text>(page.items[0].value);
    EXPECT_EQ(title.tag, pdf::tag::StructTag::H3);
    EXPECT_EQ(title.font, 1u);
    ASSERT_EQ(title.actions.size(), 2u);
    EXPECT_EQ(title.actions[0], pdf::text::Action(pdf::text::Action::At{72, 750}));
    EXPECT_EQ(title.actions[1],
              pdf::text::Action(pdf::text::Action::Show{std::nullopt, "Title é", 1, 18, false, std::nullopt}));
    EXPECT_EQ(std::get<pdf::PageItem::Text>(page.items[1].value).tag, pdf::tag::StructTag::P);

    const auto& para = std::get<pdf::PageItem::Paragraph>(page.items[2].value);
    EXPECT_EQ(para.align, TextAlign::Left);
    EXPECT_DOUBLE_EQ(para.leading, 14);
    EXPECT_EQ(para.width, 300);
    EXPECT_EQ(para.y, 700);
    ASSERT_EQ(para.runs.size(), 1u);
    EXPECT_EQ(para.runs[0].text, "Some words");
    EXPECT_EQ(para.runs[0].size, 10);
    EXPECT_FALSE(para.runs[0].colour || para.colour);
    EXPECT_EQ(para.tag, pdf::tag::StructTag::P);
    EXPECT_EQ(std::get<pdf::PageItem::Paragraph>(page.items[3].value).align, TextAlign::Justify);
    const auto& odd = std::get<pdf::PageItem::Paragraph>(page.items[4].value);
    EXPECT_EQ(odd.align, TextAlign::Left);
    EXPECT_EQ(odd.font, std::numeric_limits<std::size_t>::max());  // -1 names no font

    const auto& figure = std::get<pdf::PageItem::Figure>(page.items[5].value);
    EXPECT_EQ(figure.alt, "A chart");
    EXPECT_EQ(figure.image, 4u);
    EXPECT_EQ(figure.height, 40);
    EXPECT_EQ(page.images, (std::set<pdf::ImageId>{4}));

    ASSERT_EQ(page.links.size(), 3u);
    EXPECT_EQ(page.links[0], (pdf::LinkAnnot{pdf::LinkTarget::Uri{"https://example.org/ü"}, {1, 2, 3, 4}}));
    EXPECT_EQ(page.links[1], (pdf::LinkAnnot{pdf::LinkTarget::Page{5, std::nullopt}, {1, 2, 3, 4}}));
    EXPECT_EQ(page.links[2], (pdf::LinkAnnot{pdf::LinkTarget::Page{0, 99.0}, {1, 2, 3, 4}}));
}

// A failing export returns a nonzero status and leaves the model exactly as it was.
TEST(DocumentExports, FailedCallsChangeNothing) {
    Handle h = make();
    const pdf::Document& doc = h->document;
    const std::int32_t levels[] = {0, 1, 1};
    const char* titles[] = {"a", "b", nullptr};
    const std::size_t pages[] = {0, 0, 0};
    // The null third title fails the whole call, and the two valid entries before it are not kept
    // either.
    EXPECT_EQ(pdf_document_add_bookmarks(h.get(), 3, levels, titles, pages, nullptr, nullptr), 1);
    EXPECT_STREQ(pdf_last_error_message(), "add_bookmarks:title: null string");
    EXPECT_TRUE(doc.bookmarks.empty());

    const double rects[8] = {};
    const char* exports[] = {"on", "\xFF"};
    // The valid first export does not rescue the group; the malformed second one fails the call
    // and no field is added.
    EXPECT_EQ(pdf_document_radio_group(h.get(), "r", 0, 2, rects, exports, 0), 2);
    // A null mime fails, although null data with length 0 is accepted in other calls.
    EXPECT_EQ(pdf_document_attach_file(h.get(), "a", nullptr, nullptr, 0, 0, nullptr), 1);
    EXPECT_EQ(pdf_document_add_image_png(h.get(), nullptr, 0, nullptr), 8);
    EXPECT_TRUE(doc.fields.empty() && doc.attachments.empty() && doc.images.empty());

    // With no page yet there is nothing for drawing to target, so showing text fails.
    EXPECT_EQ(pdf_page_show_text(h.get(), 0, "x", 0, 1, 0, 0), 1);
    ASSERT_EQ(pdf_document_add_page(h.get()), 0);
    // A malformed URI fails, and the page gets neither a link nor an item.
    EXPECT_EQ(pdf_page_link_uri(h.get(), "\xC0\xAF", 0, 0, 1, 1), 2);
    EXPECT_TRUE(doc.pages[0].items.empty() && doc.pages[0].links.empty());
}
