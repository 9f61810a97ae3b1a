#pragma once
// Helpers for tests: temporary folders, files, and the independent checkers
// (qpdf, poppler-utils, mutool, Python with pikepdf and PIL).

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cos/bytes.hpp"

namespace fvtest {
namespace cos = folivant::cos;

struct RunResult {
    int exit_code = -1;
    std::string out;  // standard output; standard error is appended after it
};

// Runs a command line through /bin/sh, capturing its output.
RunResult run(const std::string& command);

// How long one run of a checker may take before a test gives up on it:
// enough for any corpus file on a loaded two-core machine, so that only a
// checker that hangs ever reaches it. No test measures time.
inline constexpr int checker_timeout_seconds = 120;

// The command line under timeout(1) with that limit (exit code 124 when it
// is reached).
std::string with_timeout(const std::string& command);

// Quotes one argument for /bin/sh.
std::string quote(const std::string& arg);

// True when the checker is on PATH. With FOLIVANT_REQUIRE_CHECKERS set (as
// CI does), a missing checker fails the test instead of skipping it.
bool have_tool(const std::string& name);

// The Python that sees Debian's pikepdf and PIL.
std::string python();

// A Python snippet run with the given arguments in sys.argv[1:]. The
// snippet sees checker_timeout_seconds as CHECKER_TIMEOUT, for the
// checkers it runs itself.
RunResult run_python(const std::string& code, const std::vector<std::string>& args = {});

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, cos::ByteView data);
void write_file(const std::filesystem::path& path, const std::string& text);
cos::Bytes read_file(const std::filesystem::path& path);

// ../shared/corpus relative to the project root (or $FV_CORPUS), when it
// is there.
std::optional<std::filesystem::path> corpus_dir();

std::string text(const cos::Bytes& bytes);

// veraPDF beside the project (../shared/tools/verapdf/check), or none when
// it is not there; under FOLIVANT_REQUIRE_CHECKERS that fails the test.
std::optional<std::string> verapdf();

// veraPDF over the files in one run (Java starts once), each checked at the
// level its metadata claims; exit code 0 when every one passes.
RunResult run_verapdf(const std::string& checker, const std::vector<std::string>& paths);

}  // namespace fvtest

// Skips the test (or fails it under FOLIVANT_REQUIRE_CHECKERS) when a
// checker is missing.
#define FV_REQUIRE_TOOL(name)                                              \
    do {                                                                   \
        if (!::fvtest::have_tool(name)) GTEST_SKIP() << name << " missing"; \
    } while (0)
