#pragma once

#include "cos/bytes.hpp"

namespace folivant::writer {

// zlib format (header, deflate data, Adler-32) at compression level 6.
cos::Bytes flate_encode(cos::ByteView data);

}  // namespace folivant::writer
