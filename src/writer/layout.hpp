#pragma once
// The layout of a complete file over any numbered set of objects: a
// classic cross-reference table and trailer, or one object stream with a
// cross-reference stream. The builder's slot table and an edited
// document's object map both hand their objects to it, so neither has to
// copy every object into the other's form first.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cos/bytes.hpp"
#include "cos/header_version.hpp"
#include "cos/object.hpp"

namespace folivant::writer {

// The objects of a file, under numbers that may leave gaps: the layout
// lists only the numbers in use, so that what it costs follows the number
// of objects, not the highest number.
class Body {
public:
    virtual ~Body() = default;
    // The numbers of the objects, ascending; 0 is never one.
    virtual std::vector<std::uint32_t> numbers() const = 0;
    // `count` numbers, ascending, for objects of the layout's own (an
    // object stream, a cross-reference stream): numbers no object uses and
    // no object refers to, so that no reference comes to name them.
    virtual std::vector<std::uint32_t> free_numbers(std::size_t count) const = 0;
    virtual bool is_stream(std::uint32_t num) const = 0;
    // Appends the serialised value of object `num` (without "obj" framing).
    virtual void write_object(std::uint32_t num, cos::Bytes& out) const = 0;
};

// What the trailer (or the cross-reference stream) names.
struct Trailer {
    cos::object::Reference root;
    std::optional<cos::object::Reference> info;
    // The caller has already encrypted the strings and streams of the body.
    std::optional<cos::object::Reference> encrypt;
    std::optional<std::pair<std::string, std::string>> id;
};

// Takes the file in consecutive pieces as it is written, so that a large
// file need not be held whole; false stops the writing.
using Sink = std::function<bool(cos::ByteView)>;

// A classic file: every object in the body, a cross-reference table with a
// subsection for each run of consecutive numbers.
cos::Bytes write_classic(const Body& body, HeaderVersion version, const Trailer& trailer);
// The same handed to `sink`; false when the sink refused a piece.
bool write_classic(const Body& body, HeaderVersion version, const Trailer& trailer, const Sink& sink);

// Streams in the body, every other object packed into one compressed object
// stream, and a cross-reference stream whose /Index lists the runs of
// consecutive numbers. Not for encrypted files.
cos::Bytes write_object_streams(const Body& body, HeaderVersion version, const Trailer& trailer);
bool write_object_streams(const Body& body, HeaderVersion version, const Trailer& trailer, const Sink& sink);

}  // namespace folivant::writer
