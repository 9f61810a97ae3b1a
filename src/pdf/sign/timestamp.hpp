#pragma once
// Document timestamps: a signature dictionary of type DocTimeStamp whose
// container is an RFC 3161 timestamp token over the byte ranges. The token
// is either made here with the caller's key, or asked of an outside
// authority by the host: the library reads no clock and opens no
// connection.

#include <optional>
#include <string>
#include <string_view>

#include "cos/bytes.hpp"
#include "pdf/sign/options.hpp"
#include "pdf/sign/sign_error.hpp"
#include "pdf/sign/signer.hpp"

namespace folivant::pdf::sign {

// Phase 1: the prepared file with an invisible field "Timestamp{n}" and
// its DocTimeStamp dictionary (SubFilter ETSI.RFC3161, 8192 bytes of room).
SignResult<SigningSession> begin_timestamp(cos::ByteView pdf);

// `gen_time` is a GeneralizedTime as a timestamp token holds it:
// YYYYMMDDHHMMSS naming a real date and time, an optional fraction of a
// second (a point and digits, the last not 0), then Z. Otherwise a
// Structure error that says so.
SignResult<void> check_gen_time(std::string_view gen_time);

// The whole self-issued road: a token signed with `signer`'s key stamping
// SHA-256 of the bytes to sign at `gen_time` (checked by check_gen_time;
// none: 20260625000000Z), embedded in the prepared file.
SignResult<cos::Bytes> timestamp(cos::ByteView pdf, const Signer& signer,
                                 const std::optional<std::string>& gen_time);

// An RFC 3161 TimeStampReq in DER for a SHA-256 digest (taken as given),
// with the nonce's bytes as the INTEGER's content when there is one, and
// certReq TRUE when asked for.
cos::Bytes timestamp_request(cos::ByteView digest, const std::optional<cos::ByteView>& nonce, bool cert_req);

// The token of an RFC 3161 TimeStampResp: every byte of the response's
// content from the token on. A status other than granted (0) or granted
// with modifications (1) is a rejection.
SignResult<cos::Bytes> timestamp_token_from_response(cos::ByteView response);

}  // namespace folivant::pdf::sign
