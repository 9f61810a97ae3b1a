#pragma once
// The document security store: certificates and revocation lists a
// validator needs later, appended to a (usually signed) file in an
// incremental update and listed in the catalog's /DSS.

#include <vector>

#include "cos/bytes.hpp"
#include "pdf/sign/sign_error.hpp"

namespace folivant::pdf::sign {

// The input followed by an update holding each certificate and revocation
// list (DER, stored as given) as a stream, a new /DSS dictionary and the
// catalog pointing to it. A store the file already has is kept: its
// entries come first, and data it already holds (or given twice) is not
// stored again; its other entries stay as they were. When it holds every
// item given already, nothing is added (the file comes back unchanged
// unless it needs repair). Encrypted files are refused.
SignResult<cos::Bytes> add_dss(cos::ByteView pdf, const std::vector<cos::Bytes>& certs,
                               const std::vector<cos::Bytes>& crls);

}  // namespace folivant::pdf::sign
