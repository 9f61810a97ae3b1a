#pragma once
// Bytes as hexadecimal text and back, for known-answer tables and checkers
// that speak hexadecimal.

#include <string>
#include <string_view>

#include "cos/bytes.hpp"

namespace fvtest {
namespace cos = folivant::cos;

// Two lowercase digits per byte.
std::string hex(cos::ByteView bytes);

// Pairs of digits in either case; white space between them is skipped, and
// an odd last digit is dropped.
cos::Bytes unhex(std::string_view digits);

}  // namespace fvtest
