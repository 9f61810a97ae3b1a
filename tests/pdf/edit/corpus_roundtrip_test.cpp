// Every file of the qpdf corpus that opens is saved again (classic and
// object-stream files in turn) and checked by qpdf and poppler against the
// original: qpdf's check passes where the original's passed, and where it
// finds nothing wrong poppler sees the same pages with the same text.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "loaded.hpp"
#include "support/tools.hpp"

using namespace folivant;

namespace {

// Runs the checkers four at a time; prints one line per problem.
constexpr const char* kCompare = R"(
import os, subprocess, sys
from concurrent.futures import ThreadPoolExecutor
orig_dir, saved_dir = sys.argv[1], sys.argv[2]
def run(args):
    try:
        p = subprocess.run(args, capture_output=True, timeout=5)
        return p.returncode, p.stdout
    except subprocess.TimeoutExpired:
        return None, b''
def compare(name):
    orig, saved = os.path.join(orig_dir, name), os.path.join(saved_dir, name)
    before = run(['qpdf', '--check', orig])[0]
    after = run(['qpdf', '--check', saved])[0]
    if before in (0, 3) and after not in (0, before):
        return ['qpdf --check gives %s, %s for the original' % (after, before)]
    # Damaged originals are read differently by every reader.
    text_before = run(['pdftotext', '-q', orig, '-'])
    if before != 0 or text_before[0] != 0:
        return []
    text_after = run(['pdftotext', '-q', saved, '-'])
    if text_after[0] != 0:
        return ['pdftotext fails']
    pages = (text_before[1].count(b'\f'), text_after[1].count(b'\f'))
    if pages[0] != pages[1]:
        return ['%d pages, %d in the original' % (pages[1], pages[0])]
    return [] if text_before == text_after else ['page text differs']
names = sorted(os.listdir(saved_dir))
with ThreadPoolExecutor(4) as pool:
    for name, problems in zip(names, pool.map(compare, names)):
        for problem in problems:
            print(name + ': ' + problem)
)";

}  // namespace

TEST(EditCorpus, SavedFilesMatchTheirOriginals) {
    const auto corpus = fvtest::corpus_dir();
    if (!corpus || !std::filesystem::is_directory(*corpus / "qpdf")) GTEST_SKIP() << "no corpus";
    FV_REQUIRE_TOOL("qpdf");
    FV_REQUIRE_TOOL("pdftotext");
    const auto dir = *corpus / "qpdf";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() == ".pdf") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());

    fvtest::TempDir out;
    std::size_t saved = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const cos::Bytes data = fvtest::read_file(files[i]);
        auto doc = fvtest::edit::try_load(fvtest::text(data));
        if (!doc) continue;
        doc->compact = i % 2 == 1;
        const auto bytes = doc->to_bytes();
        if (!bytes) {
            // Only an empty page list or a file whose permissions refuse
            // changes may stop a save.
            EXPECT_TRUE(doc->pages.empty() || doc->save_refused) << files[i] << ": " << bytes.error().message();
            continue;
        }
        fvtest::write_file(out.file(files[i].filename().string()), *bytes);
        ++saved;
    }
    EXPECT_GT(saved, files.size() * 4 / 5);

    const auto report = fvtest::run_python(kCompare, {dir.string(), out.path().string()});
    EXPECT_EQ(report.exit_code, 0) << report.out;
    EXPECT_EQ(report.out, "");
}
