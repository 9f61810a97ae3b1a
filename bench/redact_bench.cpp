// Redacting one band (an account number in a header, say) on every page of
// a long document, then saving it complete, the way a host does through the
// C interface. The document is the file named by FV_BIG_PDF
// (bench/make-big-pdf.sh, about 11,000 pages), and a cut of its first 1,000
// pages: a redaction costs what its page costs, so the time per page of
// both should be about the same.
//
// The iteration time is the redactions and the save together (loading is
// not timed); the counters split it and give it per page. Pages whose
// content cannot be rewritten safely are refused and counted.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "folivant.h"

namespace {

constexpr double kBand[4] = {0, 600, 612, 700};
constexpr std::size_t kCutPages = 1000;

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

PdfEditable* load(const std::string& file) {
    return pdf_editable_load(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
}

// The file as saved, or empty.
std::string saved(PdfEditable* doc) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    if (pdf_editable_to_bytes(doc, &out, &len) != 0) return {};
    std::string bytes(reinterpret_cast<const char*>(out), len);
    pdf_buffer_free(out, len);
    return bytes;
}

const std::string& big_file() {
    static const std::string file = [] {
        const char* path = std::getenv("FV_BIG_PDF");
        return path != nullptr ? read_file(path) : std::string();
    }();
    return file;
}

// The first pages of the big file, saved as a file of their own.
const std::string& cut_file() {
    static const std::string file = [] {
        PdfEditable* big = big_file().empty() ? nullptr : load(big_file());
        if (big == nullptr) return std::string();
        std::vector<std::size_t> first(kCutPages);
        std::iota(first.begin(), first.end(), std::size_t{0});
        PdfEditable* cut = nullptr;
        std::string bytes;
        if (pdf_editable_extract_pages(big, first.data(), first.size(), &cut) == 0) bytes = saved(cut);
        pdf_editable_free(cut);
        pdf_editable_free(big);
        return bytes;
    }();
    return file;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void redact_every_page(benchmark::State& state, const std::string& file) {
    if (file.empty()) {
        state.SkipWithError("set FV_BIG_PDF to the path of big.pdf (bench/make-big-pdf.sh)");
        return;
    }
    std::int32_t pages = 0;
    std::int64_t refused = 0;
    double redact_seconds = 0;
    double save_seconds = 0;
    std::size_t saved_bytes = 0;
    for (auto _ : state) {
        PdfEditable* doc = load(file);
        if (doc == nullptr) {
            state.SkipWithError("the file does not load");
            return;
        }
        pages = pdf_editable_page_count(doc);
        refused = 0;
        const auto start = std::chrono::steady_clock::now();
        for (std::int32_t page = 0; page < pages; ++page) {
            std::int32_t placed = 0;
            if (pdf_editable_redact(doc, static_cast<std::size_t>(page), kBand, 1, &placed) != 0) ++refused;
        }
        redact_seconds += seconds_since(start);
        const auto save_start = std::chrono::steady_clock::now();
        const std::string bytes = saved(doc);
        save_seconds += seconds_since(save_start);
        state.SetIterationTime(seconds_since(start));
        pdf_editable_free(doc);
        if (bytes.empty()) {
            state.SkipWithError("the save failed");
            return;
        }
        saved_bytes = bytes.size();
    }
    // Means over the iterations.
    const double runs = static_cast<double>(state.iterations());
    const double per_page = pages > 0 ? (redact_seconds + save_seconds) / runs / pages : 0;
    state.counters["pages"] = pages;
    state.counters["refused"] = static_cast<double>(refused);
    state.counters["redact_s"] = redact_seconds / runs;
    state.counters["save_s"] = save_seconds / runs;
    state.counters["ms_per_page"] = per_page * 1e3;
    state.counters["saved_MB"] = static_cast<double>(saved_bytes) / 1e6;
}

void BM_RedactEveryPageCut(benchmark::State& state) { redact_every_page(state, cut_file()); }
void BM_RedactEveryPageBig(benchmark::State& state) { redact_every_page(state, big_file()); }

}  // namespace

BENCHMARK(BM_RedactEveryPageCut)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_RedactEveryPageBig)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
