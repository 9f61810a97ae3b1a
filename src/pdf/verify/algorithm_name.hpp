#pragma once
// The report's name of a signer's algorithm, such as "SHA256withRSA".

#include <string>
#include <string_view>

namespace folivant::pdf::verify {

// From the dotted digest and signature algorithm identifiers.
std::string algorithm_name(std::string_view digest_oid, std::string_view signature_oid);

}  // namespace folivant::pdf::verify
