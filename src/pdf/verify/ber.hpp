#pragma once
// Reading BER, as CMS allows it: signers built on Java and NSS libraries
// write their containers with indefinite lengths (30 80 ... 00 00) and
// constructed strings. Such an element is re-encoded in DER, which the
// strict readers then decode; the signed attributes are signed in DER, so
// the DER form is also what their signature is checked over. Both readers
// here walk the input with a stack of their own: nesting depth costs heap,
// never call stack.

#include <cstddef>
#include <optional>

#include "cos/bytes.hpp"

namespace folivant::pdf::verify::ber {

// Where the element at the front of `bytes` lies: the size of its header,
// and its whole size (for an indefinite length, up to and with the
// end-of-contents octets that close it). Only an indefinite length makes
// the reader look inside.
struct Span {
    std::size_t header = 0;
    std::size_t size = 0;
    bool indefinite = false;

    // The bytes between the header and the end (or its end-of-contents).
    cos::ByteView content(cos::ByteView bytes) const {
        return bytes.subspan(header, size - header - (indefinite ? 2 : 0));
    }
};
std::optional<Span> span(cos::ByteView bytes);

// The element at the front of `bytes`, every element inside it read as
// well, in DER: definite lengths in their shortest form, and the strings
// of the universal types that BER lets a writer cut into pieces (OCTET
// STRING, BIT STRING, the character strings and times) joined into one.
// The order of elements is kept, and nothing below the encoding changes:
// a SET OF is not sorted and context-specific tags are kept as they are.
// None when any element is malformed or runs past its enclosing one.
struct Der {
    std::size_t size = 0;                // the bytes of the input it took
    std::optional<cos::Bytes> rewritten;  // none when those bytes are DER already
};
std::optional<Der> to_der(cos::ByteView bytes);

}  // namespace folivant::pdf::verify::ber
