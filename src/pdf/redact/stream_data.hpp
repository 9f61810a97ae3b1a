#pragma once
// The data of the streams a redaction reads besides the page's content
// (forms and glyphs drawn with the page's resources, embedded CMaps),
// decoded within an allowance that grows with the encoded bytes read: a
// floor, and a multiple of them, as the reader's decode budget is sized,
// so that small streams cannot make one call decode gigabytes.

#include <cstddef>
#include <optional>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "pdf/redact/lookup.hpp"

namespace folivant::pdf::redact {

class StreamDecoder {
public:
    explicit StreamDecoder(const Objects& objects) : objects_(objects) {}

    // The stream's data through its filters (their names and parameters
    // looked up through references); none when a filter fails, an image
    // filter stands in the chain, or the allowance is spent.
    std::optional<cos::Bytes> decode(const cos::object::Stream& stream);

private:
    const Objects& objects_;
    std::size_t encoded_ = 0;  // encoded bytes of the streams asked for
    std::size_t decoded_ = 0;  // bytes decoded so far, failed streams counting all they were allowed
};

}  // namespace folivant::pdf::redact
