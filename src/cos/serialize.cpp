/*
 * Appends the PDF byte form of COS objects to a caller's Bytes buffer, after whatever it already
 * holds. Object::write_to dispatches on the held kind and recurses into arrays, dictionaries and
 * streams. Numbers go through write_int and write_real, and names and strings go through their own
 * write_to, which does the escaping.
 */
#include "cos/serialize.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "cos/object.hpp"

namespace folivant::cos::serialize {

void write_int(Bytes& out, std::int64_t value) {
    // Any int64 fits in 24 chars (19 digits and a sign), so to_chars cannot run out of room.
    std::array<char, 24> buf;
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    (void)ec;
    append(out, std::string_view(buf.data(), static_cast<std::size_t>(end - buf.data())));
}

double computed(double value) {
    // NaN stores 0, and anything beyond ±max_real, infinities included, is clamped: 5e9 becomes
    // 2147483647.
    return std::isnan(value) ? 0.0 : std::clamp(value, -max_real, max_real);
}

void write_real(Bytes& out, double value) {
    if (std::isnan(value)) {
        append(out, "0");
        return;
    }
    value = std::clamp(value, -max_written_real, max_written_real);
    const double magnitude = std::fabs(value);
    // Whole values under 1e15 take the integer path: 3.0 writes "3" and -0.0 writes "0".
    if (value == std::trunc(value) && magnitude < 1e15) {
        write_int(out, static_cast<std::int64_t>(value));
        return;
    }
    int precision = 6;
    // Below 1e-6 the number of decimals grows with the leading zeros. For 1.23e-7 it is ceil(6.91)
    // + 6 = 13, printing "0.0000001230000", which is trimmed to "0.000000123". The cap of 16
    // leaves magnitudes below about 1e-16 as zero.
    if (value != 0.0 && magnitude < 1e-6) {
        const double wanted = std::ceil(-std::log10(magnitude)) + 6;
        precision = static_cast<int>(std::clamp(wanted, 6.0, 16.0));
    }
    // 39 integer digits at most, a sign, a point and 16 decimals.
    std::array<char, 64> buf;
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                   std::chars_format::fixed, precision);
    (void)ec;
    // A precision of at least 6 always prints a point, so trimming stops there or at the last
    // nonzero digit: "0.500000" becomes "0.5".
    std::string_view text(buf.data(), static_cast<std::size_t>(end - buf.data()));
    while (text.back() == '0') text.remove_suffix(1);
    if (text.back() == '.') text.remove_suffix(1);
    append(out, text);
    // Whole values reach this path only from 1e15 up. Those at or above 2^63 come out as bare
    // digits, such as "100000000000000000000" for 1e20, and get ".0" back here.
    constexpr double integer_reach = 9223372036854775808.0;  // 2^63
    if (magnitude >= integer_reach && text.find('.') == std::string_view::npos) append(out, ".0");
}

}  // namespace folivant::cos::serialize

namespace folivant::cos::name {

namespace {

// Bytes outside 0x21–0x7E, the PDF delimiters and '#' itself must be written as #XX.
bool needs_escape(std::uint8_t b) {
    if (b < 0x21 || b > 0x7E) return true;
    switch (b) {
        case '#': case '%': case '(': case ')': case '/': case '<':
        case '>': case '[': case ']': case '{': case '}':
            return true;
        default:
            return false;
    }
}

constexpr char upper_hex[] = "0123456789ABCDEF";

}  // namespace

void Name::write_to(Bytes& out) const {
    out.push_back('/');
    for (const char c : text) {
        const auto b = static_cast<std::uint8_t>(c);
        // An escape is '#' plus two uppercase hex digits, high nibble first: a space writes "#20".
        if (needs_escape(b)) {
            out.push_back('#');
            out.push_back(static_cast<std::uint8_t>(upper_hex[b >> 4]));
            out.push_back(static_cast<std::uint8_t>(upper_hex[b & 0x0F]));
        } else {
            out.push_back(b);
        }
    }
}

}  // namespace folivant::cos::name

