/*
 * Builds compact JSON text. json_escape makes string content safe to quote, and append_double and
 * a private integer helper format numbers. Writer appends every token to one string. Writer keeps
 * a stack of flags, one per open object or array, each saying whether that container has no member
 * yet; before_value reads the top flag to place commas, and after_key_ stops a comma from going
 * between a key and its value. Calls must nest: each begin_* needs its end_*, and each key needs
 * exactly one value call after it.
 */
#include "ffi/json.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace folivant::pdf_ffi::verify {

std::string json_escape(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                if (b < 0x20) {
                    out += "\\u00";
                    out.push_back(hex[b >> 4]);
                    out.push_back(hex[b & 0x0F]);
                } else {
                    out.push_back(c);
                }
        }
    }
    return out;
}

}  // namespace folivant::pdf_ffi::verify

namespace folivant::pdf_ffi::json {

namespace {

// 24 characters hold every 64-bit integer with its sign.
template <typename Integer>
void append_integer(std::string& out, Integer value) {
    std::array<char, 24> buf;
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    (void)ec;
    // to_chars writes no terminator, so end marks where the digits stop.
    out.append(buf.data(), end);
}

}  // namespace

void append_double(std::string& out, double value) {
    // NaN and both infinities have no JSON form, so they are written as null.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // Shortest round-trip digits in fixed notation: 1e21 keeps all its zeros.
    std::array<char, 400> buf;
    // With fixed format and no precision, to_chars gives the shortest digits that read back as the
    // same double. For example 0.1 gives 0.1, and 1e21 gives a 1 followed by 21 zeros.
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    (void)ec;
    out.append(buf.data(), end);
}

// Puts a comma between siblings. Right after a key it only clears after_key_, because the key
// already placed the member's comma. Inside a container it writes a comma unless the container is
// still empty, and then marks it non-empty. At top level, with an empty stack, it writes nothing.
// For [1,2], the first number sees true and writes no comma; the second sees false and writes ','.
void Writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) out_.push_back(',');
        first_.back() = false;
    }
}

// An opening bracket counts as a value in the enclosing container, so it takes its comma first,
// then pushes a fresh flag for the new container.
Writer& Writer::open(char bracket) {
    before_value();
    out_.push_back(bracket);
    first_.push_back(true);
    return *this;
}

// Closing writes no comma and leaves after_key_ alone; it only drops the closed container's flag.
Writer& Writer::close(char bracket) {
    out_.push_back(bracket);
    first_.pop_back();
    return *this;
}

Writer& Writer::begin_object() { return open('{'); }
Writer& Writer::end_object() { return close('}'); }
Writer& Writer::begin_array() { return open('['); }
Writer& Writer::end_array() { return close(']'); }

// The key takes the member's comma. Setting after_key_ makes the next value call skip its own
// comma check.
Writer& Writer::key(std::string_view name) {
    before_value();
    out_.push_back('"');
    out_ += verify::json_escape(name);
    out_ += "\":";
    after_key_ = true;
    return *this;
}

Writer& Writer::string(std::string_view text) {
    before_value();
    out_.push_back('"');
    out_ += verify::json_escape(text);
    out_.push_back('"');
    return *this;
}

Writer& Writer::optional_string(const std::optional<std::string>& text) {
    // Both branches go through a value method, so the comma logic runs once either way.
    return text ? string(*text) : null();
}

Writer& Writer::number(double value) {
    before_value();
    append_double(out_, value);
    return *this;
}

Writer& Writer::unsigned_number(std::uint64_t value) {
    before_value();
    append_integer(out_, value);
    return *this;
}

Writer& Writer::integer(std::int64_t value) {
    before_value();
    append_integer(out_, value);
    return *this;
}

Writer& Writer::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
    return *this;
}

Writer& Writer::null() {
    before_value();
    out_ += "null";
    return *this;
}

}  // namespace folivant::pdf_ffi::json
