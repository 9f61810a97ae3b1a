/*
 * Runs shell commands and Python snippets for the tests, capturing merged output and exit status.
 * It also provides shell quoting, temporary folders, whole-file reads and writes, and lookup of
 * the corpus and veraPDF beside the source tree. Most helpers build one command string with
 * quote() and hand it to run(). A missing checker fails a test only when FOLIVANT_REQUIRE_CHECKERS
 * is set.
 */
#include "support/tools.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

namespace fvtest {

RunResult run(const std::string& command) {
    RunResult result;
    // Standard error is redirected into the same pipe, so both streams end up in `out`.
    const std::string full = command + " 2>&1";
    FILE* pipe = ::popen(full.c_str(), "r");
    // If popen fails, the result keeps exit_code -1 and empty output.
    if (pipe == nullptr) return result;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) result.out.append(buf.data(), n);
    const int status = ::pclose(pipe);
    // A command ended by a signal also reports -1.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string with_timeout(const std::string& command) {
    return "timeout " + std::to_string(checker_timeout_seconds) + " " + command;
}

std::string quote(const std::string& arg) {
    std::string out = "'";
    for (const char c : arg) {
        if (c == '\'') {
            // A single quote closes the quoted run, adds an escaped quote and reopens it: it's
            // becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out.push_back(c);
        }
    }
    out.push_back('\'');
    return out;
}

bool have_tool(const std::string& name) {
    // command -v succeeds only when the shell can find the name.
    const bool found = run("command -v " + quote(name) + " >/dev/null").exit_code == 0;
    if (!found && std::getenv("FOLIVANT_REQUIRE_CHECKERS") != nullptr) {
        ADD_FAILURE() << "checker " << name << " is required but missing";
    }
    return found;
}

std::string python() { return FV_PYTHON; }

RunResult run_python(const std::string& code, const std::vector<std::string>& args) {
    const std::string limit = "CHECKER_TIMEOUT = " + std::to_string(checker_timeout_seconds) + "\n";
    // -B stops Python writing bytecode files. The CHECKER_TIMEOUT line comes first so the snippet
    // can use it, and the whole program is passed as one quoted -c argument.
    std::string command = python() + " -B -c " + quote(limit + code);
    for (const auto& a : args) command += " " + quote(a);
    return run(command);
}

TempDir::TempDir() {
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("folivant-test-" + std::to_string(rd()));
        // create_directory returns false when the name already exists, so a collision just draws
        // another random name.
        if (std::filesystem::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& path, cos::ByteView data) {
    // Opening without append truncates any existing file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    write_file(path, cos::as_bytes(text));
}

cos::Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty bytes.
    return cos::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::filesystem::path> corpus_dir() {
    // FV_CORPUS points elsewhere, as for the benchmark scripts (a worktree
    // does not sit next to the shared folder).
    const char* override_dir = std::getenv("FV_CORPUS");
    // An empty FV_CORPUS counts as unset. canonical() resolves the ".." parts of the default path.
    const auto dir = override_dir != nullptr && *override_dir != '\0'
                         ? std::filesystem::path(override_dir)
                         : std::filesystem::path(FV_SOURCE_DIR) / ".." / "shared" / "corpus";
    if (std::filesystem::is_directory(dir)) return std::filesystem::canonical(dir);
    return std::nullopt;
}

std::string text(const cos::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::optional<std::string> verapdf() {
    const std::string path = FV_SOURCE_DIR "/../shared/tools/verapdf/check";
    // The path is a string literal joined to FV_SOURCE_DIR at compile time. Only its existence is
    // checked, not whether it can be run.
    if (std::filesystem::exists(path)) return path;
    if (std::getenv("FOLIVANT_REQUIRE_CHECKERS") != nullptr) ADD_FAILURE() << path << " missing";
    return std::nullopt;
}

RunResult run_verapdf(const std::string& checker, const std::vector<std::string>& paths) {
    std::string command = quote(checker);
    for (const auto& path : paths) command += " " + quote(path);
    return run(command + " 2>&1");
}

}  // namespace fvtest
