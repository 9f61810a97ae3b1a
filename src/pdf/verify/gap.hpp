#pragma once
// Where a signature stands in its file. The two byte ranges leave one gap,
// and it must be exactly the signature dictionary's own /Contents: a
// hexadecimal string, nothing but digits and white space, inside a
// dictionary that itself begins in the first range. Then no byte the signer
// did not sign can hold an object, a cross-reference section or anything
// else a reader would take, whatever repair or reordering it does.

#include <cstdint>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "pdf/verify/verify.hpp"

namespace folivant::pdf::verify {

// The gap between the ranges of `range` is the /Contents of a dictionary of
// object `object_number` whose header stands in the first range and which
// ends within the second; that /Contents decodes to `contents` and its
// /ByteRange is `range`. When `dict` is given (the dictionary the reader
// holds for that object), the one found in the file must equal it entry
// for entry; with `decrypted` (the reader decrypted the file's strings)
// any string equals any other. Every byte looked at is taken from the
// context's allowance.
bool gap_is_own_contents(FileContext& context, std::uint32_t object_number, const ByteRange& range,
                         cos::ByteView contents, const cos::object::Dict* dict, bool decrypted = false);

}  // namespace folivant::pdf::verify
