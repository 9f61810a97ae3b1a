// Text extraction and search in the process: a builder document of
// justified paragraphs, and the file named by FV_BIG_PDF when it is set
// (bench/make-big-pdf.sh). Whole-process figures beside pdftotext and
// mutool come from bench/compare-extraction.sh.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "folivant.h"

namespace {

// `pages` pages of six justified paragraphs in DejaVu Serif.
std::string book(int pages) {
    PdfDocument* doc = pdf_document_new();
    std::int32_t font = -1;
    pdf_document_add_font_file(doc, "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", &font);
    const std::string words[] = {"reader", "page", "stream", "justified", "paragraph", "façade", "naïve", "glyph",
                                 "of", "the", "a", "text", "search", "matrix", "content", "width"};
    unsigned seed = 1;
    for (int p = 0; p < pages; ++p) {
        pdf_document_add_page(doc);
        for (int k = 0; k < 6; ++k) {
            std::string text;
            for (int i = 0; i < 90; ++i) {
                seed = seed * 1103515245u + 12345u;
                text += (i ? " " : "") + words[(seed >> 16) % std::size(words)];
            }
            pdf_page_paragraph(doc, font, 3, text.c_str(), 10, 60, 790 - 125.0 * k, 475);
        }
    }
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    pdf_document_write(doc, &out, &len);
    std::string bytes(reinterpret_cast<const char*>(out), len);
    pdf_buffer_free(out, len);
    pdf_document_free(doc);
    return bytes;
}

const std::string& book_file() {
    static const std::string file = book(200);
    return file;
}

void extract(benchmark::State& state, const std::string& file) {
    for (auto _ : state) {
        std::uint8_t* out = nullptr;
        std::size_t len = 0;
        if (pdf_extract_text(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), &out, &len) != 0) {
            state.SkipWithError("extraction failed");
            return;
        }
        benchmark::DoNotOptimize(out);
        pdf_buffer_free(out, len);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

void find(benchmark::State& state, const std::string& file, const char* needle) {
    for (auto _ : state) {
        std::uint8_t* out = nullptr;
        std::size_t len = 0;
        if (pdf_find_text_json(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), needle, 0, &out,
                               &len) != 0) {
            state.SkipWithError("search failed");
            return;
        }
        benchmark::DoNotOptimize(out);
        pdf_buffer_free(out, len);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

std::string big_file() {
    const char* path = std::getenv("FV_BIG_PDF");
    if (path == nullptr) return {};
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void BM_ExtractBook(benchmark::State& state) { extract(state, book_file()); }
void BM_FindBook(benchmark::State& state) { find(state, book_file(), "FAÇADE"); }

void BM_ExtractBig(benchmark::State& state) {
    static const std::string file = big_file();
    if (file.empty()) {
        state.SkipWithError("set FV_BIG_PDF to the path of big.pdf");
        return;
    }
    extract(state, file);
}

}  // namespace

BENCHMARK(BM_ExtractBook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindBook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractBig)->Unit(benchmark::kMillisecond);
