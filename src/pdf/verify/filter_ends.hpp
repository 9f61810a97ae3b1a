#pragma once
// Whether a stream's encoded data end within the stream. Ghostscript takes
// content through its filters straight from the file, without holding
// them to /Length: a first filter whose data have not ended where the
// stream's do reads on over what follows in the file (a deflate stored
// block or a RunLength literal run copies it as it stands).

#include <cstddef>
#include <optional>
#include <string_view>

#include "cos/bytes.hpp"

namespace folivant::pdf::verify {

// True when the data of the filter named `filter` (full name or
// abbreviation) may go on past the end of `data`: a Flate stream that ends
// inside a block (one that ends where a block does, short of its last
// block, as writers that only flush leave it, counts as ended), RunLength
// or LZW data without their end-of-data code, ASCII85 data without `~>`,
// or data a reader may decode otherwise than these walks tell (a header,
// code or table that is not as the format wants). Other filters are taken
// to end with the data: ASCIIHex stops at the first byte of `endstream`
// that is no digit, and the image filters are not read as content.
bool filter_reads_on(std::string_view filter, cos::ByteView data);

// Just past the end of the filter's data within `data`, as a reader that
// reads on after them (an inline image's `EI`) finds it: a Flate stream's
// last block and checksum, RunLength's and LZW's end-of-data codes,
// ASCII85's `~>`, ASCIIHex's `>`, a JPEG's first end-of-image mark. None
// where they do not end within `data`, or for another filter.
std::optional<std::size_t> filter_data_end(std::string_view filter, cos::ByteView data);

}  // namespace folivant::pdf::verify
