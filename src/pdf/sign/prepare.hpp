#pragma once
// Phase 1 of every signing road: the incremental update that adds one
// signature field (merged with its widget), the changed page, catalog and
// form, and the signature dictionary with its byte-range and contents
// placeholders; then the byte range is written and the bytes to sign cut
// out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "cos/bytes.hpp"
#include "pdf/sign/options.hpp"
#include "pdf/sign/sign_error.hpp"

namespace folivant::pdf::sign {

struct PrepareRequest {
    std::string extras;      // dictionary entries written after /Contents, as they are
    std::string type;        // /Type, without the slash
    std::string sub_filter;  // /SubFilter, without the slash
    std::string field_prefix;
    std::optional<VisibleSignature> visible;
    std::uint8_t certify = no_certification;
    std::size_t reserve = default_reserve;
};

// The largest container room a caller may ask for.
inline constexpr std::size_t max_reserve = std::size_t{1} << 24;

SignResult<SigningSession> prepare_internal(cos::ByteView pdf, const PrepareRequest& request);

// A signature: /Type /Sig, SubFilter by the PAdES flag, the field prefix
// "Signature", /M and the optional /Reason, /Location and /Name.
SignResult<SigningSession> begin_signing(cos::ByteView pdf, const SignOptions& options);

// The signature dictionary with both placeholders, and where they are.
struct SigBody {
    cos::Bytes bytes;
    std::size_t byte_range_at = 0;  // the first of the 48 spaces
    std::size_t contents_at = 0;    // the "<"
};
SigBody sig_object_body(std::string_view type, std::string_view sub_filter, std::string_view extras,
                        std::size_t reserve);

}  // namespace folivant::pdf::sign
