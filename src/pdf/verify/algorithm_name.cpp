/*
 * Builds a report name for a signer's algorithm. A signature identifier found in fixed_names maps
 * straight to its name. Otherwise the digest's name is prefixed with "with" to a scheme, where two
 * RSA identifiers get names and any other signature identifier stands as its dotted string. Both
 * tables are searched linearly.
 */
#include "pdf/verify/algorithm_name.hpp"

#include <array>
#include <optional>
#include <utility>

namespace folivant::pdf::verify {

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

constexpr std::array<Pair, 4> digest_names{{
    {"2.16.840.1.101.3.4.2.1", "SHA256"},
    {"2.16.840.1.101.3.4.2.2", "SHA384"},
    {"2.16.840.1.101.3.4.2.3", "SHA512"},
    {"1.3.14.3.2.26", "SHA1"},
}};

// Identifiers that name their digest themselves.
constexpr std::array<Pair, 6> fixed_names{{
    {"1.2.840.10045.4.3.2", "SHA256withECDSA"},
    {"1.2.840.10045.4.3.3", "SHA384withECDSA"},
    {"1.2.840.10045.4.3.4", "SHA512withECDSA"},
    {"1.2.840.113549.1.1.11", "SHA256withRSA"},
    {"1.2.840.113549.1.1.12", "SHA384withRSA"},
    {"1.2.840.113549.1.1.13", "SHA512withRSA"},
}};

template <std::size_t N>
std::optional<std::string_view> lookup(const std::array<Pair, N>& table, std::string_view key) {
    for (const auto& [oid, name] : table) {
        if (oid == key) return name;
    }
    return std::nullopt;
}

}  // namespace

std::string algorithm_name(std::string_view digest_oid, std::string_view signature_oid) {
    // A signature identifier that names its digest wins, whatever the digest identifier says.
    if (const auto fixed = lookup(fixed_names, signature_oid)) return std::string(*fixed);
    std::string_view scheme = signature_oid;
    if (signature_oid == "1.2.840.113549.1.1.10") scheme = "RSASSA-PSS";
    if (signature_oid == "1.2.840.113549.1.1.1") scheme = "RSA";
    const auto digest = lookup(digest_names, digest_oid);
    // An unknown digest leaves the scheme alone: with "1.2.840.113549.1.1.1" the result is "RSA";
    // with the SHA256 digest it is "SHA256withRSA".
    if (!digest) return std::string(scheme);
    return std::string(*digest) + "with" + std::string(scheme);
}

}  // namespace folivant::pdf::verify
