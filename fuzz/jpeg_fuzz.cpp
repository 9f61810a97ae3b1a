// libFuzzer target: the JPEG marker walk must fail cleanly on any input and
// keep the bytes it accepts unchanged.
#include <cstddef>
#include <cstdint>

#include "images/jpeg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace folivant;
    auto image = images::jpeg::from_jpeg(cos::Bytes(data, data + size));
    if (image && image->data.size() != size) __builtin_trap();
    return 0;
}
