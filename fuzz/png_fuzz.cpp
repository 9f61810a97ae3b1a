// libFuzzer target: PNG decoding for embedding must fail cleanly on any
// input, and what it accepts must inflate back again.
#include <cstddef>
#include <cstdint>

#include "images/png_decode.hpp"
#include "parser/filters/filters.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace folivant;
    auto image = images::png_decode::from_png(cos::ByteView(data, size));
    if (!image) return 0;
    if (!parser::filters::flate_decode(image->data)) __builtin_trap();
    if (image->alpha && !parser::filters::flate_decode(image->alpha->data)) __builtin_trap();
    return 0;
}
