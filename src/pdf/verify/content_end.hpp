#pragma once
// Where content a reader takes straight from the file leaves it: after its
// last token, or inside a string or an inline image's data that Ghostscript
// reads on past the data, from the file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "cos/bytes.hpp"
#include "pdf/verify/string_closes.hpp"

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
        // the data, or end elsewhere than others (a filter whose data do
        // not end, a colour space only the resources name, a key given
        // twice...).
        Unsure,
    };
    State state = State::Closed;
    std::size_t at = 0;
    std::uint64_t depth = 0;
};

// Data a reader takes straight from the file, cut into tokens as content.
ContentEnd content_end(cos::ByteView data);

// Content of `data` cut from given places up to its first `endstream`, as
// a reader goes on past a string that closed there. A place passed on the
// way from an earlier one answers at once, so that any number of places
// cost about one pass over the data.
class ContentAfter {
public:
    // `closes` tells where long strings in `data` close.
    ContentAfter(cos::ByteView data, const StringCloses& closes) : data_(data), closes_(closes) {}

    // From `from`, paying `budget` for each byte cut; none once it runs
    // out.
    std::optional<ContentEnd> until_endstream(std::size_t from, std::size_t& budget);

private:
    cos::ByteView data_;
    const StringCloses& closes_;
    std::unordered_map<std::size_t, ContentEnd> passed_;  // by where a token begins
};

}  // namespace folivant::pdf::verify
