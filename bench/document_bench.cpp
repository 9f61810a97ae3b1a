// Building and writing a document of paragraphs in one embedded font. Time
// and peak heap use should both grow linearly with the page count.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include "pdf/document.hpp"
#include "sample_text.hpp"

namespace {

// Heap use of the whole program, counted by the replaced global operator
// new and delete below: what is live now and the most live since the last
// reset.
std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void note_allocation(void* p) {
    const std::size_t now = live_bytes += malloc_usable_size(p);
    std::size_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
}

}  // namespace

void* operator new(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    note_allocation(p);
    return p;
}

// GCC takes the free() below for a mismatch with new, but this operator
// delete pairs with the operator new above, which allocates with malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    live_bytes -= malloc_usable_size(p);
    std::free(p);
}
#pragma GCC diagnostic pop

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace folivant;

using bench_text::kFontPath;
using bench_text::paragraph_text;

pdf::Document make_document(const fonts::font::Font& font, std::size_t pages) {
    pdf::Document doc;
    doc.fonts.push_back({font});
    doc.set_info({"Benchmark", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    for (std::size_t p = 0; p < pages; ++p) {
        pdf::Page& page = doc.add_page();
        for (std::size_t k = 0; k < 4; ++k) {
            pdf::paragraph::Paragraph para;
            para.runs.push_back({std::nullopt, 0, 10, paragraph_text(p * 4 + k)});
            para.x = 56;
            para.y = 780 - 190.0 * static_cast<double>(k);
            para.width = 480;
            para.leading = 13;
            para.align = TextAlign::Justify;
            page.paragraph(std::move(para));
        }
    }
    return doc;
}

std::optional<fonts::font::Font> load_font() {
    std::ifstream in(kFontPath, std::ios::binary);
    if (!in) return std::nullopt;
    cos::Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto font = fonts::font::Font::from_bytes(std::move(data));
    if (!font) return std::nullopt;
    return std::move(*font);
}

void BM_BuildAndWriteDocument(benchmark::State& state) {
    const auto font = load_font();
    if (!font) {
        state.SkipWithError("DejaVuSans missing");
        return;
    }
    const auto pages = static_cast<std::size_t>(state.range(0));
    std::size_t file_size = 0;
    for (auto _ : state) {
        const pdf::Document doc = make_document(*font, pages);
        const auto bytes = doc.to_bytes();
        if (!bytes) {
            state.SkipWithError("serialisation failed");
            return;
        }
        file_size = bytes->size();
        benchmark::DoNotOptimize(bytes->data());
    }

    // One more run, untimed, for the heap peak above what was live before.
    peak_bytes = live_bytes.load();
    const std::size_t before = live_bytes.load();
    {
        const pdf::Document doc = make_document(*font, pages);
        const auto bytes = doc.to_bytes();
        benchmark::DoNotOptimize(bytes->data());
    }
    const double peak = static_cast<double>(peak_bytes.load() - before);

    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pages));
    state.counters["file_MiB"] = static_cast<double>(file_size) / (1 << 20);
    state.counters["peak_heap_MiB"] = peak / (1 << 20);
    state.counters["peak_heap_KiB_per_page"] = peak / 1024 / static_cast<double>(pages);
}
BENCHMARK(BM_BuildAndWriteDocument)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
