#pragma once
// The one number format of every content stream we write. It differs from
// the real-number form of object serialisation: at most four decimals.

#include "cos/bytes.hpp"

namespace folivant::graphics {

class Content;

// Non-finite values write "0"; magnitudes are held to the bound of object
// serialisation (cos::serialize::max_real), so that every reader takes the
// number; integral values write as integers; everything else is fixed-point
// with four decimals, correctly rounded (exact ties to even), trailing zeros
// and point trimmed.
void write_num(cos::Bytes& out, double x);
void write_num(Content& content, double x);

}  // namespace folivant::graphics
