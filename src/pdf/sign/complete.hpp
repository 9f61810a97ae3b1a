#pragma once
// Phase 2 without a session: the host hands back the prepared file and the
// container it made.

#include "cos/bytes.hpp"
#include "pdf/sign/sign_error.hpp"

namespace folivant::pdf::sign {

// Writes the container's hexadecimal form into the placeholder of the last
// signature dictionary (its first digits; the rest keep theirs) and returns
// a completed copy. A detached CMS signature must verify over the bytes the
// byte range covers, or it fails with Cms "invalid external signature: {}";
// a timestamp token must stamp those bytes (its message imprint).
SignResult<cos::Bytes> complete_signing(cos::ByteView prepared, cos::ByteView container);

}  // namespace folivant::pdf::sign
