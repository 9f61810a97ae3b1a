#pragma once
// How the readers of a page (text extraction, search, rendering) read the
// streams whose loss would change their answer: page content, forms, Type3
// glyph procedures, annotation appearances, ToUnicode maps, font programs.
//
// A stream decodes the first time within a bound of its own (its stored
// bytes times filters::max_expansion, filters/expansion.hpp), so that a
// document of many heavy pages is read whole while a decompression bomb
// costs little. Every further reading of it costs what the first produced,
// through all its filters together, or its stored bytes where they are
// more (a form drawn again, pages sharing one content stream or form):
//  - a reading after the first on the same page takes it from the page's
//    allowance, so that content one page reads over and over costs no more
//    than the file allows;
//  - every reading after the first in the call (on this page or a later
//    one) takes it from the call's allowance, a larger one, so that a form
//    or content that every page of a long document shares is read for
//    each page, while a small file naming one large stream on page after
//    page still stops.
// A stream refused for any of these limits is not skipped in silence: the
// first refusal is kept, the reader reads nothing more and its call fails
// naming it. Data that are merely damaged are left out, as viewers leave
// them out.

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
    // What the call may read again, as a multiple of the file's size
    // besides the page's floor: as much as the file's streams may decode
    // the first time.
    static constexpr std::size_t call_factor = 4096;

    // Reads for one page until begin_page() starts the next.
    explicit StreamReads(const PdfReader& reader);

    // What one page may read again: 64 MiB and 64 times the file's size.
    static std::size_t page_allowance(std::size_t input_size) { return DecodeBudget::for_input(input_size); }
    // What one call may read again: 64 MiB and call_factor times the
    // file's size.
    static std::size_t call_allowance(std::size_t input_size);

    // The readings that follow are those of the next page: its allowance is
    // whole again, and a stream it reads costs it nothing the first time.
    void begin_page();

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
    // Refuses the stream of `role` for `reason`.
    void refuse(const StreamRole& role, std::string reason);
    bool refused() const { return refusal_.has_value(); }
    const std::optional<Refusal>& refusal() const { return refusal_; }

    const PdfReader& reader() const { return reader_; }

private:
    // A stream read before: what one more reading costs, and the last page
    // that read it.
    struct Read {
        std::size_t cost = 0;
        std::size_t page = 0;
    };

    // Charges one more reading of a stream read before; false when refused.
    bool charge(Read& read, const StreamRole& role);

    const PdfReader& reader_;
    std::unordered_map<const cos::object::Stream*, Read> reads_;
    std::size_t page_ = 0;
    std::size_t page_left_;
    std::size_t call_left_;
    std::optional<Refusal> refusal_;
};

}  // namespace folivant::parser::reader
