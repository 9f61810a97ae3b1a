// Real files from other tools: the first page of every file the reader
// opens renders, or fails only for want of a page box.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "render_fixture.hpp"
#include "support/tools.hpp"

namespace {

using namespace fvtest;

TEST(CorpusRendering, FirstPagesRender) {
    const auto corpus = corpus_dir();
    if (!corpus) GTEST_SKIP() << "corpus not found";
    std::size_t rendered = 0;
    for (const auto& entry : std::filesystem::directory_iterator(*corpus / "qpdf")) {
        if (entry.path().extension() != ".pdf") continue;
        const auto data = read_file(entry.path());
        const auto reader = folivant::parser::reader::PdfReader::parse_with_password(data, {});
        if (!reader) continue;
        const auto pages = reader->pages();
        if (pages.empty()) continue;
        fr::RenderOptions options;
        options.scale = 0.25f;
        options.max_dim = 20000;
        const auto png = fr::render_page_to_png(*reader, pages.front(), options);
        if (png) {
            ++rendered;
        } else {
            EXPECT_EQ(png.error().message(), "page has no usable MediaBox") << entry.path().filename();
        }
    }
    EXPECT_GT(rendered, 100u);
}

}  // namespace
