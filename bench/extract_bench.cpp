// Text extraction and search in the process, side by side: a builder
// document of justified paragraphs; 15 pages sharing one content stream
// that shows 4,194,000 characters; 300 pages each drawing one form of about
// 483 KB; and the file named by FV_BIG_PDF when it is set
// (bench/make-big-pdf.sh). Whole-process figures beside pdftotext and
// mutool come from bench/compare-extraction.sh.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "folivant.h"

namespace {

// `pages` pages of six justified paragraphs in DejaVu Serif.
std::string book(int pages) {
    // The book is built through the C interface and written to bytes once, so the benchmarks that
    // use it time only reading.
    PdfDocument* doc = pdf_document_new();
    std::int32_t font = -1;
    pdf_document_add_font_file(doc, "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", &font);
    // Sixteen words, two with non-ASCII letters; this lower-case façade is the only spelling in
    // the book, while BM_FindBook looks for it in upper case.
    const std::string words[] = {"reader", "page", "stream", "justified", "paragraph", "façade", "naïve", "glyph",
                                 "of", "the", "a", "text", "search", "matrix", "content", "width"};
    unsigned seed = 1;
    for (int p = 0; p < pages; ++p) {
        pdf_document_add_page(doc);
        for (int k = 0; k < 6; ++k) {
            std::string text;
            for (int i = 0; i < 90; ++i) {
                // A linear congruential step with a fixed seed, so the word order and the file are
                // the same on every run; the low bits of such a generator repeat quickly, so the
                // word comes from bits 16 and up, modulo the 16 words.
                seed = seed * 1103515245u + 12345u;
                text += (i ? " " : "") + words[(seed >> 16) % std::size(words)];
            }
            // The value 790 - 125k steps the six paragraphs down the page at 790, 665, 540, 415,
            // 290 and 165.
            pdf_page_paragraph(doc, font, 3, text.c_str(), 10, 60, 790 - 125.0 * k, 475);
        }
    }
    // pdf_document_write hands back a library buffer; it is copied into the string, then returned
    // with pdf_buffer_free, which takes the length too.
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    pdf_document_write(doc, &out, &len);
    std::string bytes(reinterpret_cast<const char*>(out), len);
    pdf_buffer_free(out, len);
    pdf_document_free(doc);
    return bytes;
}

const std::string& book_file() {
    // Built on first call and shared by BM_ExtractBook and BM_FindBook; the call comes before the
    // timed loop, so building is never timed.
    static const std::string file = book(200);
    return file;
}

// A file of the objects given (1 the catalog, 2 the page tree), numbered
// from 1, with its cross-reference table.
std::string raw_pdf(const std::vector<std::string>& objects) {
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // Entry 0 heads the free list with generation 65535, so the subsection and /Size count one
    // more than the objects: five objects give /Size 6.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        const std::string digits = std::to_string(offset);
        // Each entry is 20 bytes: a ten-digit zero-padded offset, a space, generation 00000, a
        // space, n, and a space-newline end.
        out += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string stream(const std::string& entries, const std::string& data) {
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

const char* const kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// `pages` page objects from number 5 on, each with the entries given.
void add_pages(std::vector<std::string>& objects, int pages, const std::string& entries) {
    std::string kids;
    for (int p = 0; p < pages; ++p) {
        // Objects are numbered from 1, so the page about to go in at index objects.size() gets
        // number objects.size() + 1: 5 onward in shared_file, 6 onward in underlay_file.
        kids += std::to_string(objects.size() + 1) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] " + entries + " >>");
    }
    // objects[1] is object 2, the empty page-tree placeholder, filled once every kid is known.
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
}

// 15 pages sharing one content stream of 41,940 lines of 100 characters.
const std::string& shared_file() {
    static const std::string file = [] {
        // A font size and leading of 0.02 let all 41,940 lines fit on the page: 41,940 × 0.02 =
        // 838.8 points down from y 840.
        std::string content = "BT /F1 0.02 Tf 0.02 TL 20 840 Td\n";
        for (int i = 0; i < 41'940; ++i) {
            std::string words;
            while (words.size() < 100) words += "line " + std::to_string(i % 70) + " of the shared content, ";
            // Phrases are cut to exactly 100 characters, so each page shows 41,940 × 100 =
            // 4,194,000 characters; the text has no parentheses or backslashes, so it needs no
            // escaping.
            content += "(" + words.substr(0, 100) + ") Tj T*\n";
        }
        content += "ET";
        std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", "", kFont, stream("", content)};
        add_pages(objects, 15, "/Resources << /Font << /F1 3 0 R >> >> /Contents 4 0 R");
        return raw_pdf(objects);
    }();
    return file;
}

// 300 pages, each drawing one form of about 483 KB of paths and labels
// under a line of its own.
const std::string& underlay_file() {
    static const std::string file = [] {
        std::string form = "q 0.8 g 0.3 w\n";
        // Segments are added until the form reaches 483,000 bytes; multipliers 37 and 53 scatter
        // the start points over 595 × 842, and each segment runs 40 right and 25 up, wrapping at
        // the edges: i = 1 draws from (37, 53) to (77, 78).
        for (int i = 0; form.size() < 483'000; ++i) {
            const int x = i * 37 % 595, y = i * 53 % 842;
            form += std::to_string(x) + " " + std::to_string(y) + " m " + std::to_string((x + 40) % 595) + " " +
                    std::to_string((y + 25) % 842) + " l S\n";
            // Every 200th segment, starting with the first, gets the label that BM_FindUnderlay
            // searches for.
            if (i % 200 == 0) {
                form += "BT /F1 6 Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (Street) Tj ET\n";
            }
        }
        form += "Q";
        // Object 4 is the form with its own resources; object 5 is the page content every page
        // shares, drawing the form inside q and Q and then its own line.
        std::vector<std::string> objects{
            "<< /Type /Catalog /Pages 2 0 R >>", "", kFont,
            stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >>", form),
            stream("", "q /Fx1 Do Q BT /F1 12 Tf 72 780 Td (Report page) Tj ET")};
        add_pages(objects, 300, "/Resources << /Font << /F1 3 0 R >> /XObject << /Fx1 4 0 R >> >> /Contents 5 0 R");
        return raw_pdf(objects);
    }();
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
    // Throughput counts the input file's bytes, not the text that comes out.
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
    // An unset variable gives an empty string, and so does an unreadable path, since the stream
    // then reads nothing.
    if (path == nullptr) return {};
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void BM_ExtractBook(benchmark::State& state) { extract(state, book_file()); }
void BM_FindBook(benchmark::State& state) { find(state, book_file(), "FAÇADE"); }
void BM_ExtractShared(benchmark::State& state) { extract(state, shared_file()); }
// No Hello appears in the shared page's text, so this search scans every line without a match.
void BM_FindShared(benchmark::State& state) { find(state, shared_file(), "Hello"); }
void BM_ExtractUnderlay(benchmark::State& state) { extract(state, underlay_file()); }
void BM_FindUnderlay(benchmark::State& state) { find(state, underlay_file(), "Street"); }

const std::string* big_or_skip(benchmark::State& state) {
    // Read once; an empty result, whether from an unset variable or from an unreadable or empty
    // file, skips the benchmark with a hint.
    static const std::string file = big_file();
    if (!file.empty()) return &file;
    state.SkipWithError("set FV_BIG_PDF to the path of big.pdf");
    return nullptr;
}

void BM_ExtractBig(benchmark::State& state) {
    if (const std::string* file = big_or_skip(state)) extract(state, *file);
}
void BM_FindBig(benchmark::State& state) {
    if (const std::string* file = big_or_skip(state)) find(state, *file, "Hello");
}

}  // namespace

BENCHMARK(BM_ExtractBook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindBook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractShared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindShared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractUnderlay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindUnderlay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractBig)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindBig)->Unit(benchmark::kMillisecond);
