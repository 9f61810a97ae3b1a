#pragma once
// The two number forms of form fields: fixed two decimals in appearance
// streams, and the shortest exact decimal of a size in /DA strings.

#include <string>

namespace folivant::pdf::form {

// Rounded to nearest, both decimals always shown: 12 gives "12.00".
std::string two_decimals(double value);

// Shortest decimal that reads back as the same double, never an exponent,
// no point for integral values: 0 gives "0", 10.5 gives "10.5".
std::string shortest_decimal(double value);

}  // namespace folivant::pdf::form
