/*
 * Writes a stream's dictionary with any /Length entry dropped and /Length set last to the data's
 * byte count, followed by the data between the stream and endstream keywords.
 */
#include "writer/stream_body.hpp"

#include "cos/serialize.hpp"

namespace folivant::writer {

void write_stream_with_length(const cos::object::Dict& dict, cos::ByteView data, cos::Bytes& out) {
    cos::append(out, "<<");
    for (const auto& entry : dict) {
        if (entry.key.text == "Length") continue;
        out.push_back(' ');
        entry.key.write_to(out);
        out.push_back(' ');
        entry.value.write_to(out);
    }
    cos::append(out, " /Length ");
    cos::serialize::write_int(out, static_cast<std::int64_t>(data.size()));
    cos::append(out, " >>\nstream\n");
    cos::append(out, data);
    cos::append(out, "\nendstream");
}

}  // namespace folivant::writer
