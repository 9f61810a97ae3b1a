#pragma once
// The bytes each object read from a file body takes, noted as the objects
// are read and settled once the reading is done.

#include <cstdint>
#include <optional>
#include <vector>

#include "cos/bytes.hpp"
#include "parser/reader/reader.hpp"

namespace folivant::parser::reader {

class SpanLog {
public:
    // The object read at `offset`, its reading stopped at `after`. A later
    // reading of the same offset replaces it.
    void read(cos::ByteView data, std::uint64_t offset, std::size_t after);

    // A header at `offset` after which nothing could be read.
    void unread(std::uint64_t offset);

    // The spans, ascending by offset. An object followed by anything but
    // `endobj` or another header, and one that could not be read, reaches
    // to the next `endobj` in the data after where its reading stopped: the
    // one the file gives it, however a reader delimits what lies between.
    std::vector<ObjectSpan> finish(cos::ByteView data);

private:
    struct Noted {
        std::uint64_t begin = 0;
        std::optional<std::uint64_t> end;  // as xref::object_end gives it
        std::uint64_t stopped = 0;         // where the reading stopped
    };
    // In the order noted: mostly ascending, as the body is read in order.
    std::vector<Noted> noted_;
};

}  // namespace folivant::parser::reader
