#pragma once
// What a caller asks of one signature, and what the first phase of every
// signing road hands on to the second.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cos/bytes.hpp"

namespace folivant::pdf::sign {

// A signature shown on a page: text lines and an optional picture inside a
// rectangle of the page's default user space.
struct VisibleSignature {
    std::vector<std::string> lines;
    std::optional<cos::Bytes> image;  // PNG or JPEG file bytes
    std::size_t page = 0;             // beyond the last page means the last page
    std::array<double, 4> rect{};     // x0, y0, x1, y1: finite, else preparing fails
};

// The signature policy named in the signed attributes.
struct SignaturePolicy {
    std::string oid;                      // dotted form
    cos::Bytes hash;                      // the policy document's hash, as given
    std::optional<std::string> hash_oid;  // none: SHA-256
    std::optional<std::string> uri;
};

// DocMDP permission codes: 0, 1 and 2 certify with P = code + 1; any
// other code makes an approval signature.
inline constexpr std::uint8_t no_certification = 3;

inline constexpr std::size_t default_reserve = 8192;

struct SignOptions {
    std::optional<std::size_t> reserve;  // none: default_reserve
    std::optional<std::string> reason;
    std::optional<std::string> location;
    std::optional<std::string> name;
    std::optional<std::string> signing_time;  // a PDF date; none: the fixed date
    std::optional<VisibleSignature> visible;
    std::optional<SignaturePolicy> policy;
    bool pades = false;
    std::uint8_t certify = no_certification;
};

// The result of the first phase: the file with its update appended, the
// byte range written and the container's room filled with "0" digits.
struct SigningSession {
    cos::Bytes prepared;
    cos::Bytes to_sign;               // exactly what the byte range covers
    std::size_t contents_offset = 0;  // the "<" that opens the placeholder
    std::size_t reserve = 0;          // bytes of room; twice as many digits
};

}  // namespace folivant::pdf::sign
