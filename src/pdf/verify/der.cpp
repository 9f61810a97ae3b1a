#include "pdf/verify/der.hpp"

#include <charconv>

namespace folivant::pdf::verify {

namespace {

// The length bytes after the tag: (length, header size), refusing the
// indefinite form and more than four length bytes.
struct Header {
    std::size_t length = 0;
    std::size_t size = 0;
};

std::optional<Header> read_header(cos::ByteView bytes) {
    if (bytes.size() < 2) return std::nullopt;
    const std::uint8_t first = bytes[1];
    if (first < 0x80) return Header{first, 2};
    const std::size_t n = first & 0x7F;
    if (n < 1 || n > 4 || bytes.size() < n + 2) return std::nullopt;
    std::size_t length = 0;
    for (std::size_t i = 0; i < n; ++i) length = (length << 8) | bytes[2 + i];
    return Header{length, n + 2};
}

}  // namespace

std::optional<Tlv> read_tlv(cos::ByteView bytes) {
    const auto header = read_header(bytes);
    if (!header || header->length > bytes.size() - header->size) return std::nullopt;
    return Tlv{bytes.subspan(header->size, header->length), bytes[0], bytes.subspan(header->size + header->length)};
}

namespace der {

std::optional<Element> next(cos::ByteView& rest) {
    const auto header = read_header(rest);
    if (!header) return std::nullopt;
    // Tag numbers of 31 and above take more bytes, which nothing here uses.
    if ((rest[0] & 0x1F) == 0x1F) return std::nullopt;
    // DER keeps the long form for lengths of 128 and more, without leading
    // zero bytes.
    if (header->size > 2 && (header->length < 0x80 || rest[2] == 0)) return std::nullopt;
    if (header->length > rest.size() - header->size) return std::nullopt;
    const std::size_t total = header->size + header->length;
    Element element{rest[0], rest.subspan(header->size, header->length), rest.first(total)};
    rest = rest.subspan(total);
    return element;
}

std::optional<Element> next(cos::ByteView& rest, std::uint8_t tag) {
    if (!at(rest, tag)) return std::nullopt;
    return next(rest);
}

bool at(cos::ByteView rest, std::uint8_t tag) { return !rest.empty() && rest[0] == tag; }

std::optional<Element> only(cos::ByteView bytes, std::uint8_t tag) {
    auto element = next(bytes, tag);
    if (!element || !bytes.empty()) return std::nullopt;
    return element;
}

std::optional<std::vector<Element>> elements(cos::ByteView content) {
    std::vector<Element> out;
    while (!content.empty()) {
        auto element = next(content);
        if (!element) return std::nullopt;
        out.push_back(*element);
    }
    return out;
}

bool minimal_integer(cos::ByteView content) {
    if (content.empty()) return false;
    if (content.size() == 1) return true;
    // A leading 00 or FF is padding unless the next byte needs it for the sign.
    const bool high = (content[1] & 0x80) != 0;
    return !((content[0] == 0x00 && !high) || (content[0] == 0xFF && high));
}

std::optional<std::string> oid_text(cos::ByteView content) {
    if (content.empty() || (content.back() & 0x80) != 0) return std::nullopt;
    std::string out;
    std::uint64_t arc = 0;
    bool first = true;
    bool start = true;  // at the first byte of an arc
    for (const std::uint8_t b : content) {
        if (start && b == 0x80) return std::nullopt;  // a leading zero group
        if (arc > (UINT64_MAX >> 7)) return std::nullopt;
        arc = (arc << 7) | (b & 0x7F);
        start = (b & 0x80) == 0;
        if (!start) continue;
        std::uint64_t value = arc;
        if (first) {
            const std::uint64_t top = arc < 40 ? 0 : arc < 80 ? 1 : 2;
            out += static_cast<char>('0' + top);
            value = arc - 40 * top;
            first = false;
        }
        char digits[24];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
        (void)ec;
        out += '.';
        out.append(digits, end);
        arc = 0;
    }
    return out;
}

std::optional<std::string> algorithm(const Element& element) {
    if (element.tag != sequence) return std::nullopt;
    cos::ByteView rest = element.content;
    const auto id = next(rest, oid);
    if (!id) return std::nullopt;
    // At most one parameters element follows.
    if (!rest.empty() && (!next(rest) || !rest.empty())) return std::nullopt;
    return oid_text(id->content);
}

}  // namespace der

}  // namespace folivant::pdf::verify
