// The lines a field's value draws stay within the room the caller gives
// them, however often a list box's items repeat one long display text.

#include <gtest/gtest.h>

#include <string>

#include "parser/reader/reader.hpp"
#include "pdf/fields/value_appearance.hpp"
#include "support/raw_pdf.hpp"

using namespace folivant;

TEST(ValueAppearance, ListBoxLinesStopPastTheirRoom) {
    // 1,000 selected items that each show a 1,000-byte display text.
    std::string selected;
    for (int i = 0; i < 1000; ++i) selected += "(e)";
    fvtest::RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.obj(3, "<< /Subtype /Widget /FT /Ch /Rect [0 0 100 400] /V [" + selected + "] /Opt [[(e) (" +
                   std::string(1000, 'x') + ")]] >>");
    pdf.table("<< /Size 4 /Root 1 0 R >>");
    auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(pdf.bytes), {});
    ASSERT_TRUE(reader);
    const auto* widget = reader->resolve_dict(cos::object::Object(cos::object::Reference{3, 0}));
    ASSERT_NE(widget, nullptr);
    const pdf::Resolve resolve = pdf::resolver(*reader);
    const pdf::fields::FieldEntries field(resolve, *widget);

    EXPECT_EQ(pdf::fields::value_lines(field, SIZE_MAX).size(), 1000u);
    EXPECT_EQ(pdf::fields::value_lines(field, 10'000).size(), 11u);
    pdf::fields::ValueLines lines;
    const auto within = pdf::fields::value_appearance(field, 2'000'000, lines);
    ASSERT_TRUE(within);
    EXPECT_FALSE(within->past_room);
    const auto past = pdf::fields::value_appearance(field, 10'000, lines);
    ASSERT_TRUE(past);
    EXPECT_TRUE(past->past_room);
    EXPECT_TRUE(past->content.empty());
    // Lines that stopped in a narrow room go on in a wider one.
    pdf::fields::ValueLines narrow_first;
    EXPECT_TRUE(pdf::fields::value_appearance(field, 10'000, narrow_first)->past_room);
    const auto wider = pdf::fields::value_appearance(field, 2'000'000, narrow_first);
    ASSERT_TRUE(wider);
    EXPECT_FALSE(wider->past_room);
    EXPECT_GT(wider->content.size(), 1'000'000u);  // all 1,000 lines
}
