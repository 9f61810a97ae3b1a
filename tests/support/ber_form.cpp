/*
 * Re-encodes a run of DER elements in BER. element reads one header and its content, elements
 * splits a byte run into consecutive elements, and write recurses into each constructed element.
 * Three shape tests pick the elements that are copied byte for byte: signed X.509 structures,
 * issuer-and-serial pairs, and the values of an attribute. ber_form is the entry point and starts
 * from an empty output.
 */
#include "support/ber_form.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace fvtest {

namespace {

// One DER element: its tag, content and whole encoding.
struct Element {
    std::uint8_t tag = 0;
    cos::ByteView content;
    cos::ByteView whole;
};

// Reads one header. A short length is below 0x80; 0x81 to 0x84 is followed by that many big-endian
// length bytes. 0x80 (indefinite) and longer length fields give nothing. For 04 82 01 00 ..., n is
// 2, length is 256 and the header is four bytes.
std::optional<Element> element(cos::ByteView der) {
    if (der.size() < 2) return std::nullopt;
    std::size_t header = 2;
    std::size_t length = der[1];
    if (length >= 0x80) {
        const std::size_t n = length & 0x7F;
        if (n == 0 || n > 4 || der.size() < 2 + n) return std::nullopt;
        length = 0;
        for (std::size_t i = 0; i < n; ++i) length = (length << 8) | der[2 + i];
        header += n;
    }
    // The length is compared against what is left after the header, so a declared length past the
    // end gives nothing rather than a span out of range.
    if (length > der.size() - header) return std::nullopt;
    return Element{der[0], der.subspan(header, length), der.first(header + length)};
}

// Stops at the first element that does not parse, so any bytes after it are left out of the list.
std::vector<Element> elements(cos::ByteView der) {
    std::vector<Element> out;
    while (const auto e = element(der)) {
        out.push_back(*e);
        der = der.subspan(e->whole.size());
    }
    return out;
}

bool signed_x509(const Element& e) {
    if (e.tag != 0x30) return false;
    const auto parts = elements(e.content);
    return parts.size() == 3 && parts[0].tag == 0x30 && parts[1].tag == 0x30 && parts[2].tag == 0x03;
}

// IssuerAndSerialNumber ::= SEQUENCE { issuer Name, serialNumber INTEGER }.
bool issuer_and_serial(const Element& e) {
    if (e.tag != 0x30) return false;
    const auto parts = elements(e.content);
    return parts.size() == 2 && parts[0].tag == 0x30 && parts[1].tag == 0x02;
}

void append(cos::Bytes& out, cos::ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// Attribute ::= SEQUENCE { type OBJECT IDENTIFIER, values SET }.
bool attribute(const Element& e) {
    if (e.tag != 0x30) return false;
    const auto parts = elements(e.content);
    return parts.size() == 2 && parts[0].tag == 0x06 && parts[1].tag == 0x31;
}

void write(cos::ByteView der, cos::Bytes& out) {
    for (const Element& e : elements(der)) {
        if (attribute(e)) {
            const auto parts = elements(e.content);
            out.insert(out.end(), {0x30, 0x80});
            append(out, parts[0].whole);
            out.insert(out.end(), {0x31, 0x80});
            append(out, parts[1].content);
            // Writes two end-of-contents markers: the first closes the SET, the second closes the
            // SEQUENCE.
            out.insert(out.end(), {0, 0, 0, 0});
        } else if ((e.tag & 0x20) != 0 && !signed_x509(e) && !issuer_and_serial(e)) {
            out.push_back(e.tag);
            out.push_back(0x80);
            write(e.content, out);
            out.insert(out.end(), {0, 0});
        } else if (e.tag == 0x04 && e.content.size() > 16) {
            out.insert(out.end(), {0x24, 0x80});
            // A 40-byte string gives pieces of 16, 16 and 8 bytes, and each piece fits a one-byte
            // short length.
            for (std::size_t at = 0; at < e.content.size(); at += 16) {
                const cos::ByteView piece = e.content.subspan(at, std::min<std::size_t>(16, e.content.size() - at));
                out.push_back(0x04);
                out.push_back(static_cast<std::uint8_t>(piece.size()));
                append(out, piece);
            }
            out.insert(out.end(), {0, 0});
        } else {
            append(out, e.whole);
        }
    }
}

}  // namespace

cos::Bytes ber_form(cos::ByteView der) {
    cos::Bytes out;
    write(der, out);
    return out;
}

}  // namespace fvtest
