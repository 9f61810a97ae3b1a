#include "pdf/form/number_format.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "cos/serialize.hpp"

namespace folivant::pdf::form {

namespace {

// Non-finite values have no PDF form: NaN becomes 0 and everything is held
// to the range that object serialisation writes for reals.
double writable(double value) {
    if (std::isnan(value)) return 0;
    return std::clamp(value, -cos::serialize::max_real, cos::serialize::max_real);
}

}  // namespace

std::string two_decimals(double value) {
    // Ten integer digits at most, a sign, a point and two decimals.
    std::array<char, 48> buf;
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), writable(value),
                                         std::chars_format::fixed, 2);
    (void)ec;
    return std::string(buf.data(), end);
}

std::string shortest_decimal(double value) {
    // The longest fixed form of a double within the limit is a subnormal:
    // "0." and 326 further digits, with a sign.
    std::array<char, 340> buf;
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), writable(value),
                                         std::chars_format::fixed);
    (void)ec;
    return std::string(buf.data(), end);
}

}  // namespace folivant::pdf::form
