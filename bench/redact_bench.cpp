// Redacting one band (an account number in a header, say) on every page of
// a long document, then saving it complete, the way a host does through the
// C interface. The documents are the file named by FV_BIG_PDF
// (bench/make-big-pdf.sh, about 11,000 pages) and the one named by
// FV_CUT_PDF, its first 1,000 pages (bench/redact-every-page.sh makes both
// and runs this). A redaction costs what its page costs, so the time per
// page of both should be about the same.
//
// Each run happens in a child process, so that every run starts from a
// fresh heap and its peak memory is its own. The iteration time is the
// redactions and the save together (loading is not timed); the counters
// split it and give it per page. Pages whose content cannot be rewritten
// safely are refused and counted. The SaveOnly cases save the document as
// loaded: what the save alone costs, for comparison.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "folivant.h"

namespace {

constexpr double kBand[4] = {0, 600, 612, 700};

struct ChildReport {
    int ok = 0;
    std::int32_t pages = 0;
    std::int32_t refused = 0;
    double redact_seconds = 0;
    double save_seconds = 0;
    std::size_t file_bytes = 0;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

ChildReport redact_and_save(const char* path, bool redact) {
    ChildReport report;
    std::string file;
    {
        std::ifstream in(path, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), {});
    }
    PdfEditable* doc = pdf_editable_load(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    std::string().swap(file);
    if (doc == nullptr) return report;
    report.pages = pdf_editable_page_count(doc);
    const auto start = std::chrono::steady_clock::now();
    for (std::int32_t page = 0; redact && page < report.pages; ++page) {
        std::int32_t placed = 0;
        if (pdf_editable_redact(doc, static_cast<std::size_t>(page), kBand, 1, &placed) != 0) ++report.refused;
    }
    report.redact_seconds = seconds_since(start);
    const auto save_start = std::chrono::steady_clock::now();
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    const bool saved = pdf_editable_to_bytes(doc, &out, &len) == 0;
    report.save_seconds = seconds_since(save_start);
    pdf_buffer_free(out, len);
    pdf_editable_free(doc);
    report.file_bytes = len;
    report.ok = saved ? 1 : 0;
    return report;
}

void run(benchmark::State& state, const char* variable, bool redact) {
    const char* path = std::getenv(variable);
    if (path == nullptr || ::access(path, R_OK) != 0) {
        state.SkipWithError("set FV_BIG_PDF and FV_CUT_PDF (bench/redact-every-page.sh does)");
        return;
    }
    ChildReport report;
    double redact_seconds = 0, save_seconds = 0;
    long peak_kib = 0;
    for (auto _ : state) {
        int fds[2];
        if (::pipe(fds) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            const ChildReport mine = redact_and_save(path, redact);
            const ssize_t n = ::write(fds[1], &mine, sizeof mine);
            ::_exit(n == static_cast<ssize_t>(sizeof mine) ? 0 : 1);
        }
        ::close(fds[1]);
        report = ChildReport{};
        const ssize_t n = ::read(fds[0], &report, sizeof report);
        ::close(fds[0]);
        int status = 0;
        rusage usage{};
        ::wait4(child, &status, 0, &usage);
        if (n != static_cast<ssize_t>(sizeof report) || report.ok == 0) {
            state.SkipWithError("the file did not load or save");
            return;
        }
        peak_kib = std::max(peak_kib, usage.ru_maxrss);
        redact_seconds += report.redact_seconds;
        save_seconds += report.save_seconds;
        state.SetIterationTime(report.redact_seconds + report.save_seconds);
    }
    // Means over the runs.
    const double runs = static_cast<double>(state.iterations());
    state.counters["pages"] = report.pages;
    state.counters["refused"] = report.refused;
    state.counters["redact_s"] = redact_seconds / runs;
    state.counters["save_s"] = save_seconds / runs;
    state.counters["ms_per_page"] = (redact_seconds + save_seconds) / runs / report.pages * 1e3;
    state.counters["file_MB"] = static_cast<double>(report.file_bytes) / 1e6;
    state.counters["peak_MiB"] = static_cast<double>(peak_kib) / 1024;
}

void BM_RedactEveryPageCut(benchmark::State& state) { run(state, "FV_CUT_PDF", true); }
void BM_RedactEveryPageBig(benchmark::State& state) { run(state, "FV_BIG_PDF", true); }
void BM_SaveOnlyCut(benchmark::State& state) { run(state, "FV_CUT_PDF", false); }
void BM_SaveOnlyBig(benchmark::State& state) { run(state, "FV_BIG_PDF", false); }

}  // namespace

BENCHMARK(BM_RedactEveryPageCut)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_RedactEveryPageBig)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_SaveOnlyCut)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_SaveOnlyBig)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
