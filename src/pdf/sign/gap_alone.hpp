#pragma once
// A signer writes no signature its verifier rejects. The verifier takes
// the gap the byte ranges leave to be the signature's own only when no
// other piece of the file reaches into it under any reading
// (pdf/verify/extents.hpp); appended to a file whose stream has a length
// after which no `endstream` follows, or whose trailer is left open, the
// gap lies within that piece, which some readers read to the file's end.

#include <cstdint>
#include <span>

#include "cos/bytes.hpp"
#include "parser/reader/reader.hpp"
#include "pdf/sign/sign_error.hpp"

namespace folivant::pdf::sign {

// The gap [begin, end) of the signature dictionary whose header starts at
// `header` in `prepared` (the file `reader` opened, the update appended)
// lies in that dictionary alone; else Structure naming the piece that
// reaches into it, and saying whether a complete save makes the file
// signable: it does where lengths or an open value are to blame, not where
// the data of a stream the document holds read on (content through an
// image filter among them), which a save writes as they are, unless the
// document does not use that stream: optimising drops it. `pictures` are
// where the headers start of the images the update wrote that only its
// appearance draws, as images: `reader` does not know them, and readers
// hold them to their length.
SignResult<void> gap_stands_alone(cos::ByteView prepared, const parser::reader::PdfReader& reader,
                                  std::uint64_t header, std::uint64_t begin, std::uint64_t end,
                                  std::span<const std::uint64_t> pictures = {});

}  // namespace folivant::pdf::sign
