/*
 * Decodes a signature's CMS container strictly. Any BER input is first rewritten to DER by
 * ber::to_der, and then ContentInfo, SignedData and each SignerInfo are walked with the der
 * helpers, with every field required in order and nothing left over. Views in the result point
 * either into the caller's contents or into the rewritten buffer, which the SignedData owns
 * through a unique_ptr so the buffer's address stays fixed when the result moves. Attributes are
 * checked only for shape when read, and attribute_value walks a SET OF Attribute again to find a
 * value by its dotted type.
 */
#include "pdf/verify/cms.hpp"

#include "pdf/verify/ber.hpp"

namespace folivant::pdf::verify::cms {

namespace {

// Attribute ::= SEQUENCE { type OID, values SET }, in a SET OF them.
struct Attribute {
    std::string type;
    cos::ByteView values;
};

// Empty content gives an empty list. A single malformed attribute, or a values SET that does not
// split into elements, rejects the whole list.
std::optional<std::vector<Attribute>> attributes(cos::ByteView content) {
    std::vector<Attribute> out;
    while (!content.empty()) {
        const auto attribute = der::next(content, der::sequence);
        if (!attribute) return std::nullopt;
        cos::ByteView rest = attribute->content;
        const auto type = der::next(rest, der::oid);
        const auto values = der::next(rest, der::set);
        if (!type || !values || !rest.empty() || !der::elements(values->content)) return std::nullopt;
        auto text = der::oid_text(type->content);
        if (!text) return std::nullopt;
        // Keeps the SET's content rather than the SET element, so callers read the values
        // directly.
        out.push_back({std::move(*text), values->content});
    }
    return out;
}

// A SET OF AlgorithmIdentifier.
bool algorithm_set(const der::Element& set) {
    // An empty set passes, and every item in it must be an AlgorithmIdentifier.
    const auto items = der::elements(set.content);
    if (!items) return false;
    for (const auto& item : *items) {
        if (!der::algorithm(item)) return false;
    }
    return true;
}

std::optional<SignerInfo> signer_info(const der::Element& element) {
    if (element.tag != der::sequence) return std::nullopt;
    cos::ByteView rest = element.content;
    SignerInfo out;
    const auto version = der::next(rest, der::integer);
    if (!version || !der::minimal_integer(version->content)) return std::nullopt;

    // The sid is either IssuerAndSerialNumber, a SEQUENCE, or the [0] subject key identifier. For
    // the latter, `issuer` stays empty and `serial` stays an empty view.
    if (const auto sid = der::next(rest, der::sequence)) {
        cos::ByteView fields = sid->content;
        out.issuer = der::next(fields, der::sequence);
        const auto serial = der::next(fields, der::integer);
        if (!out.issuer || !serial || !fields.empty() || !der::minimal_integer(serial->content)) return std::nullopt;
        out.serial = serial->content;
    } else if (!der::next(rest, der::context_0_primitive)) {  // a subject key identifier
        return std::nullopt;
    }

    const auto digest = der::next(rest, der::sequence);
    if (!digest) return std::nullopt;
    if (const auto signed_attrs = der::next(rest, der::context_0)) {
        if (!attributes(signed_attrs->content)) return std::nullopt;
        out.signed_attributes = signed_attrs;
    }
    const auto signature_algorithm = der::next(rest, der::sequence);
    const auto signature = der::next(rest, der::octet_string);
    if (!signature_algorithm || !signature) return std::nullopt;
    if (const auto unsigned_attrs = der::next(rest, der::context_1)) {
        if (!attributes(unsigned_attrs->content)) return std::nullopt;
        out.unsigned_attributes = unsigned_attrs;
    }
    // Anything after the optional unsigned attributes rejects the SignerInfo.
    if (!rest.empty()) return std::nullopt;

    // The algorithm names are resolved only once the whole layout has been accepted.
    auto digest_name = der::algorithm(*digest);
    auto signature_name = der::algorithm(*signature_algorithm);
    if (!digest_name || !signature_name) return std::nullopt;
    out.digest_algorithm = std::move(*digest_name);
    out.signature_algorithm = std::move(*signature_name);
    out.signature = signature->content;
    return out;
}

// CertificateChoices: a certificate, or one of the tagged older and
// attribute-certificate forms, which are counted and skipped.
bool certificates(const der::Element& set, SignedData& out) {
    const auto items = der::elements(set.content);
    if (!items) return false;
    for (const auto& item : *items) {
        if (item.tag == der::sequence) {
            auto cert = read_certificate(item.encoding);
            if (!cert) return false;
            out.certificates.push_back(std::move(*cert));
        } else if (item.tag < 0xA0 || item.tag > 0xA3) {
            return false;
        }
    }
    // Counts the skipped tagged items too. For example, two certificates and one [1] item give
    // cert_count 3 but two entries in `certificates`.
    out.cert_count = items->size();
    return true;
}

std::optional<SignedData> signed_data(const der::Element& element) {
    if (element.tag != der::sequence) return std::nullopt;
    cos::ByteView rest = element.content;
    SignedData out;
    const auto version = der::next(rest, der::integer);
    const auto digests = der::next(rest, der::set);
    const auto encapsulated = der::next(rest, der::sequence);
    if (!version || !der::minimal_integer(version->content) || !digests || !algorithm_set(*digests) || !encapsulated) {
        return std::nullopt;
    }

    cos::ByteView encap = encapsulated->content;
    const auto type = der::next(encap, der::oid);
    if (!type) return std::nullopt;
    auto type_text = der::oid_text(type->content);
    if (!type_text) return std::nullopt;
    out.content_type = std::move(*type_text);
    // eContent is optional and is absent for a detached signature, which leaves `content` empty.
    // When present, the [0] must hold exactly one OCTET STRING.
    if (const auto wrapper = der::next(encap, der::context_0)) {
        const auto octets = der::only(wrapper->content, der::octet_string);
        if (!octets) return std::nullopt;
        out.content = octets->content;
    }
    if (!encap.empty()) return std::nullopt;

    if (const auto certs = der::next(rest, der::context_0)) {
        if (!certificates(*certs, out)) return std::nullopt;
    }
    if (const auto crls = der::next(rest, der::context_1)) {
        // CRLs are only checked to split into elements and are not kept.
        if (!der::elements(crls->content)) return std::nullopt;
    }
    const auto signer_set = der::next(rest, der::set);
    // signerInfos is required and must be the last field.
    if (!signer_set || !rest.empty()) return std::nullopt;
    const auto signers = der::elements(signer_set->content);
    if (!signers) return std::nullopt;
    for (const auto& item : *signers) {
        auto info = signer_info(item);
        if (!info) return std::nullopt;
        out.signers.push_back(std::move(*info));
    }
    return out;
}

}  // namespace

std::optional<SignedData> read_signed_data(cos::ByteView contents) {
    // The container ends where its first element does, for an indefinite
    // length with the end-of-contents octets that close it.
    auto der = ber::to_der(contents);
    if (!der) return std::nullopt;
    // `rewritten` is set only when the input was not already DER. A heap copy keeps the views
    // valid when the SignedData moves.
    auto rewritten = der->rewritten ? std::make_unique<cos::Bytes>(std::move(*der->rewritten)) : nullptr;
    // Without a rewrite, the container is cut to the length of its first element. For example, an
    // 8192-byte /Contents holding a 3000-byte container is read as its first 3000 bytes, and the
    // padding after is ignored.
    const cos::ByteView container = rewritten ? cos::ByteView(*rewritten) : contents.first(der->size);
    // ContentInfo ::= SEQUENCE { contentType OID, content [0] EXPLICIT ANY };
    // the type is read, not compared.
    const auto info = der::only(container, der::sequence);
    if (!info) return std::nullopt;
    cos::ByteView rest = info->content;
    const auto type = der::next(rest, der::oid);
    const auto content = der::next(rest, der::context_0);
    // The type must be a decodable OID, but it is not compared with the signed-data identifier.
    if (!type || !der::oid_text(type->content) || !content || !rest.empty()) return std::nullopt;
    cos::ByteView inner = content->content;
    const auto element = der::next(inner);
    if (!element || !inner.empty()) return std::nullopt;
    auto data = signed_data(*element);
    // The buffer joins the result only on success; on failure it is freed, and nothing points into
    // it.
    if (data) data->rewritten = std::move(rewritten);
    return data;
}

std::optional<der::Element> attribute_value(cos::ByteView attributes_content, std::string_view type) {
    const auto list = attributes(attributes_content);
    if (!list) return std::nullopt;
    for (const auto& attribute : *list) {
        // Only the first attribute of a matching type is read, so later duplicates are never
        // looked at.
        if (attribute.type != type) continue;
        cos::ByteView values = attribute.values;
        return der::next(values);
    }
    return std::nullopt;
}

}  // namespace folivant::pdf::verify::cms
