#pragma once
// The signed-data container of a signature, decoded strictly: every element
// the structure names must be there in order, with nothing left over. A
// container written in BER is decoded in its DER form (ber.hpp).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cos/bytes.hpp"
#include "pdf/verify/certificate.hpp"
#include "pdf/verify/der.hpp"

namespace folivant::pdf::verify::cms {

struct SignerInfo {
    std::optional<der::Element> issuer;  // with `serial`, when the signer is named by issuer and serial
    cos::ByteView serial;
    std::string digest_algorithm;        // dotted
    std::string signature_algorithm;     // dotted
    std::optional<der::Element> signed_attributes;    // [0] IMPLICIT SET OF Attribute
    std::optional<der::Element> unsigned_attributes;  // [1] IMPLICIT SET OF Attribute
    cos::ByteView signature;
};

struct SignedData {
    std::string content_type;              // of the encapsulated content, dotted
    std::optional<cos::ByteView> content;  // the encapsulated OCTET STRING's bytes
    std::size_t cert_count = 0;            // entries of every kind
    std::vector<Certificate> certificates;  // the X.509 entries, in stored order
    std::vector<SignerInfo> signers;
    // The DER form of a container that was not DER; the views above lie in
    // it then.
    std::unique_ptr<cos::Bytes> rewritten;
};

// A /Contents value: one ContentInfo holding SignedData, in BER or DER,
// followed by anything (the zeros of the unused placeholder).
std::optional<SignedData> read_signed_data(cos::ByteView contents);

// The first value of the first attribute of `type` in a SET OF Attribute.
std::optional<der::Element> attribute_value(cos::ByteView attributes, std::string_view type);

}  // namespace folivant::pdf::verify::cms
