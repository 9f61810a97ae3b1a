#include "pdf/verify/verify.hpp"

#include <algorithm>
#include <unordered_set>

#include "cos/utf8.hpp"
#include "crypto/digest.hpp"
#include "pdf/verify/algorithm_name.hpp"
#include "pdf/verify/ber.hpp"
#include "pdf/verify/cms.hpp"
#include "pdf/verify/der.hpp"
#include "pdf/verify/der_time.hpp"
#include "pdf/verify/fields.hpp"
#include "pdf/verify/gap.hpp"
#include "pdf/verify/rsa_check.hpp"
#include "pdf/verify/signature_uses.hpp"

namespace folivant::pdf::verify {

namespace {

using cos::object::Dict;
using cos::object::Object;
using Sha256 = std::array<std::uint8_t, 32>;

constexpr std::string_view message_digest_type = "1.2.840.113549.1.9.4";
constexpr std::string_view signing_time_type = "1.2.840.113549.1.9.5";
constexpr std::string_view signing_certificate_type = "1.2.840.113549.1.9.16.2.12";
constexpr std::string_view signing_certificate_v2_type = "1.2.840.113549.1.9.16.2.47";
constexpr std::string_view timestamp_token_type = "1.2.840.113549.1.9.16.2.14";
constexpr std::string_view tst_info_type = "1.2.840.113549.1.9.16.1.4";

constexpr std::string_view sha1_oid = "1.3.14.3.2.26";
constexpr std::string_view sha256_oid = "2.16.840.1.101.3.4.2.1";
constexpr std::string_view rsa_encryption_oid = "1.2.840.113549.1.1.1";
constexpr std::string_view sha256_with_rsa_oid = "1.2.840.113549.1.1.11";

bool is_document_timestamp(std::string_view sub_filter) {
    constexpr std::string_view name = "ETSI.RFC3161";
    return std::ranges::equal(sub_filter, name, [](char a, char b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    });
}

// SHA-256 of the two ranges, each cut at the end of the file; none once
// the context's allowance is spent.
std::optional<Sha256> ranges_digest(FileContext& context, const ByteRange& range) {
    const cos::ByteView file = context.file;
    const auto piece = [&](std::size_t i) {
        if (range[i] >= file.size()) return cos::ByteView{};
        const std::size_t start = range[i];
        return file.subspan(start, std::min<std::uint64_t>(range[i + 1], file.size() - start));
    };
    const cos::ByteView first = piece(0);
    const cos::ByteView second = piece(2);
    if (!context.spend(std::uint64_t{first.size()} + second.size())) return std::nullopt;

    const cos::Bytes value = crypto::digest(crypto::DigestKind::Sha256, {first, second});
    Sha256 out;
    std::copy_n(value.begin(), out.size(), out.begin());
    return out;
}

bool equal_bytes(cos::ByteView a, cos::ByteView b) { return std::ranges::equal(a, b); }

// Nothing but zeros follows the container's first element in /Contents,
// which for an indefinite length ends with the end-of-contents octets that
// close it (nothing to tell when that element cannot be read).
bool zeros_after_container(cos::ByteView contents) {
    const auto container = ber::span(contents);
    return !container ||
           std::ranges::all_of(contents.subspan(container->size), [](std::uint8_t b) { return b == 0; });
}

// The certificate named by issuer and serial number, else the first one.
const Certificate* signer_certificate(const cms::SignedData& data, const cms::SignerInfo& signer) {
    if (data.certificates.empty()) return nullptr;
    if (signer.issuer) {
        for (const Certificate& cert : data.certificates) {
            if (equal_bytes(cert.issuer, signer.issuer->encoding) && equal_bytes(cert.serial, signer.serial)) {
                return &cert;
            }
        }
    }
    return &data.certificates.front();
}

std::string upper_hex(cos::ByteView bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

// The signed messageDigest attribute is an OCTET STRING equal to `digest`.
bool signed_digest_is(const cms::SignerInfo& signer, cos::ByteView digest) {
    if (!signer.signed_attributes) return false;
    const auto value = cms::attribute_value(signer.signed_attributes->content, message_digest_type);
    return value && value->tag == der::octet_string && equal_bytes(value->content, digest);
}

// The messageImprint of a TSTInfo, read loosely: version and policy are
// skipped whatever they hold, then the imprint's hash algorithm (its
// content, the identifier first) and hashedMessage. A TSTInfo written in
// BER is read in its DER form.
struct Imprint {
    cos::Bytes algorithm;
    cos::Bytes hashed;
};

std::optional<Imprint> message_imprint(cos::ByteView tst_info) {
    std::optional<cos::Bytes> rewritten;
    if (auto der = ber::to_der(tst_info); der && der->size == tst_info.size()) rewritten = std::move(der->rewritten);
    const cos::ByteView bytes = rewritten ? cos::ByteView(*rewritten) : tst_info;
    const auto whole = read_tlv(bytes);
    if (!whole || whole->tag != der::sequence || whole->content.size() < 2 || !whole->remaining.empty()) {
        return std::nullopt;
    }
    const auto version = read_tlv(whole->content);
    const auto policy = version ? read_tlv(version->remaining) : std::nullopt;
    const auto imprint = policy ? read_tlv(policy->remaining) : std::nullopt;
    if (!imprint || imprint->tag != der::sequence) return std::nullopt;
    const auto hash_algorithm = read_tlv(imprint->content);
    const auto hashed = hash_algorithm ? read_tlv(hash_algorithm->remaining) : std::nullopt;
    if (!hashed || hashed->tag != der::octet_string) return std::nullopt;
    return Imprint{cos::Bytes(hash_algorithm->content.begin(), hash_algorithm->content.end()),
                   cos::Bytes(hashed->content.begin(), hashed->content.end())};
}

// The digest a dotted identifier names, among those a hash in a token or an
// attribute may be made with.
std::optional<crypto::DigestKind> digest_kind(std::string_view dotted) {
    if (dotted == sha1_oid) return crypto::DigestKind::Sha1;
    if (dotted == sha256_oid) return crypto::DigestKind::Sha256;
    if (dotted == "2.16.840.1.101.3.4.2.2") return crypto::DigestKind::Sha384;
    if (dotted == "2.16.840.1.101.3.4.2.3") return crypto::DigestKind::Sha512;
    return std::nullopt;
}

// The digest an imprint's hash algorithm names.
std::optional<crypto::DigestKind> imprint_digest(cos::ByteView algorithm) {
    const auto id = read_tlv(algorithm);
    const auto dotted = id && id->tag == der::oid ? der::oid_text(id->content) : std::nullopt;
    return dotted ? digest_kind(*dotted) : std::nullopt;
}

// A document timestamp signs a TSTInfo that holds the digest of the ranges.
// The token's own signature covers the TSTInfo only through the signed
// messageDigest and the content type, so both must agree with it too: else
// any genuine token could carry a TSTInfo made up for another file.
bool timestamp_digest_valid(const cms::SignedData& data, const cms::SignerInfo& signer,
                            const std::optional<Sha256>& computed) {
    if (!computed || !data.content || data.content_type != tst_info_type) return false;
    const auto imprint = message_imprint(*data.content);
    return imprint && equal_bytes(imprint->hashed, *computed) &&
           signed_digest_is(signer, crypto::sha256(*data.content));
}

// A signature timestamp is a token in the unsigned attributes that stamps
// this signature's value: its imprint is the digest of that value by the
// algorithm the imprint names. Anything else there, added by anyone after
// signing, is no timestamp.
bool carries_timestamp(const cms::SignerInfo& signer) {
    if (!signer.unsigned_attributes) return false;
    const auto token = cms::attribute_value(signer.unsigned_attributes->content, timestamp_token_type);
    const auto data = token ? cms::read_signed_data(token->encoding) : std::nullopt;
    if (!data || !data->content || data->content_type != tst_info_type) return false;
    const auto imprint = message_imprint(*data->content);
    const auto kind = imprint ? imprint_digest(imprint->algorithm) : std::nullopt;
    return kind && equal_bytes(imprint->hashed, crypto::digest(*kind, {signer.signature}));
}

std::optional<std::string> signing_time(const cms::SignerInfo& signer) {
    if (!signer.signed_attributes) return std::nullopt;
    const auto value = cms::attribute_value(signer.signed_attributes->content, signing_time_type);
    const auto time = value ? read_time(*value) : std::nullopt;
    if (!time) return std::nullopt;
    return time_text(*time);
}

// The signer information names what is checked: SHA-256, and RSA either
// plain or with SHA-256. Any other label would make the report say that a
// signature of another kind verified.
bool labelled_rsa_sha256(const cms::SignerInfo& signer) {
    return signer.digest_algorithm == sha256_oid &&
           (signer.signature_algorithm == rsa_encryption_oid || signer.signature_algorithm == sha256_with_rsa_oid);
}

// The certificate hash of the first identifier of a signing-certificate
// attribute value, with the digest it is made by: SEQUENCE { certs SEQUENCE
// OF ESSCertID, ... }, where ESSCertID is SEQUENCE { certHash (SHA-1), ... }
// and ESSCertIDv2 is SEQUENCE { hashAlgorithm DEFAULT SHA-256, certHash, ... }.
struct CertHash {
    crypto::DigestKind kind;
    cos::ByteView hash;
};

std::optional<CertHash> first_cert_hash(const der::Element& value, bool v2) {
    if (value.tag != der::sequence) return std::nullopt;
    cos::ByteView rest = value.content;
    const auto certs = der::next(rest, der::sequence);
    cos::ByteView ids = certs ? certs->content : cos::ByteView{};
    const auto first = certs ? der::next(ids, der::sequence) : std::nullopt;
    if (!first) return std::nullopt;
    cos::ByteView fields = first->content;
    crypto::DigestKind kind = v2 ? crypto::DigestKind::Sha256 : crypto::DigestKind::Sha1;
    if (v2 && der::at(fields, der::sequence)) {
        const auto algorithm = der::next(fields, der::sequence);
        const auto dotted = algorithm ? der::algorithm(*algorithm) : std::nullopt;
        const auto named = dotted ? digest_kind(*dotted) : std::nullopt;
        if (!named) return std::nullopt;
        kind = *named;
    }
    const auto hash = der::next(fields, der::octet_string);
    if (!hash) return std::nullopt;
    return CertHash{kind, hash->content};
}

// Each signing-certificate attribute among the signed ones (PAdES and
// timestamp tokens always carry one) names `cert` by its hash: a
// certificate put in after signing, with the same key under another name,
// must not pass for the signer's.
bool signed_certificate_reference_holds(const cms::SignerInfo& signer, const Certificate& cert) {
    for (const auto& [type, v2] : {std::pair{signing_certificate_type, false}, {signing_certificate_v2_type, true}}) {
        const auto value = cms::attribute_value(signer.signed_attributes->content, type);
        if (!value) continue;
        const auto named = first_cert_hash(*value, v2);
        if (!named || !equal_bytes(named->hash, crypto::digest(named->kind, {cert.encoding}))) return false;
    }
    return true;
}

// The signature covers the signed attributes encoded as a SET OF, not with
// the [0] tag they are stored under.
bool signature_valid(const Certificate* cert, const cms::SignerInfo& signer) {
    if (cert == nullptr || !signer.signed_attributes || !labelled_rsa_sha256(signer) ||
        !signed_certificate_reference_holds(signer, *cert)) {
        return false;
    }
    cos::Bytes message(signer.signed_attributes->encoding.begin(), signer.signed_attributes->encoding.end());
    message[0] = der::set;
    return rsa_sha256_verifies(*cert, message, signer.signature);
}

// The report of a signed field whose value was not verified: its value is
// no signature dictionary with a usable /ByteRange and a string /Contents.
// None when it was verified. Named by the field's own partial name.
std::optional<SignatureReport> unusable_value(const parser::reader::PdfReader& reader, const Dict& field,
                                              const std::unordered_set<std::uint32_t>& verified) {
    const Object* value = field.get("V");
    // Follow the value to the object number the report stands for.
    std::optional<std::uint32_t> number;
    for (std::size_t hop = 0; value != nullptr && hop < parser::reader::max_hops; ++hop) {
        const auto ref = value->as_reference();
        if (!ref) break;
        number = ref->num;
        value = reader.get(ref->num);
    }
    if (number && verified.contains(*number)) return std::nullopt;

    SignatureReport report;
    const Dict* dict = value != nullptr ? value->as_dict() : nullptr;
    if (dict != nullptr) {
        const Object* sub_filter = dict->get("SubFilter");
        const auto* name = sub_filter != nullptr ? reader.resolve(*sub_filter).as_name() : nullptr;
        if (name != nullptr) report.sub_filter = cos::utf8::lossy(name->text);
        const Object* range = dict->get("ByteRange");
        if (const auto usable = range != nullptr ? byte_range_array(reader.resolve(*range)) : std::nullopt) {
            report.byte_range = *usable;
        }
    }
    if (const Object* partial = field.get("T"); partial != nullptr && partial->as_string() != nullptr) {
        report.field_name = cos::utf8::lossy(partial->as_string()->bytes);
    }
    return report;
}

}  // namespace

bool FileContext::spend(std::uint64_t size) {
    if (size > read_budget) return false;
    read_budget -= size;
    return true;
}

std::optional<ByteRange> byte_range_array(const Object& object) {
    const auto* array = object.as_array();
    if (array == nullptr || array->size() != 4) return std::nullopt;
    ByteRange out;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto* value = std::get_if<std::int64_t>(&(*array)[i].value());
        if (value == nullptr || *value < 0) return std::nullopt;
        out[i] = static_cast<std::uint64_t>(*value);
    }
    return out;
}

FileContext::FileContext(cos::ByteView bytes, const parser::reader::PdfReader* opened)
    : file(bytes), reader(opened), read_budget(std::uint64_t{256} * bytes.size()) {
    if (reader != nullptr) field_names = field_names_by_value(*reader);
}

const ObjectBytes& FileContext::objects() {
    if (object_bytes) return *object_bytes;
    if (reader == nullptr) return object_bytes.emplace();
    return object_bytes.emplace(file_objects(file, *reader));
}

const std::unordered_set<std::uint32_t>& FileContext::used_otherwise() {
    if (!misused) misused = reader != nullptr ? signatures_used_otherwise(*reader) : std::unordered_set<std::uint32_t>();
    return *misused;
}

SignatureReport verify_one(FileContext& context, std::uint32_t object_number, const ByteRange& byte_range,
                           cos::ByteView contents, std::string_view sub_filter) {
    SignatureReport report;
    report.sub_filter = std::string(sub_filter);
    report.byte_range = byte_range;
    const auto names = context.field_names.find(object_number);
    if (names != context.field_names.end()) report.field_name = names->second.front();

    // The reader's dictionary must be the one whose /Contents is the gap.
    const Object* held = context.reader != nullptr ? context.reader->get(object_number) : nullptr;
    const Dict* dict = held != nullptr ? held->as_dict() : nullptr;
    const bool decrypted = context.reader != nullptr && context.reader->security.has_value();
    const bool in_place = dict != nullptr && !context.used_otherwise().contains(object_number) &&
                          gap_is_own_contents(context, object_number, byte_range, contents, *dict, decrypted);
    report.covers_whole_document = in_place && byte_range[0] == 0 && byte_range[2] <= context.file.size() &&
                                   byte_range[3] == context.file.size() - byte_range[2] &&
                                   gap_holds_digits_only(context, byte_range) && zeros_after_container(contents);
    const bool document_timestamp = is_document_timestamp(sub_filter);

    if (!context.spend(contents.size())) return report;
    const auto data = cms::read_signed_data(contents);
    if (!data) return report;
    report.cert_count = data->cert_count;
    if (data->signers.empty()) return report;
    const cms::SignerInfo& signer = data->signers.front();

    const Certificate* cert = signer_certificate(*data, signer);
    if (cert != nullptr) {
        report.signer = subject_text(*cert);
        report.issuer = issuer_text(*cert);
        report.serial_number = upper_hex(cert->serial);
        report.valid_from = valid_from(*cert);
        report.valid_to = valid_to(*cert);
    }
    report.algorithm = algorithm_name(signer.digest_algorithm, signer.signature_algorithm);
    report.signing_time = signing_time(signer);

    if (!document_timestamp) report.has_timestamp = carries_timestamp(signer);
    if (!in_place) return report;
    const auto computed = ranges_digest(context, byte_range);
    report.digest_valid = document_timestamp ? timestamp_digest_valid(*data, signer, computed)
                                             : computed && signed_digest_is(signer, *computed);
    // A document timestamp is one when its token stamps these ranges, not
    // because its dictionary says so.
    if (document_timestamp) report.has_timestamp = report.digest_valid;
    report.signature_valid = signature_valid(cert, signer);
    return report;
}

std::vector<SignatureReport> verify_all(cos::ByteView file, const parser::reader::PdfReader& reader) {
    FileContext context(file, &reader);
    std::vector<SignatureReport> reports;
    std::unordered_set<std::uint32_t> verified;
    for (const auto& [num, object] : reader.objects) {
        const Dict* dict = object.as_dict();
        if (dict == nullptr) continue;
        const Object* range_entry = dict->get("ByteRange");
        const Object* contents_entry = dict->get("Contents");
        if (range_entry == nullptr || contents_entry == nullptr) continue;
        const auto range = byte_range_array(reader.resolve(*range_entry));
        const auto* contents = reader.resolve(*contents_entry).as_string();
        if (!range || contents == nullptr) continue;

        const Object* sub_filter_entry = dict->get("SubFilter");
        const auto* sub_filter = sub_filter_entry != nullptr ? reader.resolve(*sub_filter_entry).as_name() : nullptr;
        reports.push_back(verify_one(context, num, *range, cos::as_bytes(contents->bytes),
                                     sub_filter != nullptr ? cos::utf8::lossy(sub_filter->text) : std::string()));
        verified.insert(num);
        // Every further field holding the same dictionary is a signature
        // readers list as well.
        const auto names = context.field_names.find(num);
        if (names == context.field_names.end()) continue;
        for (std::size_t i = 1; i < names->second.size(); ++i) {
            SignatureReport again = reports.back();
            again.field_name = names->second[i];
            reports.push_back(std::move(again));
        }
    }
    for (const SignatureField& field : list_signature_fields(reader)) {
        if (!field.is_signed) continue;
        if (auto report = unusable_value(reader, *field.dict, verified)) reports.push_back(std::move(*report));
    }
    return reports;
}

}  // namespace folivant::pdf::verify
