// Real files read against pdftotext -raw, which also follows content
// order: the texts must agree, white space aside, on most of the corpus.
// The known causes of the differences: fonts without a ToUnicode map
// (symbol fonts such as ZapfDingbats, codes remapped by /Differences),
// whose bytes come out as Windows-1252 here; annotation appearances, which
// are read here for every annotation; text clipped away or outside the
// page, which pdftotext drops; names a form XObject lacks in its own
// resources, which pdftotext looks up in the caller's; and damaged files
// that the two readers repair differently.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/reader/reader.hpp"
#include "pdf/extract/page_text.hpp"
#include "support/corpus_manifest.hpp"
#include "support/squeeze.hpp"
#include "support/tools.hpp"

using namespace folivant;

namespace {

// Files that qpdf opens cleanly and that are not encrypted.
std::vector<std::string> clean_files(const std::filesystem::path& dir) {
    std::vector<std::string> files;
    for (const auto& row : fvtest::read_manifest(dir)) {
        if (row.pages != "-1" && row.pages != "0" && row.encrypted == "plain") files.push_back(row.file);
    }
    return files;
}

}  // namespace

TEST(CorpusText, AgreesWithPdftotext) {
    FV_REQUIRE_TOOL("pdftotext");
    const auto corpus = fvtest::corpus_dir();
    if (!corpus || !std::filesystem::exists(*corpus / "qpdf" / "manifest.tsv")) GTEST_SKIP() << "no corpus";
    const auto dir = *corpus / "qpdf";
    std::size_t same = 0, compared = 0;
    std::string differing;
    for (const auto& file : clean_files(dir)) {
        if (fvtest::poppler_never_finishes(file)) continue;
        const auto path = dir / file;
        const auto reference = fvtest::run(
            fvtest::with_timeout("pdftotext -q -raw " + fvtest::quote(path.string()) + " - 2>/dev/null"));
        if (reference.exit_code != 0) continue;
        const cos::Bytes data = fvtest::read_file(path);
        auto reader = parser::reader::PdfReader::parse_with_password(data, {});
        ASSERT_TRUE(reader.has_value()) << file;
        pdf::extract::TextExtractor extractor(*reader);
        std::string text;
        for (const auto& page : reader->pages()) text += extractor.page_text(page) + "\n";
        ++compared;
        if (fvtest::squeezed(text) == fvtest::squeezed(reference.out)) ++same;
        else differing += " " + file;
    }
    ASSERT_GT(compared, 100u);
    std::cout << "agreement with pdftotext -raw: " << same << " of " << compared << " files\n"
              << "differing:" << differing << "\n";
    RecordProperty("agreement", std::to_string(same) + "/" + std::to_string(compared));
    EXPECT_GE(same * 100, compared * 80);
}
