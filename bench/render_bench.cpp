// Rendering vector-heavy pages at 150 dpi, in process: a generated page of
// many thousands of paths (fills, strokes, curves, dashes, saved states), a
// page of paths reaching far beyond it, and the first pages of the
// real-file corpus when it is there. The whole-process ratios to mutool and
// pdftoppm come from render-ratio.sh.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "parser/reader/reader.hpp"
#include "render/page.hpp"
#include "writer/document.hpp"

using namespace folivant;
using namespace folivant::cos::object;

namespace {

std::string fixed(double v) {
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2).ptr;
    return std::string(buf, end);
}

// A one-page document drawing `ops`.
cos::Bytes one_page(const std::string& ops) {
    writer::Document doc(HeaderVersion::V1_7);
    const Reference catalog = doc.reserve();
    const Reference pages = doc.reserve();
    const Reference content = doc.add(Stream{Dict(), cos::to_bytes(ops)});
    const Reference page = doc.add(Dict()
                                       .with("Type", Name("Page"))
                                       .with("Parent", pages)
                                       .with("MediaBox", Array{0, 0, 612, 792})
                                       .with("Resources", Dict())
                                       .with("Contents", content));
    doc.assign(pages, Dict().with("Type", Name("Pages")).with("Kids", Array{page}).with("Count", 1));
    doc.assign(catalog, Dict().with("Type", Name("Catalog")).with("Pages", pages));
    doc.root = catalog;
    return doc.write().value();
}

// One page of `paths` shapes in five kinds, with random colours and places.
cos::Bytes vector_page(int paths) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0, 1), px(0, 612), py(0, 792), size(2, 40), off(-50, 50);
    std::string ops;
    for (int i = 0; i < paths; ++i) {
        const std::string colour = fixed(unit(rng)) + " " + fixed(unit(rng)) + " " + fixed(unit(rng));
        const double x = px(rng), y = py(rng);
        switch (i % 5) {
            case 0:
                ops += colour + " rg " + fixed(x) + " " + fixed(y) + " " + fixed(size(rng)) + " " + fixed(size(rng)) +
                       " re f\n";
                break;
            case 1:
                ops += colour + " RG 1.5 w " + fixed(x) + " " + fixed(y) + " m " + fixed(x + off(rng)) + " " +
                       fixed(y + off(rng)) + " l " + fixed(x + off(rng)) + " " + fixed(y + off(rng)) + " l S\n";
                break;
            case 2:
                ops += colour + " rg " + fixed(x) + " " + fixed(y) + " m " + fixed(x + 20) + " " + fixed(y + 30) + " " +
                       fixed(x + 40) + " " + fixed(y - 10) + " " + fixed(x + 50) + " " + fixed(y + 15) + " c " +
                       fixed(x + 10) + " " + fixed(y + 40) + " l h f\n";
                break;
            case 3:
                ops += "q 1 0 0 1 " + fixed(x) + " " + fixed(y) + " cm " + colour +
                       " rg 0 0 m 10 0 10 10 0 10 c -10 10 -10 0 0 0 c f Q\n";
                break;
            default:
                ops += colour + " RG 1 w [3 2] 0 d " + fixed(x) + " " + fixed(y) + " " + fixed(size(rng)) + " " +
                       fixed(size(rng)) + " re S [] 0 d\n";
                break;
        }
    }
    return one_page(ops);
}

// One page of `paths` lines and triangles crossing it, each reaching
// `reach` units beyond it, as a map zoomed far in draws its roads and
// fields: past about 2 million pixels they are cut down to the page first.
cos::Bytes reaching_page(int paths, double reach) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0, 1), px(0, 612), py(0, 792), slope(-1, 1);
    const auto far = [](double v) {
        char buf[400];
        const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0).ptr;
        return std::string(buf, end);
    };
    std::string ops;
    for (int i = 0; i < paths; ++i) {
        const std::string colour = fixed(unit(rng)) + " " + fixed(unit(rng)) + " " + fixed(unit(rng));
        const double x = px(rng), y = py(rng), k = slope(rng);
        if (i % 2 == 0) {
            ops += colour + " RG 2 w " + far(x - reach) + " " + far(y - k * reach) + " m " + far(x + reach) + " " +
                   far(y + k * reach) + " l S\n";
        } else {
            ops += colour + " rg " + fixed(x) + " " + fixed(y) + " m " + far(x + reach) + " " + far(y + k * reach) +
                   " l " + far(x + reach) + " " + far(y + k * reach + reach / 100) + " l h f\n";
        }
    }
    return one_page(ops);
}

render::RenderOptions at_150_dpi() {
    render::RenderOptions options;
    options.scale = 150.0f / 72.0f;
    options.max_dim = 20000;
    options.background = std::array<std::uint8_t, 4>{255, 255, 255, 255};
    return options;
}

void BM_RenderVectorPage(benchmark::State& state) {
    const auto reader =
        parser::reader::PdfReader::parse_with_password(vector_page(static_cast<int>(state.range(0))), {}).value();
    const auto page = reader.pages().at(0);
    for (auto _ : state) {
        auto png = render::render_page_to_png(reader, page, at_150_dpi());
        benchmark::DoNotOptimize(png);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RenderVectorPage)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Paths reaching 100,000 units past the page, drawn as they are, and 10
// million, cut down to it first.
void BM_RenderReachingPaths(benchmark::State& state) {
    const auto reader =
        parser::reader::PdfReader::parse_with_password(reaching_page(2000, static_cast<double>(state.range(0))), {})
            .value();
    const auto page = reader.pages().at(0);
    for (auto _ : state) {
        auto png = render::render_page_to_png(reader, page, at_150_dpi());
        benchmark::DoNotOptimize(png);
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_RenderReachingPaths)->Arg(100'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// The first page of every corpus file that opens, rendered once per round.
void BM_RenderCorpusFirstPages(benchmark::State& state) {
    const char* from_env = std::getenv("FV_CORPUS");
    const std::filesystem::path corpus =
        std::filesystem::path(from_env != nullptr ? from_env : FV_PROJECT_DIR "/../shared/corpus") / "qpdf";
    std::vector<parser::reader::PdfReader> readers;
    if (std::filesystem::is_directory(corpus)) {
        for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
            if (entry.path().extension() != ".pdf") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const cos::Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            auto reader = parser::reader::PdfReader::parse_with_password(data, {});
            if (reader && !reader->pages().empty()) readers.push_back(std::move(*reader));
        }
    }
    if (readers.empty()) {
        state.SkipWithError("corpus not found");
        return;
    }
    for (auto _ : state) {
        for (const auto& reader : readers) {
            auto png = render::render_page_to_png(reader, reader.pages().front(), at_150_dpi());
            benchmark::DoNotOptimize(png);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(readers.size()));
}
BENCHMARK(BM_RenderCorpusFirstPages)->Unit(benchmark::kMillisecond);

}  // namespace
