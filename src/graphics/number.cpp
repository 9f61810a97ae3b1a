#include "graphics/number.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "cos/serialize.hpp"
#include "graphics/content.hpp"

namespace folivant::graphics {

namespace {

void append_chars(cos::Bytes& out, const char* begin, const char* end) {
    out.insert(out.end(), begin, end);
}

}  // namespace

void write_num(cos::Bytes& out, double x) {
    if (!std::isfinite(x)) {
        out.push_back('0');
        return;
    }
    // Beyond this bound readers no longer agree on the value.
    x = std::clamp(x, -cos::serialize::max_real, cos::serialize::max_real);
    // Coordinates, sizes and ids are mostly integral: the short road.
    if (x == std::trunc(x)) {
        std::array<char, 24> buf;
        const auto r = std::to_chars(buf.data(), buf.data() + buf.size(),
                                     static_cast<std::int64_t>(x));
        append_chars(out, buf.data(), r.ptr);
        return;
    }
    // Ten integer digits at most, a sign, a point and four decimals.
    // to_chars with a precision rounds from the exact binary value, ties to
    // even, independent of the host's locale.
    std::array<char, 24> buf;
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x,
                                 std::chars_format::fixed, 4);
    std::string_view text(buf.data(), static_cast<std::size_t>(r.ptr - buf.data()));
    while (text.ends_with('0')) text.remove_suffix(1);
    while (text.ends_with('.')) text.remove_suffix(1);
    append_chars(out, text.data(), text.data() + text.size());
}

void write_num(Content& content, double x) { write_num(content.buf_, x); }

}  // namespace folivant::graphics
