#pragma once
// A stream as the savers write it: see writer::write_stream_with_length.

#include "writer/stream_body.hpp"

namespace folivant::pdf::edit {

inline void write_stream_normalized(const cos::object::Dict& dict, cos::ByteView data, cos::Bytes& out) {
    writer::write_stream_with_length(dict, data, out);
}

}  // namespace folivant::pdf::edit
