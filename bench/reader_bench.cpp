// Opening files of growing size: many objects, many pages, object streams
// and long chains of incremental updates. Opening must grow linearly with
// the file: each benchmark reports its complexity over the file size.

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "parser/reader/reader.hpp"
#include "writer/document.hpp"

using namespace folivant;
using namespace folivant::cos::object;

namespace {

// A document with one page and `objects` small dictionaries hanging off the
// catalog, with a classic table or in object streams.
cos::Bytes objects_file(std::size_t objects, bool object_streams) {
    // The catalog and page tree are reserved before anything is built, so other objects can refer
    // to them; assign fills each reserved number later.
    writer::Document doc(HeaderVersion::V1_7);
    doc.object_streams = object_streams;
    const Reference catalog = doc.reserve();
    const Reference pages = doc.reserve();
    const Reference page = doc.add(Dict().with("Type", Name("Page")).with("Parent", pages).with("MediaBox", Array{0, 0, 612, 792}));
    doc.assign(pages, Dict().with("Type", Name("Pages")).with("Kids", Array{page}).with("Count", 1));
    Array all;
    for (std::size_t i = 0; i < objects; ++i) {
        // Each annotation differs in its Rect and T, and all are listed in one array named by the
        // catalog's /All, so every object can be reached from the root.
        all.push_back(doc.add(Dict()
                                  .with("Type", Name("Annot"))
                                  .with("Rect", Array{0, 0, static_cast<std::int64_t>(i), 10})
                                  .with("T", PdfString("field " + std::to_string(i)))));
    }
    const Reference list = doc.add(std::move(all));
    doc.assign(catalog, Dict().with("Type", Name("Catalog")).with("Pages", pages).with("All", list));
    doc.root = catalog;
    return doc.write().value();
}

// `count` pages under a tree of nodes with at most 32 kids each.
cos::Bytes pages_file(std::size_t count) {
    writer::Document doc(HeaderVersion::V1_7);
    const Reference catalog = doc.reserve();
    std::vector<Reference> level;
    std::vector<Reference> parents;
    const std::size_t fanout = 32;
    // Reserve the parents first so pages can name them.
    for (std::size_t i = 0; i < count; i += fanout) parents.push_back(doc.reserve());
    // Page i hangs under parent i / 32: with 1000 pages there are 32 parents, and the last holds
    // pages 992 to 999.
    for (std::size_t i = 0; i < count; ++i) {
        level.push_back(doc.add(Dict().with("Type", Name("Page")).with("Parent", parents[i / fanout])));
    }
    // Build upward until one node remains.
    while (level.size() > 1) {
        std::vector<Reference> next_parents;
        // The number of nodes at this level is the kid count divided by 32, rounded up, which
        // equals the parents reserved for it; the next level's parents are reserved only while
        // more than one node remains. For 100,000 pages the levels hold 3125, 98, 4 and then 1
        // node.
        const std::size_t nodes = (level.size() + fanout - 1) / fanout;
        if (nodes > 1) {
            for (std::size_t i = 0; i < nodes; i += fanout) next_parents.push_back(doc.reserve());
        }
        std::vector<Reference> next;
        for (std::size_t n = 0; n < nodes; ++n) {
            // Kids are the slice from n × 32 up to (n + 1) × 32, cut short at the end of the
            // level.
            Array kids(level.begin() + static_cast<std::ptrdiff_t>(n * fanout),
                       level.begin() + static_cast<std::ptrdiff_t>(std::min(level.size(), (n + 1) * fanout)));
            Dict node = Dict().with("Type", Name("Pages")).with("Kids", std::move(kids)).with("MediaBox", Array{0, 0, 612, 792});
            // Only a lone node, the root, goes without a /Parent.
            if (nodes > 1) node.set("Parent", next_parents[n / fanout]);
            doc.assign(parents[n], std::move(node));
            next.push_back(parents[n]);
        }
        level = std::move(next);
        parents = std::move(next_parents);
    }
    doc.assign(catalog, Dict().with("Type", Name("Catalog")).with("Pages", level.front()));
    doc.root = catalog;
    return doc.write().value();
}

// A small file followed by `updates` incremental updates, each replacing
// one object and adding one, each with its own table and /Prev.
cos::Bytes updates_file(std::size_t updates) {
    // startxref is 9 characters, so + 10 also skips the line end and lands on the offset digits of
    // the base file's table.
    cos::Bytes data = objects_file(10, false);
    std::string text(data.begin(), data.end());
    std::size_t prev = std::stoul(text.substr(text.rfind("startxref") + 10));
    // Each update adds one new object, numbered from 100 upward.
    std::uint32_t next = 100;
    for (std::size_t u = 0; u < updates; ++u) {
        const std::size_t a = text.size();
        text += "5 0 obj\n<< /Version " + std::to_string(u) + " >>\nendobj\n";
        const std::size_t b = text.size();
        text += std::to_string(next) + " 0 obj\n(added)\nendobj\n";
        const std::size_t xref = text.size();
        const auto entry = [](std::size_t off) {
            std::string d = std::to_string(off);
            // Entries end in CR LF to keep the 20-byte width of a table line.
            return std::string(10 - d.size(), '0') + d + " 00000 n\r\n";
        };
        // Two subsections, one for object 5 and one for the new object; /Prev links each table to
        // the one before it, so opening must walk the whole chain, and the /U key gives each
        // trailer an entry of its own.
        text += "xref\n5 1\n" + entry(a) + std::to_string(next) + " 1\n" + entry(b) + "trailer\n<< /Size " +
                std::to_string(next + 1) + " /Root 1 0 R /Prev " + std::to_string(prev) + " /U" + std::to_string(u) +
                " true >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        prev = xref;
        ++next;
    }
    return cos::Bytes(text.begin(), text.end());
}

void open_file(benchmark::State& state, const cos::Bytes& data, bool with_pages) {
    for (auto _ : state) {
        // Opened with an empty password; listing the pages also walks the page tree.
        auto reader = parser::reader::PdfReader::parse_with_password(data, {});
        if (!reader) state.SkipWithError("file did not open");
        if (with_pages) benchmark::DoNotOptimize(reader->pages().size());
        benchmark::DoNotOptimize(reader);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    // Complexity is fitted against the file size in bytes, not against the benchmark argument.
    state.SetComplexityN(static_cast<std::int64_t>(data.size()));
    state.counters["file_kb"] = static_cast<double>(data.size()) / 1024.0;
}

void BM_OpenObjects(benchmark::State& state) {
    // Each benchmark caches one file per argument, made on its first run and before the timed
    // loop, so repetitions reuse it.
    static std::map<std::int64_t, cos::Bytes> files;
    auto& data = files[state.range(0)];
    if (data.empty()) data = objects_file(static_cast<std::size_t>(state.range(0)), false);
    open_file(state, data, false);
}
BENCHMARK(BM_OpenObjects)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_OpenObjectStreams(benchmark::State& state) {
    static std::map<std::int64_t, cos::Bytes> files;
    auto& data = files[state.range(0)];
    if (data.empty()) data = objects_file(static_cast<std::size_t>(state.range(0)), true);
    open_file(state, data, false);
}
BENCHMARK(BM_OpenObjectStreams)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_OpenAndListPages(benchmark::State& state) {
    static std::map<std::int64_t, cos::Bytes> files;
    auto& data = files[state.range(0)];
    if (data.empty()) data = pages_file(static_cast<std::size_t>(state.range(0)));
    open_file(state, data, true);
}
BENCHMARK(BM_OpenAndListPages)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_OpenIncrementalUpdates(benchmark::State& state) {
    static std::map<std::int64_t, cos::Bytes> files;
    auto& data = files[state.range(0)];
    if (data.empty()) data = updates_file(static_cast<std::size_t>(state.range(0)));
    open_file(state, data, false);
}
// Each update adds a full table and trailer, so 4000 updates give 4001 tables.
BENCHMARK(BM_OpenIncrementalUpdates)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
