// Real files read against pdftotext -raw, which also follows content
// order: the texts must agree, white space aside, on most of the corpus,
// and word for word (F1 of the two words lists) on nearly all of it. The
// known causes of the differences: annotation appearances, which are read
// here for every annotation; text clipped away or outside the page, which
// pdftotext drops; names a form XObject lacks in its own resources, which
// pdftotext looks up in the caller's; codes of fonts that name no base
// encoding, read here as Windows-1252 rather than through the font's own;
// and damaged files that the two readers repair differently.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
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

// F1 of two texts' words (runs without white space) counted as multisets.
double word_f1(const std::string& ours, const std::string& reference) {
    std::map<std::string, long> counts;
    long ours_total = 0, reference_total = 0, common = 0;
    std::istringstream a(ours), b(reference);
    for (std::string word; a >> word; ++ours_total) ++counts[word];
    for (std::string word; b >> word; ++reference_total) {
        if (auto it = counts.find(word); it != counts.end() && it->second > 0) {
            --it->second;
            ++common;
        }
    }
    if (ours_total == 0 && reference_total == 0) return 1.0;
    return 2.0 * static_cast<double>(common) / static_cast<double>(ours_total + reference_total);
}

}  // namespace

TEST(CorpusText, AgreesWithPdftotext) {
    FV_REQUIRE_TOOL("pdftotext");
    const auto corpus = fvtest::corpus_dir();
    if (!corpus || !std::filesystem::exists(*corpus / "qpdf" / "manifest.tsv")) GTEST_SKIP() << "no corpus";
    const auto dir = *corpus / "qpdf";
    std::size_t same = 0, compared = 0;
    std::string differing;
    std::vector<double> f1s;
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
        for (const auto& page : reader->pages()) text += extractor.page_text(page).value_or("") + "\n";
        ++compared;
        f1s.push_back(word_f1(text, reference.out));
        if (fvtest::squeezed(text) == fvtest::squeezed(reference.out)) ++same;
        else differing += " " + file;
    }
    ASSERT_GT(compared, 100u);
    std::sort(f1s.begin(), f1s.end());
    const double median = f1s[f1s.size() / 2];
    const auto below = static_cast<std::size_t>(std::count_if(f1s.begin(), f1s.end(), [](double f) { return f < 0.9; }));
    std::cout << "agreement with pdftotext -raw: " << same << " of " << compared << " files\n"
              << "word F1: median " << median << ", below 0.9 in " << below << " files\n"
              << "differing:" << differing << "\n";
    RecordProperty("agreement", std::to_string(same) + "/" + std::to_string(compared));
    EXPECT_GE(same * 100, compared * 80);
    EXPECT_EQ(median, 1.0);
    EXPECT_LE(below * 10, compared);
}