namespace folivant::cos::string {

namespace {

constexpr char upper_hex[] = "0123456789ABCDEF";

// Named escapes come first; other control and non-ASCII bytes go out as three octal digits, so
// 0xFF splits into 3, 7, 7 and writes "\377".
void write_literal_byte(Bytes& out, std::uint8_t b) {
    const char* escape = nullptr;
    switch (b) {
        case 0x08: escape = "\\b"; break;
        case 0x09: escape = "\\t"; break;
        case 0x0A: escape = "\\n"; break;
        case 0x0C: escape = "\\f"; break;
        case 0x0D: escape = "\\r"; break;
        case '(': escape = "\\("; break;
        case ')': escape = "\\)"; break;
        case '\\': escape = "\\\\"; break;
        default: break;
    }
    if (escape != nullptr) {
        append(out, escape);
    } else if (b < 0x20 || b > 0x7E) {
        out.push_back('\\');
        out.push_back(static_cast<std::uint8_t>('0' + (b >> 6)));
        out.push_back(static_cast<std::uint8_t>('0' + ((b >> 3) & 7)));
        out.push_back(static_cast<std::uint8_t>('0' + (b & 7)));
    } else {
        out.push_back(b);
    }
}

}  // namespace

void PdfString::write_to(Bytes& out) const {
    // The hex form writes two uppercase digits per byte between angle brackets; an empty string
    // writes "<>".
    if (hex) {
        out.reserve(out.size() + bytes.size() * 2 + 2);
        out.push_back('<');
        for (const char c : bytes) {
            const auto b = static_cast<std::uint8_t>(c);
            out.push_back(static_cast<std::uint8_t>(upper_hex[b >> 4]));
            out.push_back(static_cast<std::uint8_t>(upper_hex[b & 0x0F]));
        }
        out.push_back('>');
        return;
    }
    out.push_back('(');
    for (const char c : bytes) write_literal_byte(out, static_cast<std::uint8_t>(c));
    out.push_back(')');
}

}  // namespace folivant::cos::string

namespace folivant::cos::object {

namespace {

// Each entry is preceded by one space, so an empty dictionary writes "<< >>".
void write_dict_entries(const Dict& dict, Bytes& out) {
    for (const DictEntry& entry : dict) {
        out.push_back(' ');
        entry.key.write_to(out);
        out.push_back(' ');
        entry.value.write_to(out);
    }
}

void write_dict(const Dict& dict, Bytes& out) {
    append(out, "<<");
    write_dict_entries(dict, out);
    append(out, " >>");
}

// The data goes out raw between "stream\n" and "\nendstream"; a supplied length is its byte count,
// e.g. " /Length 42".
void write_stream(const Stream& stream, Bytes& out) {
    append(out, "<<");
    write_dict_entries(stream.dict, out);
    // The serialiser supplies /Length when the dictionary has none; an
    // existing one is written as it is, whatever it says.
    if (!stream.dict.contains_key("Length")) {
        append(out, " /Length ");
        serialize::write_int(out, static_cast<std::int64_t>(stream.data.size()));
    }
    append(out, " >>\nstream\n");
    append(out, stream.data);
    append(out, "\nendstream");
}

}  // namespace

void Object::write_to(Bytes& out) const {
    switch (kind()) {
        case Kind::Null: append(out, "null"); break;
        case Kind::Bool: append(out, std::get<bool>(value_) ? "true" : "false"); break;
        case Kind::Integer: serialize::write_int(out, std::get<std::int64_t>(value_)); break;
        case Kind::Real: serialize::write_real(out, std::get<double>(value_)); break;
        case Kind::Name: std::get<Name>(value_).write_to(out); break;
        case Kind::String: std::get<PdfString>(value_).write_to(out); break;
        // Items are separated by single spaces, with none inside the brackets: "[1 2 /A]", or "[]"
        // when empty.
        case Kind::Array: {
            out.push_back('[');
            bool first = true;
            for (const Object& item : std::get<Array>(value_)) {
                if (!first) out.push_back(' ');
                first = false;
                item.write_to(out);
            }
            out.push_back(']');
            break;
        }
        case Kind::Dict: write_dict(std::get<Dict>(value_), out); break;
        case Kind::Stream: write_stream(std::get<Stream>(value_), out); break;
        case Kind::Reference: {
            // Number, generation and R, e.g. "12 0 R".
            const Reference r = std::get<Reference>(value_);
            serialize::write_int(out, r.num);
            out.push_back(' ');
            serialize::write_int(out, r.gen);
            append(out, " R");
            break;
        }
    }
}

}  // namespace folivant::cos::object
