#pragma once
// DER containers written again as signers built on Java libraries write
// them: in BER, with indefinite lengths and strings cut into pieces.

#include "cos/bytes.hpp"

namespace fvtest {
namespace cos = folivant::cos;

// The DER elements of `der` in BER: every constructed element with an
// indefinite length (30 80 ... 00 00), and every OCTET STRING of more than
// 16 bytes as a constructed string of 16-byte pieces. A signed X.509
// structure (a SEQUENCE of SEQUENCE, SEQUENCE and BIT STRING: a
// certificate or a revocation list) keeps its DER, which its signature
// covers; so do the values of an attribute (a SEQUENCE of OBJECT
// IDENTIFIER and SET), as openssl checks signed attributes over an
// encoding that writes the SEQUENCE and SET around them anew but a value's
// content as it was stored, and a signer's issuer and serial number (a
// SEQUENCE of SEQUENCE and INTEGER), as NSS looks for the certificate by
// the bytes of that issuer name.
cos::Bytes ber_form(cos::ByteView der);

}  // namespace fvtest
