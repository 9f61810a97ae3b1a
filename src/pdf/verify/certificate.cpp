/*
 * Decodes a certificate twice over the same bytes: OpenSSL's d2i_X509 must accept it and use every
 * byte, and then a strict DER walk of the signed part keeps views of the issuer, serial, public
 * key and key bits. Those views point into the caller's bytes, so the bytes must outlive the
 * Certificate. The text helpers read from the OpenSSL object: names are built entry by entry in
 * RFC 4514 order, and validity times pass through struct tm to time_text.
 */
#include "pdf/verify/certificate.hpp"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cctype>
#include <ctime>

#include "cos/utf8.hpp"
#include "pdf/verify/der.hpp"
#include "pdf/verify/der_time.hpp"

namespace folivant::pdf::verify {

void X509Free::operator()(X509* cert) const { X509_free(cert); }

namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// The fields of the certificate's signed part that are compared or checked
// as stored: version, serial number, signature algorithm, issuer, validity,
// subject, public key.
bool read_fields(cos::ByteView bytes, Certificate& cert) {
    const auto outer = der::only(bytes, der::sequence);
    if (!outer) return false;
    cos::ByteView rest = outer->content;
    const auto tbs = der::next(rest, der::sequence);
    if (!tbs) return false;

    cos::ByteView fields = tbs->content;
    // The optional [0] EXPLICIT version comes first when present; it is skipped unread, and the
    // call fails when it cannot be stepped over.
    if (der::at(fields, der::context_0) && !der::next(fields)) return false;
    const auto serial = der::next(fields, der::integer);
    const auto signature = der::next(fields, der::sequence);
    const auto issuer = der::next(fields, der::sequence);
    const auto validity = der::next(fields, der::sequence);
    const auto subject = der::next(fields, der::sequence);
    const auto spki = der::next(fields, der::sequence);
    if (!serial || !signature || !issuer || !validity || !subject || !spki) return false;
    if (!der::minimal_integer(serial->content)) return false;

    cos::ByteView key = spki->content;
    const auto key_algorithm = der::next(key, der::sequence);
    const auto bits = der::next(key, der::bit_string);
    // The key must be exactly an AlgorithmIdentifier and a BIT STRING. A BIT STRING cannot have
    // empty content, because its first byte counts the unused bits.
    if (!key_algorithm || !bits || !key.empty() || bits->content.empty()) return false;
    auto algorithm = der::algorithm(*key_algorithm);
    if (!algorithm) return false;

    // The fields are written only after every check passes, and all of them are views into
    // `bytes`.
    cert.issuer = issuer->encoding;
    cert.serial = serial->content;
    cert.public_key = spki->encoding;
    cert.key_algorithm = std::move(*algorithm);
    cert.key_bits = bits->content;
    return true;
}

// One attribute value in the RFC 4514 form, or none when OpenSSL cannot
// print it with these flags.
std::optional<std::string> value_text(const ASN1_STRING* value, unsigned long flags) {
    const std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || ASN1_STRING_print_ex(bio.get(), value, flags) < 0) return std::nullopt;
    char* data = nullptr;
    // The BIO's buffer has no terminator, so it is copied by length before the unique_ptr frees
    // the BIO on return.
    const long len = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(len));
}

std::optional<std::string> name_text(const X509_NAME* name) {
    if (name == nullptr) return std::nullopt;
    // Escapes what RFC 4514 asks, keeps UTF-8 as it is, and dumps values
    // that are no text as '#' and their DER in hexadecimal.
    constexpr unsigned long text_flags = ASN1_STRFLGS_RFC2253 & ~ASN1_STRFLGS_ESC_MSB;
    // Prints any value as '#' and hexadecimal, dumping the whole DER of the value with its tag and
    // length.
    constexpr unsigned long dump_flags = ASN1_STRFLGS_DUMP_ALL | ASN1_STRFLGS_DUMP_DER;
    std::string out;
    int previous_set = -1;
    // Entries are walked from last to first because RFC 4514 writes RDNs in reverse of their
    // encoded order. For example, stored C, O, CN prints as "CN=...,O=...,C=...".
    for (int i = X509_NAME_entry_count(name) - 1; i >= 0; --i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        const ASN1_OBJECT* type = X509_NAME_ENTRY_get_object(entry);
        const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
        const int set = X509_NAME_ENTRY_set(entry);
        // Entries with the same set index form one multi-valued RDN and are joined with '+'. No
        // separator goes before the first entry written, which is the one at the highest index.
        if (i != X509_NAME_entry_count(name) - 1) out += set == previous_set ? '+' : ',';
        previous_set = set;

        const int nid = OBJ_obj2nid(type);
        const char* short_name = nid == NID_undef ? nullptr : OBJ_nid2sn(nid);
        std::optional<std::string> text;
        if (short_name != nullptr) {
            for (const char* c = short_name; *c != '\0'; ++c) {
                out += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
            }
            out += '=';
            text = value_text(value, text_flags);
        } else {
            char dotted[128];
            const int n = OBJ_obj2txt(dotted, sizeof dotted, type, 1);
            // OBJ_obj2txt returns the length the full text needs, so a value of 128 or more means
            // it was cut. The whole name then fails rather than show a truncated OID.
            if (n <= 0 || static_cast<std::size_t>(n) >= sizeof dotted) return std::nullopt;
            out.append(dotted, static_cast<std::size_t>(n));
            out += '=';
        }
        // An unnamed type always lands here. So does a named type whose value the text flags
        // cannot print.
        if (!text) text = value_text(value, dump_flags);
        if (!text) return std::nullopt;
        out += *text;
    }
    // The text flags leave bytes of 0x80 and above unescaped, so the built string goes through
    // cos::utf8::lossy before it is returned.
    return cos::utf8::lossy(out);
}

std::optional<std::string> asn1_time_text(const ASN1_TIME* time) {
    std::tm tm{};
    if (time == nullptr || ASN1_TIME_to_tm(time, &tm) != 1) return std::nullopt;
    // struct tm counts years from 1900 and months from 0, so tm_mon 0 becomes month 1.
    return time_text(UtcTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec});
}

}  // namespace

std::optional<Certificate> read_certificate(cos::ByteView bytes) {
    Certificate cert;
    const unsigned char* p = bytes.data();
    cert.x509.reset(d2i_X509(nullptr, &p, static_cast<long>(bytes.size())));
    // d2i_X509 advances `p` past what it decoded. Any byte left before the end of `bytes` rejects
    // the certificate.
    if (!cert.x509 || p != bytes.data() + bytes.size()) return std::nullopt;
    if (!read_fields(bytes, cert)) return std::nullopt;
    cert.encoding = bytes;
    return cert;
}

std::optional<std::string> subject_text(const Certificate& cert) {
    return name_text(X509_get_subject_name(cert.x509.get()));
}

std::optional<std::string> issuer_text(const Certificate& cert) {
    return name_text(X509_get_issuer_name(cert.x509.get()));
}

std::optional<std::string> valid_from(const Certificate& cert) {
    return asn1_time_text(X509_get0_notBefore(cert.x509.get()));
}

std::optional<std::string> valid_to(const Certificate& cert) {
    return asn1_time_text(X509_get0_notAfter(cert.x509.get()));
}

}  // namespace folivant::pdf::verify
