// Writing a file to a sink piece by piece, letting go of each object: the
// same bytes as the whole-file write, in both layouts.

#include <gtest/gtest.h>

#include <string_view>

#include "writer/document.hpp"

using namespace folivant;
using namespace folivant::cos::object;
using folivant::writer::WriteError;

namespace {

// A catalog filled last, as the builder does, and a content stream large
// enough to take several pieces.
writer::Document large(bool object_streams) {
    writer::Document doc(HeaderVersion::V1_7);
    const Reference catalog = doc.reserve();
    const Reference pages = doc.reserve();
    cos::Bytes data(std::size_t{3} << 20);
    const std::string_view line = "0 0 m 1 1 l S\n";
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(line[i % line.size()]);
    }
    const Reference content = doc.add(Stream{Dict(), std::move(data)});
    const Reference page = doc.add(
        Dict().with("Type", Name("Page")).with("Parent", pages).with("Contents", content));
    doc.assign(pages,
               Dict().with("Type", Name("Pages")).with("Kids", Array{page}).with("Count", 1));
    doc.assign(catalog, Dict().with("Type", Name("Catalog")).with("Pages", pages));
    doc.root = catalog;
    doc.set_id("0123456789abcdef", "fedcba9876543210");
    doc.object_streams = object_streams;
    return doc;
}

TEST(WriterSink, PiecesMakeTheWholeFileAndTheObjectsAreLetGo) {
    for (const bool streams : {false, true}) {
        writer::Document doc = large(streams);
        const cos::Bytes whole = *doc.write();
        EXPECT_GE(doc.size_hint(), whole.size());  // sized once

        cos::Bytes joined;
        std::size_t pieces = 0;
        auto done = std::move(doc).write([&](cos::ByteView piece) {
            cos::append(joined, piece);
            ++pieces;
            return true;
        });
        ASSERT_TRUE(done);
        EXPECT_EQ(joined, whole) << "object streams: " << streams;
        EXPECT_GT(pieces, 1u);
        EXPECT_EQ(doc.objects.size(), 1u);
    }
}

TEST(WriterSink, RefusedPiecesAndCheckedErrors) {
    writer::Document doc = large(false);
    std::size_t offered = 0;
    auto done = std::move(doc).write([&](cos::ByteView) { return ++offered < 2; });
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().kind, WriteError::Kind::Refused);
    EXPECT_EQ(offered, 2u);  // nothing more after the refusal

    // A document that cannot be written hands out nothing.
    writer::Document unfinished(HeaderVersion::V1_7);
    unfinished.root = unfinished.reserve();
    std::size_t handed = 0;
    auto failed = std::move(unfinished).write([&](cos::ByteView) { return ++handed > 0; });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, WriteError::Kind::Unassigned);
    EXPECT_EQ(handed, 0u);
}

}  // namespace
