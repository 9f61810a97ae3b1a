#pragma once
// How the readers of a page (text extraction, search, rendering) read the
// streams whose loss would change their answer: page content, forms, Type3
// glyph procedures, annotation appearances, ToUnicode maps, font programs.
//
// A stream decodes the first time within a bound of its own (its stored
// bytes times filters::max_expansion, filters/expansion.hpp), so that a
// document of many heavy pages is read whole while a decompression bomb
// costs little. Every further reading of it in the call (a form drawn
// again, pages sharing one content stream) takes what the first produced
// from the reader's decode budget, so that content read over and over costs
// no more than the file allows. A stream refused for either limit is not
// skipped in silence: the first refusal is kept, the reader reads nothing
// more and its call fails naming it. Data that are merely damaged are left
// out, as viewers leave them out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/error.hpp"
#include "parser/reader/reader.hpp"

namespace folivant::parser::reader {

// Why a reader of a page stops: a stream refused for a limit, or the page
// itself past a limit of the reader.
struct Refusal {
    std::string what;  // "form XObject Fm0"; empty: the page itself
    std::optional<std::uint32_t> object;
    std::string reason;
    std::optional<std::size_t> page;  // 0-based, set by the caller that knows it

    // "page 3: form XObject Fm0 (object 12) not read: " and the reason; the
    // parts it lacks are left out.
    std::string message() const;
};

// What a stream is to its reader, named in its refusal.
struct StreamRole {
    std::string_view kind;  // "content stream", "form XObject", ...
    std::string_view name = {};  // a resource name (raw bytes), or empty
    const cos::object::Object* entry = nullptr;  // what led to it: its object number when a reference
};

// "its data cannot be decoded within N bytes (filter error: ...)".
std::string not_decoded_within(std::size_t limit, const error::PdfError& error);

class StreamReads {
public:
    // Each reading after the first costs this beyond what it decodes, so
    // that many readings of a tiny stream are counted too.
    static constexpr std::size_t cost_per_reading = 512;

    explicit StreamReads(const PdfReader& reader) : reader_(reader) {}

    // One reading of the stream's data. None when they are damaged, when a
    // limit refuses them (refusal() tells) and after any refusal.
    std::optional<cos::Bytes> decode(const cos::object::Stream& stream, const StreamRole& role);

    // One more reading of a stream whose data the caller kept from an
    // earlier decode: charged as decode would charge it; false when refused.
    bool again(const cos::object::Stream& stream, const StreamRole& role);

    // Every further reading of the stream costs `cost` instead of the bytes
    // it decoded (a ToUnicode map whose entries take more work than its
    // bytes).
    void weigh(const cos::object::Stream& stream, std::size_t cost);

    // Keeps the first refusal; later ones are dropped.
    void refuse(Refusal refusal);
    bool refused() const { return refusal_.has_value(); }
    const std::optional<Refusal>& refusal() const { return refusal_; }

    const PdfReader& reader() const { return reader_; }

private:
    bool charge(std::size_t cost, const StreamRole& role);

    const PdfReader& reader_;
    // The streams read so far, each with what one more reading costs.
    std::unordered_map<const cos::object::Stream*, std::size_t> costs_;
    std::optional<Refusal> refusal_;
};

}  // namespace folivant::parser::reader
