#include "pdf/redact/stream_data.hpp"

#include <string>

#include "parser/filters/filters.hpp"
#include "parser/reader/reader.hpp"
#include "parser/xref/xref.hpp"

namespace folivant::pdf::redact {

std::optional<cos::Bytes> StreamDecoder::decode(const cos::object::Stream& stream) {
    const parser::xref::FilterChain chain = parser::xref::filter_chain(stream, resolver(objects_));
    for (const std::string& name : chain.names) {
        if (parser::filters::is_image_filter(name)) return std::nullopt;
    }
    encoded_ += stream.data.size();
    const std::size_t allowance = parser::reader::DecodeBudget::for_input(encoded_);
    if (decoded_ >= allowance) return std::nullopt;
    auto data = parser::filters::apply_filters(stream.data, chain.names, chain.params, allowance - decoded_);
    // A stream that fails may have decoded up to what it was allowed before
    // failing: that much is spent, so that failing streams cannot each
    // decode the whole allowance again.
    decoded_ = data ? decoded_ + data->size() : allowance;
    if (!data) return std::nullopt;
    return std::move(*data);
}

}  // namespace folivant::pdf::redact
