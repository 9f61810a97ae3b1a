#pragma once
// Where a signature stands in its file. The two byte ranges leave one gap,
// and it must be exactly the signature dictionary's own /Contents: a
// hexadecimal string, nothing but digits and white space, written right
// after the key (blanks between, no comment), inside the dictionary the
// reader read where the cross-reference data place it, and inside no other
// extent of the file (extents.hpp): no other object as any reader may
// delimit it, no cross-reference section, no trailer. A signature covers
// the whole document only when the string holds digits alone as well.
// Then no byte the signer did not sign can hold an object, a
// cross-reference section, page content or anything else a reader would
// take, whatever repair or reordering it does.

#include <cstdint>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "pdf/verify/verify.hpp"

namespace folivant::pdf::verify {

// The gap between the ranges of `range` is the /Contents of object
// `object_number`, read at the one place the reader's layout gives it, in
// the first range, where no other object was read, with nothing but blanks
// between the key and the value; that object is a
// dictionary that ends within the second range, whose /Contents decodes to
// `contents` and whose /ByteRange is `range` (or a reference the reader
// resolved to it); it equals `dict` (the
// dictionary the reader holds for it) entry for entry, where with
// `decrypted` (the reader decrypted the file's strings) any string equals
// any other; and no other extent of the file overlaps the gap. Every
// byte looked at is taken from the context's allowance.
bool gap_is_own_contents(FileContext& context, std::uint32_t object_number, const ByteRange& range,
                         cos::ByteView contents, const cos::object::Dict& dict, bool decrypted = false);

// The gap between the ranges of `range` holds hexadecimal digits alone
// between `<` and `>`, an even number of them. White space there is signed
// by no one, and a line end moves what readers that rebuild a damaged file
// line by line find around it; an odd digit is half a byte a reader may
// pad or drop. Either keeps a signature from covering the whole document.
// Every byte looked at is taken from the context's allowance.
bool gap_holds_digits_only(FileContext& context, const ByteRange& range);

}  // namespace folivant::pdf::verify
