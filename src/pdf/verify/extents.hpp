#pragma once
// Every stretch of a file that some reading of it may take as one piece,
// found by one scan of the whole file: each object header that any
// reader's rebuild may see (object_headers.hpp) or the reader read at,
// from the header to the farthest end any reader may give it (a stream's
// data to its first `endstream` and to the `endstream` that follows where
// each of its lengths ends, /Length followed through references; then its
// `endobj`, or as far as a reader that runs it as content reads on; the
// end of the file for a stream with a length after which no `endstream`
// follows, or with none, for content read through an image filter, and for
// a value still open at an `endobj`); each cross-reference
// section that a startxref, a trailer, /Prev or /XRefStm names; each
// dictionary after a `trailer` keyword. A signature's gap that lies in any
// of these but its own dictionary is something a reader could take for
// more than the signature's value.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cos/bytes.hpp"

namespace folivant::pdf::verify {

// What takes an extent past where its layout ends it.
enum class Reach : std::uint8_t {
    // Its layout alone: a length, a header, a value left open (a complete
    // save rewrites these).
    Layout,
    // Its data, read on past where they end (a complete save writes them
    // as they are).
    Data,
    // Content through an image filter, read to the end of the file (a
    // complete save writes such data and their filter as they are).
    ImageContent,
};

struct Extent {
    std::uint64_t begin = 0;  // its first token
    std::uint64_t end = 0;    // just past its last byte
    Reach reach = Reach::Layout;
    bool operator==(const Extent&) const = default;
};

// The length an object number holds for the reader (which knows the
// members of object streams), for an indirect /Length, its references
// followed: an integer, a real cut to its integer part, any_length for one
// negative or too large; none when it leads to no number.
using HeldInteger = std::function<std::optional<std::int64_t>(std::uint32_t)>;

// The filter an object number names for the reader, for a /Filter given
// through a reference: a name, or the first of an array of them (through
// references); none when it leads to no name.
using HeldFilter = std::function<std::optional<std::string>(std::uint32_t)>;

// How the reader takes the streams read at one header.
enum class Taken : std::uint8_t {
    Otherwise,   // as anything that may run as content (or not at all)
    AsImage,     // drawn as images alone, whatever their dictionaries say
    AsResource,  // as /XObject resources alone: images when their own /Subtype says so
    AsData,      // read whole as data alone (a profile, a font program, metadata...)
};

// What the reader knows of how streams are taken.
struct HeldStreams {
    // Whether the filter chain an object number holds for the reader (a
    // name, or an array of them, through references) holds an image filter;
    // true when it cannot tell. Unset: any may.
    std::function<bool(std::uint32_t)> chain_holds_image;
    // How the reader takes what it read at the header whose first token is
    // at the offset (stream_uses.hpp). Unset: otherwise, everywhere.
    std::function<Taken(std::uint64_t)> taken_at;
};

// The extents of `data`, ascending by begin, one per begin; `headers` are
// the offsets at which the reader read objects (white space and comments
// before a header allowed); `encrypted` says readers decrypt stream data
// before they read them. A /Filter through a reference `filter_of` does
// not tell may be any filter, or none. A stream that `streams` says the
// reader draws only as an image (as a resource, only when its own
// dictionary says /Subtype /Image, once) or reads only as data keeps the
// extent its layout gives it: readers hold it to its length. Any other
// stream is content to some reader: it reads on as far as a reader that
// runs it reads it, and through an image filter to the end of the file.
// None when the file is too tangled to tell them within a few passes over
// it (only hostile files are): then no gap can be placed.
std::optional<std::vector<Extent>> file_extents(cos::ByteView data, std::span<const std::uint64_t> headers,
                                                const HeldInteger& held, bool encrypted = false,
                                                const HeldFilter& filter_of = {}, const HeldStreams& streams = {});

// Where the first token at or after `offset` starts, past white space and
// comments; each byte looked at is taken from `budget`, and none is the
// answer once it runs out.
std::optional<std::uint64_t> token_start(cos::ByteView data, std::uint64_t offset, std::size_t& budget);

}  // namespace folivant::pdf::verify
