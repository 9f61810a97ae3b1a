#pragma once
// The object parser: tokens to objects, including indirect references and
// streams with their raw (still encoded) data.
//
// The parser works on the lexer's borrowed bytes, so a reader parses an
// indirect object at an offset by seeking a lexer over the whole file there;
// stream data are copied once, straight from those bytes into the Stream.

#include <cstddef>
#include <string>
#include <string_view>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/error.hpp"
#include "parser/lexer.hpp"

namespace folivant::parser::object {

// Arrays and dictionaries nest at most this deep below the outermost value
// (which is at depth 0). The parser keeps its own stack, so the C++ stack
// does not grow with the input.
inline constexpr std::size_t max_nesting = 200;

// The next object from the lexer; "unexpected end of input" when there is
// none. The lexer is left after the object (after `endstream` for a stream).
error::Result<cos::object::Object> parse_value(lexer::Lexer& lexer);

// The object that starts with `first`, a token already read, nested `depth`
// containers deep.
error::Result<cos::object::Object> parse_from(lexer::Token first, lexer::Lexer& lexer,
                                              std::size_t depth);

// Where a stream's data lie within `data`: [begin, end).
struct DataRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const DataRange&) const = default;
};

// Locates the data of a stream whose keyword `stream` ends at
// `after_keyword`: a direct /Length when `endstream` follows it (after
// blanks), else the first `endstream` (less one end-of-line marker), else
// everything to the end of `data`. Indirect lengths are never resolved.
DataRange locate_stream_data(cos::ByteView data, std::size_t after_keyword,
                             const cos::object::Dict& dict);

// A keyword as messages quote it: lossy UTF-8 between double quotes, with
// quotes, backslashes and control characters escaped.
std::string quote_keyword(std::string_view bytes);

}  // namespace folivant::parser::object
