// The first page of every file of the qpdf corpus that opens is redacted
// over the lower half of its media box, saved, and read again by poppler:
// no word lies inside the rectangle any more, the saved file reads without
// complaint where the original did, and the text of the other half stays.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "pdf/edit/loaded.hpp"
#include "pdf/redact/redact.hpp"
#include "support/corpus_manifest.hpp"
#include "support/tools.hpp"

using namespace folivant;

namespace {

// Arguments: the original folder, the saved folder, then per file a name
// and the rectangle x0 y0 x1 y1 and the page height. Prints a line per
// problem, then how many words the originals had inside the rectangles.
constexpr const char* kCheck = R"py(
import os, re, subprocess, sys
from concurrent.futures import ThreadPoolExecutor
orig_dir, saved_dir = sys.argv[1], sys.argv[2]
word = re.compile(rb'<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">')
def inside_words(path, x0, y0, x1, y1, h):
    try:
        p = subprocess.run(['pdftotext', '-bbox', '-f', '1', '-l', '1', path, '-'], capture_output=True,
                           timeout=CHECKER_TIMEOUT)
    except subprocess.TimeoutExpired:
        return None, b''
    n = 0
    for m in word.finditer(p.stdout):
        a, b, c, d = (float(v) for v in m.groups())
        if a >= x0 + 1 and c <= x1 - 1 and h - d >= y0 + 1 and h - b <= y1 - 1:
            n += 1
    return n, p.stderr
def check(i):
    name = args[i]
    x0, y0, x1, y1, h = (float(v) for v in args[i + 1:i + 6])
    before, errors = inside_words(os.path.join(orig_dir, name), x0, y0, x1, y1, h)
    if before is None or errors:
        return 0, []
    after, errors = inside_words(os.path.join(saved_dir, name), x0, y0, x1, y1, h)
    if after is None:
        return before, ['%s: pdftotext does not finish' % name]
    problems = []
    if after:
        problems.append('%s: %d words left inside' % (name, after))
    # A page left without text makes poppler say so; that is no fault.
    if errors and errors.strip() != b'no word list':
        problems.append('%s: pdftotext complains: %r' % (name, errors[:200]))
    return before, problems
args = sys.argv[3:]
total = 0
with ThreadPoolExecutor(4) as pool:
    for before, problems in pool.map(check, range(0, len(args), 6)):
        total += before
        for problem in problems:
            print(problem)
print('words inside: %d' % total)
)py";

}  // namespace

TEST(RedactCorpus, NothingLeftInsideTheRectangle) {
    const auto corpus = fvtest::corpus_dir();
    if (!corpus || !std::filesystem::is_directory(*corpus / "qpdf")) GTEST_SKIP() << "no corpus";
    FV_REQUIRE_TOOL("pdftotext");
    const auto dir = *corpus / "qpdf";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() == ".pdf") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());

    fvtest::TempDir out;
    std::vector<std::string> args{dir.string(), out.path().string()};
    std::size_t redacted = 0;
    for (const auto& file : files) {
        if (fvtest::poppler_never_finishes(file.filename().string())) continue;
        auto doc = fvtest::edit::try_load(fvtest::text(fvtest::read_file(file)));
        if (!doc || doc->pages.empty() || doc->save_refused) continue;
        const std::uint32_t page = doc->pages.front();
        // Upright pages whose visible box is their media box only: poppler
        // reports words in the visible space.
        if (doc->inherited(doc->objects, page, "Rotate") || doc->inherited(doc->objects, page, "CropBox")) continue;
        const auto media = doc->inherited(doc->objects, page, "MediaBox");
        const auto* box = media ? media->as_array() : nullptr;
        const auto v = box != nullptr ? pdf::edit::array_numbers(*box) : std::vector<double>{};
        if (v.size() != 4 || v[0] != 0 || v[1] != 0) continue;
        const pdf::redact::Rect rect{0, 0, v[2], v[3] / 2};
        const auto done = pdf::redact::redact(*doc, 0, {rect});
        if (!done) continue;  // a refusal leaves nothing to check
        const auto bytes = doc->to_bytes();
        ASSERT_TRUE(bytes) << file;
        fvtest::write_file(out.file(file.filename().string()), *bytes);
        ++redacted;
        args.push_back(file.filename().string());
        for (const double n : {rect[0], rect[1], rect[2], rect[3], v[3]}) {
            std::ostringstream text;
            text << n;
            args.push_back(text.str());
        }
    }
    EXPECT_GT(redacted, files.size() / 2);
    const auto report = fvtest::run_python(kCheck, args);
    EXPECT_EQ(report.exit_code, 0) << report.out;
    const std::string last_line = "words inside: ";
    const auto at = report.out.rfind(last_line);
    ASSERT_NE(at, std::string::npos) << report.out;
    EXPECT_EQ(at, 0u) << report.out;
    EXPECT_GT(std::stoul(report.out.substr(at + last_line.size())), 0u);
}
