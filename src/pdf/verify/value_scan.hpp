#pragma once
// The value after an object header or a `trailer` keyword, cut into tokens
// exactly as the tokeniser cuts them but without building tokens or
// objects: how far it reaches, and the few entries that decide where a
// stream's data end and which cross-reference sections a file names. One
// pass over every object of a file costs little more than reading its
// bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cos/bytes.hpp"

namespace folivant::pdf::verify {

inline constexpr std::uint64_t unknown_end = UINT64_MAX;
// A stream length that may end anywhere: a negative or unreadable number,
// which readers wrap, cut or take as they each do.
inline constexpr std::int64_t any_length = -1;

struct ValueScan {
    std::uint64_t end = unknown_end;      // just past it (past `stream` for a stream); unknown: it never ends
    bool unclosed = false;                // an `endobj` came before its outermost container closed
    // A vertical tab stood between its tokens: readers that take it for a
    // blank and readers that take it for part of a word cut the value
    // apart differently.
    bool odd = false;
    // It is a lone number: the length it gives a stream that names it (a
    // real cut to its integer part, as readers that take reals do).
    std::optional<std::int64_t> integer;
    // It is a lone reference: the number it names (none when out of range).
    std::optional<std::uint32_t> reference;
    bool dict = false;                    // it is a dictionary
    // Where a stream's data begin: just after the line end that follows
    // `stream` (CR LF or LF), where every reader begins them; without one,
    // each place some reader begins them (right after the keyword, after a
    // lone CR, after every blank, a few hundred at most).
    std::vector<std::uint64_t> data;
    std::vector<std::int64_t> lengths;        // direct /Length values of the outermost dictionary, as `integer`
    std::vector<std::uint32_t> length_refs;   // the numbers its /Length references name
    // Some /Length of the outermost dictionary holds neither a number nor
    // a reference that can be followed.
    bool length_unreadable = false;
    std::vector<std::int64_t> links;          // its direct /Prev and /XRefStm values
    // No /Filter names a filter: a reader may take the stream's data
    // straight from the file.
    bool raw = true;
    // The first filter each /Filter entry names, as it is spelt, and the
    // numbers those given through a reference name.
    std::vector<std::string> filters;
    std::vector<std::uint32_t> filter_refs;
    // Some /Filter entry names an image filter (DCT, JPX, JBIG2, CCITT fax)
    // anywhere in its chain.
    bool image_filter = false;
    // The numbers the references among the elements of /Filter arrays name.
    std::vector<std::uint32_t> chain_refs;
    // The outermost dictionary has one /Subtype, and it is the name /Image.
    bool image_subtype = false;
};

// Reads the value at `pos` (blanks and comments first) up to the end of
// `data`, `pos` left after it. A value cut by the end of `data` never
// ends; an `endobj` inside a container stops the reading there and leaves
// the value unclosed (a reader that ignores `endobj` reads on to close
// it); a `stream` inside a container leaves its end unknown, as readers
// differ on it.
ValueScan scan_value(cos::ByteView data, std::size_t& pos);

}  // namespace folivant::pdf::verify
