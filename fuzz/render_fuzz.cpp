// Rendering the pages of a file made of arbitrary bytes: no crash, no hang,
// bounded memory. Pages larger than a small raster are refused before any
// drawing, which keeps each run quick.

#include <cstddef>
#include <cstdint>

#include "parser/reader/reader.hpp"
#include "render/page.hpp"

using namespace folivant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto reader = parser::reader::PdfReader::parse_with_password(cos::ByteView(data, size), {});
    if (!reader) return 0;
    render::RenderOptions options;
    options.scale = 0.5f;
    options.max_dim = 256;
    options.background = std::array<std::uint8_t, 4>{255, 255, 255, 255};
    const auto pages = reader->pages();
    for (std::size_t i = 0; i < pages.size() && i < 4; ++i)
        (void)render::render_page_to_png(*reader, pages[i], options);
    return 0;
}
