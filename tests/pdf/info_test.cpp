/*
 * Checks that document-info entries come out in a fixed order with a constant Producer, that
 * `build_info` turns them into a dictionary pikepdf reads back intact, and that
 * `BuildError::message` shows only the error's own text.
 */
#include <gtest/gtest.h>

#include "mini_pdf.hpp"
#include "pdf/build_error.hpp"
#include "pdf/info.hpp"

using namespace folivant;
using namespace folivant::cos::object;
using folivant::pdf::Info;
using folivant::pdf::InfoEntries;

TEST(DocumentInfo, EntriesInOrderWithFixedProducer) {
    // An empty Info still yields Creator and Producer, both set to the product string.
    EXPECT_EQ(pdf::info_entries(Info{}),
              (InfoEntries{{"Creator", "folivant 0.4.8"}, {"Producer", "folivant 0.4.8"}}));
    // An empty title is kept while nullopt is dropped, and a given Creator replaces the default.
    EXPECT_EQ(pdf::info_entries(Info{"", std::nullopt, "s", "k", "me"}),
              (InfoEntries{{"Title", ""}, {"Subject", "s"}, {"Keywords", "k"}, {"Creator", "me"},
                           {"Producer", "folivant 0.4.8"}}));
}

TEST(DocumentInfo, ValuesAreTextStringsEveryReaderShows) {
    fvtest::TempDir dir;
    fvtest::MiniPdf mini({""});
    // A title outside ASCII is written as a hex string; the ASCII Author stays literal.
    const InfoEntries entries = pdf::info_entries(Info{"Caf\xC3\xA9 \xF0\x9F\x93\x84", "Ann", {}, {}, {}});
    const Dict info = pdf::build_info(entries);
    EXPECT_EQ(*info.get("Author"), Object(PdfString("Ann")));
    EXPECT_TRUE(info.get("Title")->as_string()->hex);
    std::vector<std::string> keys;
    // Dictionary iteration keeps insertion order, the same as `info_entries`.
    for (const auto& e : info) keys.push_back(e.key.text);
    EXPECT_EQ(keys, (std::vector<std::string>{"Title", "Author", "Creator", "Producer"}));
    mini.doc.info = mini.doc.add(info);
    const auto path = mini.write(dir, "info.pdf");
    // pikepdf must decode the hex title back to the original UTF-8 text.
    EXPECT_EQ(fvtest::python_out(R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
print(sorted(pdf.docinfo.keys()))
print(str(pdf.docinfo.Title), str(pdf.docinfo.Author), str(pdf.docinfo.Producer))
)", {path.string()}),
              "['/Author', '/Creator', '/Producer', '/Title']\nCaf\xC3\xA9 \xF0\x9F\x93\x84 Ann folivant 0.4.8\n");
}

TEST(BuildErrors, DisplayTheTextAlone) {
    using pdf::BuildError;
    // Variants wrapping other errors show the wrapped error's message, with a prefix only where
    // that error adds one.
    EXPECT_EQ((BuildError{BuildError::Font{fonts::font::FontError::parse("bad cmap")}}).message(), "font parse error: bad cmap");
    EXPECT_EQ((BuildError{BuildError::Write{writer::WriteError::unassigned(4)}}).message(),
              "object 4 was reserved but never assigned");
    EXPECT_EQ((BuildError{BuildError::Parse{"no /Root"}}).message(), "no /Root");
    EXPECT_EQ(BuildError::unknown_image(4, 2).message(),
              "image id 4 names no registered image (the document has 2 image(s))");
    EXPECT_EQ((BuildError{BuildError::Invalid{"document has no pages; add at least one page before serializing"}}).message(),
              "document has no pages; add at least one page before serializing");
}
