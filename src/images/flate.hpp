#pragma once
// zlib compression of image samples, shared with the rest of the system.

#include "cos/bytes.hpp"

namespace folivant::images {

// zlib format at compression level 6. Does not fail.
cos::Bytes flate_encode(cos::ByteView data);

}  // namespace folivant::images
