// The queries of an opened file: lookups, reference resolution, the
// catalog and decoded stream data.

#include "parser/reader/reader.hpp"

#include <algorithm>

#include "parser/scaled.hpp"

namespace folivant::parser::reader {

using cos::object::Dict;
using cos::object::Object;

// A function-local static, built once on first use. C++ makes that first initialization safe
// across threads.
const Object& shared_null() {
    static const Object null;
    return null;
}

// Binary search: this needs `placements` sorted ascending by number. It gives null when the number
// is absent.
const Placement* FileLayout::find(std::uint32_t num) const {
    const auto it = std::lower_bound(placements.begin(), placements.end(), num,
                                     [](const Placement& p, std::uint32_t n) { return p.num < n; });
    return it != placements.end() && it->num == num ? &*it : nullptr;
}

const Object* PdfReader::get(std::uint32_t num) const {
    const auto it = objects.find(num);
    return it != objects.end() ? &it->second : nullptr;
}

// Unlike the page walk's follow, a missing number gives shared_null() and not nothing. For
// example, if 1 0 R leads to object 1 holding `2 0 R`, and object 2 is 7, two hops give 7.
const Object& PdfReader::resolve(const Object& object) const {
    const Object* current = &object;
    for (std::size_t hop = 0; hop < max_hops; ++hop) {
        const auto* ref = std::get_if<cos::object::Reference>(&current->value());
        if (ref == nullptr) return *current;
        current = get(ref->num);
        if (current == nullptr) return shared_null();
    }
    return *current;
}

const Dict* PdfReader::resolve_dict(const Object& object) const { return resolve(object).dict_like(); }

error::Result<const Dict*> PdfReader::root() const {
    const Object* entry = trailer.get("Root");
    if (entry == nullptr) return std::unexpected(error::PdfError::syntax("trailer has no /Root"));
    const Dict* catalog = resolve_dict(*entry);
    if (catalog == nullptr) return std::unexpected(error::PdfError::syntax("/Root is not a dictionary"));
    return catalog;
}

xref::Resolver PdfReader::resolver() const {
    // Captures `this`, so the resolver must not be used after the reader is gone.
    return [this](const Object& object) -> const Object& { return resolve(object); };
}

// On a failed exchange, `left` is reloaded and the subtraction is redone against it. std::min
// keeps the balance from wrapping: with 100 left, a charge of 150 leaves 0.
void DecodeBudget::charge(std::size_t bytes) {
    std::size_t left = left_.load(std::memory_order_relaxed);
    while (!left_.compare_exchange_weak(left, left - std::min(left, bytes), std::memory_order_relaxed)) {
    }
}

// The check is inside the loop. A balance lowered by another thread between tries makes this fail
// without taking anything.
bool DecodeBudget::take(std::size_t bytes) {
    std::size_t left = left_.load(std::memory_order_relaxed);
    do {
        if (bytes > left) return false;
    } while (!left_.compare_exchange_weak(left, left - bytes, std::memory_order_relaxed));
    return true;
}

std::size_t DecodeBudget::for_input(std::size_t input_size) {
    // The factor 64 and the floor of 64 MiB (64 << 20) go to scaled.
    return scaled(input_size, 64, std::size_t{64} << 20);
}

error::Result<cos::Bytes> PdfReader::stream_data(const cos::object::Stream& stream, std::size_t limit) const {
    return stream_data(stream.dict, stream.data, limit);
}

error::Result<cos::Bytes> PdfReader::stream_data(const cos::object::Dict& dict, cos::ByteView data,
                                                 std::size_t limit) const {
    // The balance is only read here, not reserved. Calls running at once may each be allowed the
    // same balance, and charge then stops at 0.
    const std::size_t allowed = std::min(limit, decode_budget.remaining());
    auto decoded = stream_data_bounded(dict, data, allowed);
    // A failure pays half its allowance: a failure allowed 10 MiB is charged 5 MiB.
    decode_budget.charge(decoded ? decoded->size() : allowed / 2);
    return decoded;
}

error::Result<cos::Bytes> PdfReader::stream_data_bounded(const cos::object::Stream& stream, std::size_t limit,
                                                         std::size_t* produced) const {
    return stream_data_bounded(stream.dict, stream.data, limit, produced);
}

error::Result<cos::Bytes> PdfReader::stream_data_bounded(const cos::object::Dict& dict, cos::ByteView data,
                                                         std::size_t limit, std::size_t* produced) const {
    xref::FilterChain chain = xref::filter_chain(dict, resolver());
    // A /Crypt filter was undone when the file was opened. The others move
    // up in one pass, each keeping its parameters.
    std::size_t kept = 0;
    // Compacts both vectors in one pass, keeping each name at the same index as its parameters.
    // For example, [Crypt, FlateDecode] becomes [FlateDecode], with index 1's parameters moved to
    // 0.
    for (std::size_t i = 0; i < chain.names.size(); ++i) {
        if (chain.names[i] == "Crypt") continue;
        // Until a Crypt is skipped, each entry is already in place and is not moved onto itself.
        if (kept != i) {
            chain.names[kept] = std::move(chain.names[i]);
            chain.params[kept] = std::move(chain.params[i]);
        }
        ++kept;
    }
    chain.names.resize(kept);
    chain.params.resize(kept);  // parameters beyond the filters are never read
    return filters::apply_filters(data, chain.names, chain.params, limit, produced);
}

}  // namespace folivant::parser::reader
