#include "writer/flate.hpp"

#include <zlib.h>

#include <stdexcept>

namespace folivant::writer {

cos::Bytes flate_encode(cos::ByteView data) {
    uLongf capacity = compressBound(static_cast<uLong>(data.size()));
    cos::Bytes out(capacity);
    const int rc = compress2(out.data(), &capacity, data.data(), static_cast<uLong>(data.size()), 6);
    // Compressing a buffer in memory with a bound-sized output cannot fail
    // short of running out of memory.
    if (rc != Z_OK) throw std::runtime_error("zlib compress2 failed");
    out.resize(capacity);
    return out;
}

}  // namespace folivant::writer
