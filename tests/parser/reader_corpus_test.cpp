// The real-world corpus: every file is opened or refused cleanly, what
// opening keeps stays bounded by the input, and page counts agree with
// qpdf's on the files qpdf opens.

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "parser/reader/reader.hpp"
#include "pdf/geometry/measure.hpp"
#include "pdf/inspect/overview.hpp"
#include "support/corpus_manifest.hpp"
#include "support/tools.hpp"

using namespace folivant;
using folivant::parser::reader::PdfReader;

namespace {

struct Entry {
    std::string file;
    long qpdf_pages = -1;
};

// Each manifest row becomes one Entry, and std::stol throws on a page field that is not a number,
// which fails the test before any file is read.
std::vector<Entry> manifest(const std::filesystem::path& dir) {
    std::vector<Entry> out;
    for (const auto& row : fvtest::read_manifest(dir)) out.push_back({row.file, std::stol(row.pages)});
    return out;
}

// String and stream bytes that the reader keeps.
std::size_t footprint(const PdfReader& reader) {
    // The walk uses an explicit stack of pointers instead of recursion, so deeply nested arrays
    // and dictionaries do not deepen the call stack; each object reached is counted once for its
    // string or stream bytes.
    std::size_t total = 0;
    std::vector<const cos::object::Object*> pending;
    for (const auto& [num, object] : reader.objects) pending.push_back(&object);
    while (!pending.empty()) {
        const auto* o = pending.back();
        pending.pop_back();
        if (const auto* s = o->as_string()) total += s->bytes.size();
        if (const auto* s = o->as_stream()) total += s->data.size();
        if (const auto* a = o->as_array()) {
            for (const auto& e : *a) pending.push_back(&e);
        }
        if (const auto* d = o->dict_like()) {
            for (const auto& e : *d) pending.push_back(&e.value);
        }
    }
    return total;
}

}  // namespace

TEST(ReaderCorpus, OpensCleanlyAndCountsPagesLikeQpdf) {
    const auto corpus = fvtest::corpus_dir();
    // Without a corpus directory holding qpdf/manifest.tsv the test is skipped rather than failed.
    if (!corpus || !std::filesystem::exists(*corpus / "qpdf" / "manifest.tsv")) GTEST_SKIP() << "no corpus";
    const auto dir = *corpus / "qpdf";
    std::size_t compared = 0, agreed = 0, opened = 0;
    std::ostringstream mismatches;
    const auto entries = manifest(dir);
    // A short manifest would make the 95 per cent agreement below meaningless, so more than 100
    // entries are required.
    ASSERT_GT(entries.size(), 100u);
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.file);
        const cos::Bytes data = fvtest::read_file(dir / e.file);
        // An empty password opens unencrypted files and files whose user password is empty; others
        // are refused.
        const auto reader = PdfReader::parse_with_password(data, {});
        std::size_t pages = 0;
        if (reader) {
            ++opened;
            const auto list = reader->pages();
            pages = list.size();
            // Decoded stream data are bounded by the filters; the objects
            // themselves by a small multiple of the file (object streams
            // decoded included).
            EXPECT_LT(footprint(*reader), 16 * data.size() + (std::size_t{4} << 20));
            // Measuring every page and decoding every stream discards the results; on damaged
            // files these calls only have to return.
            for (std::size_t i = 0; i < list.size(); ++i) (void)pdf::geometry::measure(*reader, list[i], i);
            for (const auto& [num, object] : reader->objects) {
                if (const auto* s = object.as_stream()) (void)reader->stream_data(*s);
            }
        } else {
            // A refusal must carry a message, since the mismatch report below prints it in place
            // of a page count.
            EXPECT_FALSE(reader.error().message().empty());
        }
        // The inspection opens the bytes on its own and must count the same pages, zero when the
        // reader refused the file.
        const auto overview = pdf::inspect::inspect_file(data);
        EXPECT_EQ(overview.page_count, pages);
        // A negative qpdf count leaves the file out of the comparison, so compared counts only
        // files with a real qpdf count.
        if (e.qpdf_pages < 0) continue;
        ++compared;
        // A file the reader refuses counts as a disagreement, with its error message listed.
        if (reader && pages == static_cast<std::size_t>(e.qpdf_pages)) {
            ++agreed;
        } else {
            mismatches << "  " << e.file << ": qpdf " << e.qpdf_pages << ", we "
                       << (reader ? std::to_string(pages) : reader.error().message()) << "\n";
        }
    }
    std::cout << "corpus: " << opened << " of " << entries.size() << " opened; page counts agree on " << agreed
              << " of " << compared << " files qpdf opens\n"
              << mismatches.str();
    // Multiplying instead of dividing keeps the check in integers: with 200 files compared, at
    // least 190 must agree.
    EXPECT_GE(agreed * 100, compared * 95);
}

TEST(ReaderCorpus, DamagedFilesOtherReadersAgreeOn) {
    const auto corpus = fvtest::corpus_dir();
    if (!corpus) GTEST_SKIP() << "no corpus";
    FV_REQUIRE_TOOL("pdfinfo");
    const auto dir = *corpus / "qpdf";
    // qpdf gives up on these; pdfinfo and MuPDF find one page.
    for (const char* name : {"bad11.pdf", "obj0.pdf"}) {
        SCOPED_TRACE(name);
        const auto reader = PdfReader::parse_with_password(fvtest::read_file(dir / name), {});
        ASSERT_TRUE(reader.has_value());
        const auto info = fvtest::run("pdfinfo " + fvtest::quote((dir / name).string()) + " 2>/dev/null").out;
        // Six is the length of "Pages:", and std::stoul skips the blanks before the number.
        const std::size_t at = info.find("Pages:");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(reader->page_dicts().size(), std::stoul(info.substr(at + 6)));
    }
    // Their catalogs cannot be had: an error, not an empty document.
    for (const char* name : {"issue-99.pdf", "issue-100.pdf", "issue-101.pdf"}) {
        SCOPED_TRACE(name);
        const auto reader = PdfReader::parse_with_password(fvtest::read_file(dir / name), {});
        // Either a refusal or an opened reader with no root passes; an opened reader with a
        // catalog fails.
        EXPECT_TRUE(!reader || !reader->root().has_value());
    }
}
