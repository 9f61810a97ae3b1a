// Every file of the qpdf corpus that opens is saved again (classic and
// object-stream files in turn) and checked by qpdf and poppler against the
// original: qpdf's check passes where the original's passed, and where
// poppler reads the original without complaint it reads the saved file the
// same way: the same pages with the same text.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "loaded.hpp"
#include "support/corpus_manifest.hpp"
#include "support/tools.hpp"

using namespace folivant;

namespace {

// Runs the checkers four at a time; prints one line per problem, then how
// many files had their text compared. Arguments: the original folder, the
// saved folder, then the files poppler is not asked about.
constexpr const char* kCompare = R"(
import os, subprocess, sys
from concurrent.futures import ThreadPoolExecutor
orig_dir, saved_dir = sys.argv[1], sys.argv[2]
no_poppler = set(sys.argv[3:])
def run(args):
    try:
        p = subprocess.run(args, capture_output=True, timeout=CHECKER_TIMEOUT)
        return p.returncode, p.stdout, p.stderr
    except subprocess.TimeoutExpired:
        return None, b'', b''
def compare(name):
    orig, saved = os.path.join(orig_dir, name), os.path.join(saved_dir, name)
    after = run(['qpdf', '--check', saved])[0]
    if after != 0:
        before = run(['qpdf', '--check', orig])[0]
        if before in (0, 3) and after != before:
            return ['qpdf --check gives %s, %s for the original' % (after, before)]
        return []
    if name in no_poppler:
        return []
    # Damaged originals, on which poppler reports errors, are read
    # differently by every reader.
    code, text, errors = run(['pdftotext', orig, '-'])
    if code != 0 or errors:
        return []
    compared.append(name)
    code, saved_text, errors = run(['pdftotext', saved, '-'])
    if code != 0 or errors:
        return ['pdftotext fails or complains: %r' % errors[:200]]
    pages = (text.count(b'\f'), saved_text.count(b'\f'))
    if pages[0] != pages[1]:
        return ['%d pages, %d in the original' % (pages[1], pages[0])]
    return [] if text == saved_text else ['page text differs']
compared = []
names = sorted(os.listdir(saved_dir))
with ThreadPoolExecutor(4) as pool:
    for name, problems in zip(names, pool.map(compare, names)):
        for problem in problems:
            print(name + ': ' + problem)
print('texts compared: %d' % len(compared))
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

    std::vector<std::string> args{dir.string(), out.path().string()};
    for (const auto& file : files) {
        if (fvtest::poppler_never_finishes(file.filename().string())) args.push_back(file.filename().string());
    }
    const auto report = fvtest::run_python(kCompare, args);
    EXPECT_EQ(report.exit_code, 0) << report.out;
    const std::string last_line = "texts compared: ";
    const auto at = report.out.rfind(last_line);
    ASSERT_NE(at, std::string::npos) << report.out;
    EXPECT_EQ(at, 0u) << report.out;  // no problem lines before it
    EXPECT_GT(std::stoul(report.out.substr(at + last_line.size())), saved / 2) << report.out;
}
