#pragma once
// How far a reader reads encoded data. Ghostscript takes content through
// its filters straight from the file, without holding them to /Length: a
// first filter whose data have not ended where the stream's do reads on
// over what follows in the file (a deflate stored block or a RunLength
// literal run copies it as it stands, and a Flate stream that writers only
// flushed decodes `endstream` and what comes after it), up to the filter's
// own end of data or the first byte its decoding fails at.

#include <cstddef>
#include <string_view>

#include "cos/bytes.hpp"

namespace folivant::pdf::verify {

struct FilterReach {
    std::size_t at = 0;  // just past the last byte a reader takes
    bool ended = false;  // at the filter's end of data, not at a failure or the bytes' end
};

// How far into `bytes` (the data, then whatever follows them) a reader
// takes the data of the filter named `filter` (full name or abbreviation):
// Flate, RunLength, LZW, ASCII85 and ASCIIHex are walked as their decoders
// read them, failing where those fail or later, never sooner; DCT data end
// with the end-of-image mark a JPEG decoder reads their segments to (not
// one inside a segment, such as a thumbnail's or a comment's); a crypt
// filter, which may pass the data on as they stand, and any other, reach
// the end of the bytes.
FilterReach filter_reach(std::string_view filter, cos::ByteView bytes);

// Ghostscript reads content through the filter from the file, as far as
// filter_reach walks it: the filters above but DCT, and a crypt filter. A
// name no reader knows reads nothing; image filters are not walked (see
// is_image_filter).
bool read_as_content(std::string_view filter);

// DCT, JPX, JBIG2 or CCITT fax, by full name or abbreviation: Ghostscript
// reads the file on through such a filter's decoder wherever its data
// have not ended, and data that decode to content can be made to end
// anywhere, so content through one of them reaches the end of the file.
bool is_image_filter(std::string_view filter);

}  // namespace folivant::pdf::verify
