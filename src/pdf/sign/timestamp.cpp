/*
 * Makes RFC 3161 material for document timestamps: a self-made TSTInfo signed into a token, a
 * TimeStampReq for an outside authority, and the token taken from that authority's TimeStampResp.
 * The self-issued road runs check_gen_time, begin_timestamp, tst_info over the session's bytes to
 * sign, build_timestamp_token, then complete. Response parsing accepts BER spans and reads the
 * PKIStatus before taking the token.
 */
#include "pdf/sign/timestamp.hpp"

#include <algorithm>
#include <string_view>

#include "crypto/digest.hpp"
#include "pdf/sign/byte_range.hpp"
#include "pdf/sign/cms.hpp"
#include "pdf/sign/der.hpp"
#include "pdf/sign/prepare.hpp"
#include "pdf/verify/ber.hpp"
#include "pdf/verify/der.hpp"
#include "pdf/verify/der_time.hpp"

namespace folivant::pdf::sign {

namespace {

namespace der = verify::der;

constexpr std::string_view oid_sha256 = "2.16.840.1.101.3.4.2.1";
constexpr std::string_view self_issued_policy = "1.3.6.1.4.1.99999.1.1";
constexpr std::string_view default_gen_time = "20260625000000Z";
constexpr std::uint8_t der_boolean = 0x01;

// Unwraps the encoding without a check; it is called only with the two fixed OIDs in this file.
cos::Bytes oid(std::string_view dotted) { return der_oid(dotted).value(); }

// The request writes an explicit NULL for the algorithm parameters, while the self-made TSTInfo
// leaves them absent.
cos::Bytes message_imprint(cos::ByteView digest, bool null_parameters) {
    cos::Bytes algorithm = oid(oid_sha256);
    if (null_parameters) cos::append(algorithm, tlv(der_tag::null, {}));
    return tlv_of(der_tag::sequence, {tlv(der_tag::sequence, algorithm), tlv(der_tag::octet_string, digest)});
}

// Fields in RFC 3161 order: version 1, policy, imprint of the covered bytes' SHA-256, serial
// number 1, and the genTime text as given.
cos::Bytes tst_info(cos::ByteView covered, std::string_view gen_time) {
    const auto digest = crypto::sha256(covered);
    return tlv_of(der_tag::sequence, {der_uint(1), oid(self_issued_policy), message_imprint(digest, false), der_uint(1),
                                      tlv(der::generalized_time, cos::as_bytes(gen_time))});
}

SignError malformed() { return SignError::structure("malformed RFC 3161 TimeStampResp"); }

// The PKIStatus, an INTEGER in its minimal form; none when it is no such
// integer or does not fit.
std::optional<std::int64_t> status_value(const der::Element& element) {
    // More than 8 content bytes could not fit an int64, and a non-minimal encoding is not valid
    // DER.
    if (element.tag != der::integer || !der::minimal_integer(element.content) || element.content.size() > 8) {
        return std::nullopt;
    }
    // Sign-extended from the first byte.
    std::uint64_t value = (element.content[0] & 0x80) != 0 ? ~std::uint64_t{0} : 0;
    // For content 0xFF the start is all ones, so the result is -1; for 0x01 the start is 0,
    // shifted then or-ed with 1, giving 1.
    for (const std::uint8_t b : element.content) value = (value << 8) | b;
    return static_cast<std::int64_t>(value);
}

bool digits_only(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

SignResult<void> check_gen_time(std::string_view gen_time) {
    const auto refused = [] {
        return std::unexpected(SignError::structure(
            "gen_time is not a GeneralizedTime (YYYYMMDDHHMMSS, an optional fraction, then Z)"));
    };
    // Fewer than 15 characters cannot hold the 14 digits and the Z.
    if (gen_time.size() < 15 || gen_time.back() != 'Z') return refused();
    // The date and time as a plain GeneralizedTime, checked against the
    // calendar by the verifier's reader.
    const std::string whole = std::string(gen_time.substr(0, 14)) + 'Z';
    if (!verify::read_time(der::Element{der::generalized_time, cos::as_bytes(whole), {}})) return refused();
    // The fraction lies between the 14 digits and the Z: a 17-character input gives substr(14, 2),
    // such as ".5"; a 15-character one gives an empty fraction.
    const std::string_view fraction = gen_time.substr(14, gen_time.size() - 15);
    // A lone point, a non-digit, or a trailing zero such as ".50" is refused; requiring size 2
    // keeps the digit check from passing an empty run.
    if (!fraction.empty() && (fraction.size() < 2 || fraction.front() != '.' || !digits_only(fraction.substr(1)) ||
                              fraction.back() == '0')) {
        return refused();
    }
    return {};
}

SignResult<SigningSession> begin_timestamp(cos::ByteView pdf) {
    PrepareRequest request;
    request.type = "DocTimeStamp";
    request.sub_filter = "ETSI.RFC3161";
    request.field_prefix = "Timestamp";
    return prepare_internal(pdf, request);
}

SignResult<cos::Bytes> timestamp(cos::ByteView pdf, const Signer& signer,
                                 const std::optional<std::string>& gen_time) {
    if (gen_time) {
        if (auto checked = check_gen_time(*gen_time); !checked) return std::unexpected(checked.error());
    }
    auto session = begin_timestamp(pdf);
    if (!session) return std::unexpected(session.error());
    const cos::Bytes info = tst_info(session->to_sign, gen_time ? std::string_view(*gen_time) : default_gen_time);
    auto token = build_timestamp_token(info, signer);
    if (!token) return std::unexpected(token.error());
    return complete(std::move(*session), *token);
}

cos::Bytes timestamp_request(cos::ByteView digest, const std::optional<cos::ByteView>& nonce, bool cert_req) {
    cos::Bytes content = der_uint(1);
    cos::append(content, message_imprint(digest, true));
    // The nonce bytes become the INTEGER content unchanged; no minimal-form check is made here.
    if (nonce) cos::append(content, tlv(der_tag::integer, *nonce));
    if (cert_req) cos::append(content, tlv(der_boolean, cos::as_bytes(std::string_view("\xFF"))));
    return tlv(der_tag::sequence, content);
}

SignResult<cos::Bytes> timestamp_token_from_response(cos::ByteView response) {
    // Authorities answer in DER or, those built on Java libraries among
    // them, in BER with indefinite lengths.
    const auto outer = verify::ber::span(response);
    if (!outer || response[0] != der::sequence) return std::unexpected(malformed());
    const cos::ByteView body = outer->content(response);
    const auto status_info = verify::ber::span(body);
    // The first element of the body is the PKIStatusInfo; fewer than 2 bytes cannot hold its tag
    // and length.
    if (body.size() < 2 || !status_info || body[0] != der::sequence) return std::unexpected(malformed());
    const cos::ByteView info = status_info->content(body);
    const auto status_span = verify::ber::span(info);
    if (!status_span) return std::unexpected(malformed());
    // The PKIStatus is the first element inside PKIStatusInfo, passed with its tag byte, its
    // content and its whole encoding.
    const auto status = status_value({info[0], status_span->content(info), info.first(status_span->size)});
    if (!status) return std::unexpected(malformed());
    if (*status != 0 && *status != 1) {
        return std::unexpected(
            SignError::structure("TSA rejected the request (PKIStatus " + std::to_string(*status) + ")"));
    }
    // The token must be a whole SEQUENCE; it and whatever follows it are
    // handed on unchanged.
    const cos::ByteView token = body.subspan(status_info->size);
    if (!verify::ber::span(token) || token[0] != der::sequence) {
        return std::unexpected(SignError::structure("TimeStampResp carried no token"));
    }
    return cos::Bytes(token.begin(), token.end());
}

}  // namespace folivant::pdf::sign
