// Saving a new document the way a host does through the C interface: A4
// pages, each with a heading and four justified paragraphs of 120 words in
// an embedded subset of DejaVu Sans, written with pdf_document_save (or
// handed out with pdf_document_write).
//
// Each run happens in a child process, so that its peak resident memory is
// its own: the child reports how much it held once the document was built,
// how long the save took and how large the file is; the parent reads the
// child's peak and processor time from wait4(). The iteration time is the
// save's wall time alone.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "folivant.h"
#include "sample_text.hpp"

namespace {

using bench_text::kFontPath;
using bench_text::paragraph_text;

struct ChildReport {
    int ok = 0;
    long built_kib = 0;  // peak resident set once the document is built
    double build_seconds = 0;
    double save_seconds = 0;
    long long file_bytes = 0;
};

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

ChildReport build_and_save(int pages, bool to_buffer, const std::string& path) {
    ChildReport report;
    const auto build_start = std::chrono::steady_clock::now();
    PdfDocument* doc = pdf_document_new();
    int32_t font = -1;
    if (doc == nullptr || pdf_document_add_font_file(doc, kFontPath, &font) != 0) return report;
    for (int p = 0; p < pages; ++p) {
        if (pdf_document_add_page_sized(doc, 595.276, 841.89) != 0) return report;
        const std::string heading = "Section " + std::to_string(p + 1);
        pdf_page_show_text(doc, font, heading.c_str(), 1, 18, 56, 780);
        for (int k = 0; k < 4; ++k) {
            const std::string text = paragraph_text(static_cast<std::size_t>(p) * 4 + k);
            pdf_page_paragraph(doc, font, 3, text.c_str(), 10, 56, 740 - 180.0 * k, 483);
        }
    }
    report.build_seconds = seconds_since(build_start);
    report.built_kib = peak_rss_kib();

    const auto save_start = std::chrono::steady_clock::now();
    if (to_buffer) {
        uint8_t* out = nullptr;
        size_t len = 0;
        if (pdf_document_write(doc, &out, &len) != 0) return report;
        report.file_bytes = static_cast<long long>(len);
        pdf_buffer_free(out, len);
    } else {
        if (pdf_document_save(doc, path.c_str()) != 0) return report;
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) report.file_bytes = info.st_size;
    }
    report.save_seconds = seconds_since(save_start);
    pdf_document_free(doc);
    report.ok = 1;
    return report;
}

void BM_SaveDocument(benchmark::State& state) {
    if (::access(kFontPath, R_OK) != 0) {
        state.SkipWithError("DejaVuSans missing");
        return;
    }
    const int pages = static_cast<int>(state.range(0));
    const bool to_buffer = state.range(1) != 0;
    char folder_template[] = "/tmp/folivant-save-bench-XXXXXX";
    const char* folder = ::mkdtemp(folder_template);
    if (folder == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(folder) + "/out.pdf";

    ChildReport report;
    long peak_kib = 0;
    double cpu_seconds = 0;
    for (auto _ : state) {
        int fds[2];
        if (::pipe(fds) != 0) {
            state.SkipWithError("pipe failed");
            break;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            const ChildReport mine = build_and_save(pages, to_buffer, path);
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
            state.SkipWithError("the save failed");
            break;
        }
        peak_kib = usage.ru_maxrss;
        cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        state.SetIterationTime(report.save_seconds);
    }
    ::unlink(path.c_str());
    ::rmdir(folder);

    const double file_mib = static_cast<double>(report.file_bytes) / (1 << 20);
    const double beyond_built_mib = static_cast<double>(peak_kib - report.built_kib) / 1024;
    state.counters["build_s"] = report.build_seconds;
    // Building and saving, user and system: steadier than the save's wall
    // time on a busy machine.
    state.counters["cpu_s"] = cpu_seconds;
    state.counters["file_MiB"] = file_mib;
    state.counters["built_MiB"] = static_cast<double>(report.built_kib) / 1024;
    state.counters["peak_MiB"] = static_cast<double>(peak_kib) / 1024;
    // The save's own memory against the file it wrote.
    state.counters["beyond_built_per_file"] = file_mib > 0 ? beyond_built_mib / file_mib : 0;
}
BENCHMARK(BM_SaveDocument)
    ->ArgNames({"pages", "to_buffer"})
    ->ArgsProduct({{100, 1000, 5000}, {0, 1}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
