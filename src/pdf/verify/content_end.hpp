#pragma once
// Where content a reader takes straight from the file leaves it: after its
// last token, or inside a string or an inline image's data that Ghostscript
// reads on past the data, from the file.

#include <cstddef>
#include <cstdint>

#include "cos/bytes.hpp"

namespace folivant::pdf::verify {

// Where content cut into tokens leaves a reader.
struct ContentEnd {
    enum class State : std::uint8_t {
        Closed,     // after its last token
        Endstream,  // at an `endstream` keyword, `at` just past it
        // Inside a literal string with `depth` parentheses open, begun at
        // `at`: Ghostscript reads unfiltered content on from the file past
        // its data until the string closes, then takes what follows as
        // content up to an `endstream`; a string that never closes shows
        // nothing.
        InString,
        // Inside an inline image whose samples some reader may count past
        // the data, or end elsewhere than others (a filter, a colour space
        // only the resources name, a key given twice...).
        InImage,
    };
    State state = State::Closed;
    std::size_t at = 0;
    std::uint64_t depth = 0;
};

// Data a reader takes straight from the file, cut into tokens as content.
ContentEnd content_end(cos::ByteView data);

// Content cut from `from` up to its first `endstream`, as a reader goes
// on past a string that closed there.
ContentEnd content_until_endstream(cos::ByteView data, std::size_t from);

}  // namespace folivant::pdf::verify
