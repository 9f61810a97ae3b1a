#pragma once
// A stream as the savers write it: its dictionary without the /Length it
// was read with (which may be wrong, or a reference to another object),
// and /Length with the data's real size appended.

#include "cos/bytes.hpp"
#include "cos/object.hpp"

namespace folivant::writer {

void write_stream_with_length(const cos::object::Dict& dict, cos::ByteView data, cos::Bytes& out);

}  // namespace folivant::writer
