// Throughput of the tokeniser over content streams, of the object parser over
// object bodies, and of the filters most files use.

#include <benchmark/benchmark.h>

#include <string>

#include "cos/bytes.hpp"
#include "parser/filters/filters.hpp"
#include "parser/lexer.hpp"
#include "parser/object.hpp"
#include "writer/flate.hpp"

using namespace folivant;

namespace {

std::string content_stream(std::size_t lines) {
    std::string s;
    for (std::size_t i = 0; i < lines; ++i) {
        // Each line holds a text object whose TJ array mixes strings, kerning numbers and an
        // escaped parenthesis, then a stroked path; y runs from 700 down to 101 as i % 600 climbs.
        s += "BT /F1 12 Tf 72 " + std::to_string(700 - i % 600) +
             " Td [(Hello) -250 (world\\)) 120.5 (again)] TJ ET\n0.5 0 0 RG 10 10 m 200 200 l S\n";
    }
    return s;
}

std::string object_bodies(std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) {
        // The bodies carry no obj or endobj lines, so parse_value meets bare values one after
        // another: a page dictionary, then a stream dictionary with its data.
        s += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] /Contents " + std::to_string(i + 10) +
             " 0 R /Resources << /Font << /F1 5 0 R >> /ProcSet [/PDF /Text] >> /Annots [] >>\n"
             "<< /Length 44 >>\nstream\nBT /F1 12 Tf 72 712 Td (Hello world) Tj ET\n\nendstream\n";
    }
    return s;
}

void BM_Tokenise(benchmark::State& state) {
    const std::string content = content_stream(20000);
    for (auto _ : state) {
        parser::lexer::Lexer lexer{cos::as_bytes(content)};
        // Counts tokens until the lexer has none left; DoNotOptimize keeps the count alive, so the
        // loop is not optimised away.
        std::size_t n = 0;
        while (lexer.next_token()) ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_Tokenise);

void BM_ParseObjects(benchmark::State& state) {
    const std::string bodies = object_bodies(5000);
    for (auto _ : state) {
        parser::lexer::Lexer lexer{cos::as_bytes(bodies)};
        std::size_t n = 0;
        while (!lexer.at_end()) {
            auto o = parser::object::parse_value(lexer);
            // A failed parse ends the pass early, but throughput still counts the whole string.
            if (!o) break;
            ++n;
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bodies.size()));
}
BENCHMARK(BM_ParseObjects);

void BM_FlateDecode(benchmark::State& state) {
    const std::string content = content_stream(40000);
    // Compressed once before timing; throughput counts the decompressed size.
    const cos::Bytes packed = writer::flate_encode(cos::as_bytes(content));
    for (auto _ : state) {
        auto out = parser::filters::flate_decode(packed);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_FlateDecode);

void BM_PngPredictor(benchmark::State& state) {
    const std::size_t columns = 1000, rows = 1000;
    cos::Bytes data;
    for (std::size_t r = 0; r < rows; ++r) {
        // Each row opens with its PNG filter byte, r % 5 cycling through None, Sub, Up, Average
        // and Paeth, followed by 1000 × 3 = 3000 sample bytes.
        data.push_back(static_cast<std::uint8_t>(r % 5));
        for (std::size_t c = 0; c < columns * 3; ++c) data.push_back(static_cast<std::uint8_t>(c * r));
    }
    // Predictor 15 selects the PNG predictors, with one filter byte per row; with three colours
    // and 1000 columns each row holds 3000 bytes, and the bits per component stay at their default
    // of 8.
    const cos::object::Dict params = cos::object::Dict()
                                         .with("Predictor", 15)
                                         .with("Colors", 3)
                                         .with("Columns", static_cast<std::int64_t>(columns));
    for (auto _ : state) {
        auto out = parser::filters::predictor_decode(data, &params);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_PngPredictor);

}  // namespace
