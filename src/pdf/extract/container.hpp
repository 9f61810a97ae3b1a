#pragma once
// Arrays and dictionaries written in content (operands, an inline image's
// dictionary), read with a stack of their own however deep they nest, so
// that no input drives recursion.

#include <cstddef>
#include <functional>
#include <optional>

#include "cos/object.hpp"
#include "parser/lexer.hpp"

namespace folivant::pdf::extract {

// The next token of the content; none at its end (or once the reader
// stops reading).
using NextToken = std::function<std::optional<parser::lexer::Token>()>;

// Whether one more value may be kept; a value refused is read and dropped.
using KeepValue = std::function<bool()>;

// The array or dictionary after its opening bracket `open`, up to its close
// or the end of the tokens (each container then holds what was read of it).
// Containers nested in it deeper than `max_nesting` are read past by
// counting their brackets and dropped. In a dictionary, anything but a name
// where a key is due is passed over, a keyword value other than null, true
// and false reads as null, and a repeated key's value replaces the earlier
// one where it stands.
cos::object::Object read_container(parser::lexer::Token::Kind open, const NextToken& next, const KeepValue& keep,
                                   std::size_t max_nesting);

}  // namespace folivant::pdf::extract
