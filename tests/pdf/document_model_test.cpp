/*
 * Tests the in-memory document model: its defaults, how pages get their size, how a page groups
 * drawing calls into items, and which information entries the document reports. Each test builds a
 * Document, adds pages, images, text or bookmarks through its chaining builder methods, and then
 * inspects the resulting vectors, sets and content bytes.
 */
#include <gtest/gtest.h>

#include "pdf/document.hpp"
#include "support/tools.hpp"

using namespace folivant;
using folivant::pdf::Document;
using folivant::pdf::PageItem;

TEST(DocumentModel, DefaultsAndPageSizes) {
    Document doc;
    EXPECT_TRUE(doc.pages.empty());
    // The default page size is A4 in points.
    EXPECT_EQ(doc.default_size, (pdf::Size{595.276, 841.89}));
    EXPECT_EQ(doc.version, HeaderVersion::V1_7);
    // The numeric values of the version and PDF/A enums are pinned here as well as their names.
    EXPECT_EQ(static_cast<int>(doc.version), 2);
    EXPECT_EQ(doc.pdfa, PdfaLevel::None);
    EXPECT_EQ(static_cast<int>(doc.pdfa), 8);
    EXPECT_FALSE(doc.tagged);
    EXPECT_FALSE(doc.zugferd.has_value());
    EXPECT_TRUE(doc.fonts.empty() && doc.images.empty() && doc.fields.empty() &&
                doc.attachments.empty() && doc.bookmarks.empty());

    EXPECT_EQ(doc.add_page().size, (pdf::Size{595.276, 841.89}));
    // Changing default_size affects only pages added afterwards; the first page keeps the size it
    // was created with.
    doc.default_size = {300, 400};
    EXPECT_EQ(doc.pages[0].size, (pdf::Size{595.276, 841.89}));
    EXPECT_EQ(doc.add_page().size, (pdf::Size{300, 400}));
    EXPECT_EQ(doc.add_page_sized(10, 20).size, (pdf::Size{10, 20}));
    EXPECT_EQ(doc.pages.size(), 3u);

    // add_image hands out ids in order, starting at 0.
    EXPECT_EQ(doc.add_image(images::Image{}), 0u);
    EXPECT_EQ(doc.add_image(images::Image{}), 1u);
    doc.add_bookmark(pdf::outline::Bookmark("One", 0)).add_bookmark(pdf::outline::Bookmark("Two", 2));
    ASSERT_EQ(doc.bookmarks.size(), 2u);
    EXPECT_EQ(doc.bookmarks[1].title, "Two");
}

TEST(DocumentModel, PageItemsShareGraphicsUntilSomethingElseComesBetween) {
    Document doc;
    pdf::Page& page = doc.add_page();
    graphics::Content& first = page.content();
    first.rect(0, 0, 10, 10);
    // While nothing else has been added, content() returns the same graphics item. The images
    // drawn next therefore go into it, leaving one item.
    EXPECT_EQ(&page.content(), &first);
    page.draw_image(3, 1, 2, 30, 40).draw_image(3, 5, 6, 7, 8);
    EXPECT_EQ(page.items.size(), 1u);
    EXPECT_EQ(page.images, (std::set<pdf::ImageId>{3}));
    // Each image is drawn inside q/Q with a cm matrix of width 0 0 height x y, then /Im<id> Do;
    // the set records id 3 once although it is drawn twice.
    EXPECT_EQ(fvtest::text(first.bytes()),
              "0 0 10 10 re\nq\n30 0 0 40 1 2 cm\n/Im3 Do\nQ\nq\n7 0 0 8 5 6 cm\n/Im3 Do\nQ\n");

    // A text object starts a new item; it takes the given font and size and defaults to the P tag.
    pdf::text::TextObject& text = page.text(2, 12.5);
    EXPECT_EQ(text.font, 2u);
    EXPECT_EQ(text.size, 12.5);
    EXPECT_EQ(text.tag, pdf::tag::StructTag::P);
    EXPECT_TRUE(text.actions.empty() && text.group_path.empty() && !text.column && !text.colour);
    text.at(10, 20).show("Hi");
    ASSERT_EQ(text.actions.size(), 2u);
    // The Show action carries the font 2 and size 12.5 of its text object.
    EXPECT_EQ(text.actions[1], pdf::text::Action(pdf::text::Action::Show{
                                   std::nullopt, "Hi", 2, 12.5, false, std::nullopt}));

    // After the text item, content() cannot reuse the first graphics item, so it appends a third
    // item.
    page.content().fill();
    ASSERT_EQ(page.items.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<PageItem::Graphics>(page.items[2].value));
    EXPECT_EQ(fvtest::text(std::get<PageItem::Graphics>(page.items[2].value).bytes()), "f\n");

    // After a paragraph item, draw_image opens a fresh graphics item (five items in all), and
    // image 1 joins the set.
    page.paragraph(pdf::paragraph::Paragraph{}).draw_image(1, 0, 0, 1, 1);
    ASSERT_EQ(page.items.size(), 5u);
    EXPECT_TRUE(std::holds_alternative<PageItem::Paragraph>(page.items[3].value));
    EXPECT_EQ(page.images, (std::set<pdf::ImageId>{1, 3}));

    page.link_to_page({1, 2, 3, 4}, 7, std::nullopt).link_to_page({5, 6, 7, 8}, 0, 9.5);
    EXPECT_EQ(page.links, (std::vector<pdf::LinkAnnot>{
                              {pdf::LinkTarget::Page{7, std::nullopt}, {1, 2, 3, 4}},
                              {pdf::LinkTarget::Page{0, 9.5}, {5, 6, 7, 8}}}));
}

TEST(DocumentModel, InformationEntries) {
    Document doc;
    // With no information set, only Creator and Producer appear, both with the library's own name.
    EXPECT_EQ(doc.info_entries(), (pdf::InfoEntries{{"Creator", "folivant 0.4.8"},
                                                    {"Producer", "folivant 0.4.8"}}));
    // An empty title is kept because it was given; fields left unset are omitted, and a given
    // creator replaces the default while Producer stays.
    doc.set_info({"", "Ann", {}, {}, "host"});
    EXPECT_EQ(doc.info_entries(), (pdf::InfoEntries{{"Title", ""}, {"Author", "Ann"},
                                                    {"Creator", "host"},
                                                    {"Producer", "folivant 0.4.8"}}));
    // A second set_info replaces the first entirely: Author disappears and Creator returns to its
    // default.
    doc.set_info({"Only a title", {}, {}, {}, {}});
    EXPECT_EQ(doc.info_entries(), (pdf::InfoEntries{{"Title", "Only a title"},
                                                    {"Creator", "folivant 0.4.8"},
                                                    {"Producer", "folivant 0.4.8"}}));
    // build_info writes only the keys that info_entries reports.
    const cos::object::Dict info = doc.build_info();
    EXPECT_TRUE(info.contains_key("Title"));
    EXPECT_FALSE(info.contains_key("Author"));
}
