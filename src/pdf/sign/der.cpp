/*
 * A minimal DER encoder. append_length and append_arc produce the definite-length and base-128 arc
 * forms. tlv and tlv_of wrap content in a tag and length, and set_of orders the elements of a SET
 * OF. der_uint and der_oid build primitive values, and der_header reads one header back. Each
 * builder returns a fresh byte vector, and callers nest them bottom-up.
 */
#include "pdf/sign/der.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "cos/bytes_less.hpp"

namespace folivant::pdf::sign {

namespace {

void append_length(cos::Bytes& out, std::size_t len) {
    if (len < 0x80) {
        out.push_back(static_cast<std::uint8_t>(len));
        return;
    }
    std::uint8_t digits[sizeof(std::size_t)];
    std::size_t n = 0;
    // Length bytes are collected least significant first and then pushed in reverse; the loop
    // stops at zero, so no leading zero bytes appear. For example, 300 = 0x012C encodes as 82 01
    // 2C.
    for (std::size_t v = len; v != 0; v >>= 8) digits[n++] = static_cast<std::uint8_t>(v & 0xFF);
    out.push_back(static_cast<std::uint8_t>(0x80 + n));
    while (n > 0) out.push_back(digits[--n]);
}

// Base-128 digits, most significant first, the high bit marking "more".
void append_arc(cos::Bytes& out, std::uint64_t arc) {
    // Ten 7-bit digits cover 64 bits. The do-while makes 0 encode as one 0x00 byte, and 840
    // encodes as 86 48.
    std::uint8_t digits[10];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<std::uint8_t>(arc & 0x7F);
        arc >>= 7;
    } while (arc != 0);
    while (n > 1) out.push_back(static_cast<std::uint8_t>(digits[--n] | 0x80));
    out.push_back(digits[0]);
}

}  // namespace

cos::Bytes tlv(std::uint8_t tag, cos::ByteView content) {
    cos::Bytes out;
    // The extra 10 bytes cover the tag and at most nine length bytes.
    out.reserve(content.size() + 10);
    out.push_back(tag);
    append_length(out, content.size());
    cos::append(out, content);
    return out;
}

cos::Bytes tlv_of(std::uint8_t tag, std::initializer_list<cos::ByteView> pieces) {
    std::size_t total = 0;
    for (const auto piece : pieces) total += piece.size();
    cos::Bytes out;
    out.reserve(total + 10);
    out.push_back(tag);
    append_length(out, total);
    for (const auto piece : pieces) cos::append(out, piece);
    return out;
}

cos::Bytes set_of(std::vector<cos::Bytes> elements, std::uint8_t tag) {
    // Elements are sorted by cos::BytesLess over their whole encodings; duplicates are kept.
    std::sort(elements.begin(), elements.end(), cos::BytesLess{});
    cos::Bytes content;
    for (const auto& e : elements) cos::append(content, e);
    return tlv(tag, content);
}

cos::Bytes der_uint(std::uint64_t value) {
    cos::Bytes content;
    for (int shift = 56; shift >= 0; shift -= 8) {
        const auto byte = static_cast<std::uint8_t>((value >> shift) & 0xFF);
        // Leading zero bytes are skipped, except the last, so 0 still encodes as 02 01 00.
        if (content.empty() && byte == 0 && shift != 0) continue;
        // A zero is prepended when the top bit is set, so the INTEGER stays non-negative: 128
        // becomes 02 02 00 80.
        if (content.empty() && (byte & 0x80) != 0) content.push_back(0);
        content.push_back(byte);
    }
    return tlv(der_tag::integer, content);
}

std::expected<cos::Bytes, std::string> der_oid(std::string_view dotted) {
    const auto invalid = [&](std::string_view why) {
        return std::unexpected("invalid OID \"" + std::string(dotted) + "\": " + std::string(why));
    };
    std::vector<std::uint64_t> arcs;
    std::size_t pos = 0;
    while (true) {
        // find returns npos when there is no further dot, which min turns into the end of the
        // string, so the last arc is read too.
        const std::size_t dot = std::min(dotted.find('.', pos), dotted.size());
        const std::string_view part = dotted.substr(pos, dot - pos);
        std::uint64_t arc = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), arc);
        // This rejects empty arcs ("1..2", a trailing dot), non-digits, signs and values above the
        // 64-bit range.
        if (part.empty() || ec != std::errc{} || end != part.data() + part.size()) {
            return invalid("arcs must be decimal numbers");
        }
        arcs.push_back(arc);
        if (dot == dotted.size()) break;
        pos = dot + 1;
    }
    if (arcs.size() < 2) return invalid("at least two arcs are needed");
    if (arcs[0] > 2) return invalid("the first arc must be 0, 1 or 2");
    if (arcs[0] < 2 && arcs[1] >= 40) return invalid("the second arc must be below 40");
    // The first subidentifier is arcs[0] * 40 + arcs[1], at most arcs[1] + 80, so this bound
    // prevents overflow. For example, 1.2.840 starts with 42 (0x2A).
    if (arcs[1] > std::numeric_limits<std::uint64_t>::max() - 80) return invalid("arc too large");

    cos::Bytes content;
    append_arc(content, arcs[0] * 40 + arcs[1]);
    for (std::size_t i = 2; i < arcs.size(); ++i) append_arc(content, arcs[i]);
    return tlv(der_tag::oid, content);
}

std::optional<DerHeader> der_header(cos::ByteView data) {
    if (data.size() < 2) return std::nullopt;
    const std::uint8_t first = data[1];
    if (first < 0x80) return DerHeader{2, data[0], first};
    const std::size_t n = first & 0x7F;
    // 0x80 (indefinite length) and lengths of more than four bytes are refused; the content length
    // is not checked against what follows.
    if (n == 0 || n > 4 || data.size() < 2 + n) return std::nullopt;
    std::size_t len = 0;
    for (std::size_t i = 0; i < n; ++i) len = (len << 8) | data[2 + i];
    return DerHeader{2 + n, data[0], len};
}

}  // namespace folivant::pdf::sign
