// The verifier on files signed by openssl: each report against what pdfsig
// (and, for timestamps, `openssl ts -verify`) says of the same file.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <regex>

#include "folivant.h"
#include "parser/reader/reader.hpp"
#include "pdf/verify/ber.hpp"
#include "pdf/verify/cms.hpp"
#include "pdf/verify/verify.hpp"
#include "support/ber_form.hpp"
#include "support/hex.hpp"
#include "support/pki_test.hpp"
#include "support/raw_pdf.hpp"
#include "support/signed_pdf.hpp"
#include "support/tools.hpp"

namespace {

using namespace fvtest;
using folivant::pdf::verify::ByteRange;
using folivant::pdf::verify::FileContext;
using folivant::pdf::verify::SignatureReport;
using folivant::pdf::verify::verify_one;
namespace reader = folivant::parser::reader;

// What pdfsig says of the first signature.
struct PdfsigView {
    std::string validation;  // "Signature is Valid.", "Digest Mismatch.", ...
    std::string signer;      // full distinguished name
    std::string ranges;      // "[0 - 533], [16919 - 17111]"
    bool total = false;
};

PdfsigView pdfsig(const TempDir& dir, const std::string& file) {
    const auto path = dir.file("checked.pdf");
    write_file(path, file);
    const std::string out = run("pdfsig " + quote(path.string())).out;
    const auto field = [&](const std::string& label) {
        const std::regex re("- " + label + ": ([^\n]*)");
        std::smatch m;
        return std::regex_search(out, m, re) ? m[1].str() : std::string("<missing>");
    };
    return {field("Signature Validation"), field("Signer full Distinguished Name"), field("Signed Ranges"),
            out.find("- Total document signed") != std::string::npos};
}

std::string ranges_text(const SignatureReport& r) {
    return "[" + std::to_string(r.byte_range[0]) + " - " + std::to_string(r.byte_range[1]) + "], [" +
           std::to_string(r.byte_range[2]) + " - " + std::to_string(r.byte_range[2] + r.byte_range[3]) + "]";
}

std::string openssl_line(const std::string& args) {
    std::string out = run("openssl " + args).out;
    out = out.substr(out.find('=') + 1);
    return out.substr(0, out.find('\n'));
}

// The TSTInfo inside a token, as openssl's DER dump shows it.
std::string tst_info_hex(const TempDir& dir, folivant::cos::ByteView token) {
    write_file(dir.file("token.der"), token);
    const std::string out = run("openssl asn1parse -inform DER -in " + quote(dir.file("token.der").string())).out;
    const auto mark = out.find("[HEX DUMP]:", out.find("id-smime-ct-TSTInfo"));
    if (mark == std::string::npos) return {};
    const auto start = mark + 11;
    std::string digits = out.substr(start, out.find('\n', start) - start);
    for (auto& c : digits) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return digits;  // in lower case, as hex() writes
}

class Verifier : public PkiTest {};

TEST_F(Verifier, AgreesWithPdfsig) {
    const auto p = prepare_signature("adbe.pkcs7.detached");
    const auto cms = cms_sign(*pki_, p.covered(), pki_->signer_cert);
    ASSERT_FALSE(cms.empty());
    const std::string valid = p.with_contents(cms);
    std::string byte_flipped = valid;
    byte_flipped[byte_flipped.find("612 792")] ^= 0x01;  // the page's width, inside the first range
    auto bad_value = cms;
    bad_value[bad_value.size() - 5] ^= 0x01;  // the signature value ends the container

    // The signer certificate is the last of three: found by issuer and serial.
    const auto chain = dir_->file("chain.pem");
    write_file(chain, text(read_file(pki_->signer_cert)) + text(read_file(pki_->ca_cert)) +
                          text(read_file(pki_->signer_cert_128)));
    const auto chained = cms_sign(*pki_, p.covered(), pki_->signer_cert_128, "-nocerts -certfile " + quote(chain));

    // PAdES attributes (signing-certificate) and a signature timestamp in
    // the unsigned attributes change nothing the checks read.
    const auto pades = prepare_signature("ETSI.CAdES.detached");
    const auto pades_cms = cms_sign(*pki_, pades.covered(), pki_->signer_cert, "-cades");
    const auto stamped_cms =
        with_signature_timestamp(*pki_, cms, timestamp_token(*pki_, std::string(cms.end() - 256, cms.end())));
    // Unsigned attributes anyone can add after signing: a timestamp
    // attribute that holds no token, or a token over other bytes.
    const auto junk_stamp = with_signature_timestamp(*pki_, cms, unhex("0403010203"));
    const auto other_stamp = with_signature_timestamp(*pki_, cms, timestamp_token(*pki_, "other bytes"));

    // The container in BER, as Java signers write it (openssl reads it the
    // same); its DER form is exactly the container signed. Changed in a
    // signed attribute (a digit of the signing time), its signature no
    // longer verifies over their DER encoding. A byte after the BER
    // container's end is signed by no one.
    const auto ber = ber_form(cms);
    ASSERT_GT(ber.size(), cms.size());
    EXPECT_EQ(folivant::pdf::verify::ber::to_der(ber)->rewritten, cms);
    write_file(dir_->file("ber.p7s"), ber);
    write_file(dir_->file("covered.bin"), p.covered());
    EXPECT_EQ(run("openssl cms -verify -binary -inform DER -noverify -in " + quote(dir_->file("ber.p7s").string()) +
                  " -content " + quote(dir_->file("covered.bin").string()) + " -out /dev/null")
                  .exit_code,
              0);
    const std::string ber_signed = p.with_contents(ber);
    std::string ber_flipped = ber_signed;
    ber_flipped[ber_flipped.find("612 792")] ^= 0x01;
    auto ber_time_changed = ber;
    const auto signing_time = unhex("06092a864886f70d010905");  // the attribute's type
    const auto utc_time = unhex("170d");                        // its value, YYMMDDHHMMSSZ
    const auto type_at = std::search(ber_time_changed.begin(), ber_time_changed.end(), signing_time.begin(),
                                     signing_time.end());
    const auto time_at = std::search(type_at, ber_time_changed.end(), utc_time.begin(), utc_time.end());
    ASSERT_NE(time_at, ber_time_changed.end());
    time_at[2 + 11] ^= 0x01;  // the seconds' last digit
    std::string ber_then_byte = ber_signed;
    ber_then_byte.replace(p.contents_at + 2 * ber.size(), 2, "01");

    struct Case {
        std::string name;
        std::string file;
        bool covers, digest, signature;
        std::string pdfsig_says;
        std::string sub_filter = "adbe.pkcs7.detached";
        bool timestamp = false;
        std::optional<bool> pdfsig_total = std::nullopt;  // none: what we say
    };
    const std::vector<Case> cases{
        {"valid", valid, true, true, true, "Signature is Valid."},
        {"appended after signing", append_update(valid), false, true, true, "Signature is Valid."},
        {"byte flipped inside a range", byte_flipped, true, false, true, "Digest Mismatch."},
        {"signature value flipped", p.with_contents(bad_value), true, true, false, "Signature is Invalid."},
        {"signer among a chain", p.with_contents(chained), true, true, true, "Signature is Valid."},
        {"PAdES", pades.with_contents(pades_cms), true, true, true, "Signature is Valid.", "ETSI.CAdES.detached"},
        {"signature timestamp", p.with_contents(stamped_cms), true, true, true, "Signature is Valid.",
         "adbe.pkcs7.detached", true},
        {"junk timestamp attribute", p.with_contents(junk_stamp), true, true, true, "Signature is Valid."},
        {"timestamp of other bytes", p.with_contents(other_stamp), true, true, true, "Signature is Valid."},
        {"BER", ber_signed, true, true, true, "Signature is Valid."},
        {"BER, byte flipped inside a range", ber_flipped, true, false, true, "Digest Mismatch."},
        {"BER, signed attribute changed", p.with_contents(ber_time_changed), true, true, false,
         "Signature is Invalid."},
        {"BER with a signature timestamp", p.with_contents(ber_form(stamped_cms)), true, true, true,
         "Signature is Valid.", "adbe.pkcs7.detached", true},
        {"BER, a byte after its end", ber_then_byte, false, true, true, "Signature is Valid.", "adbe.pkcs7.detached",
         false, true},
    };
    const std::string subject = openssl_line("x509 -noout -subject -nameopt RFC2253 -in " + quote(pki_->signer_cert));
    const std::string issuer = openssl_line("x509 -noout -issuer -nameopt RFC2253 -in " + quote(pki_->signer_cert));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reports = verify(c.file);
        ASSERT_EQ(reports.size(), 1u);
        const auto& r = reports[0];
        EXPECT_EQ(r.covers_whole_document, c.covers);
        EXPECT_EQ(r.digest_valid, c.digest);
        EXPECT_EQ(r.signature_valid, c.signature);
        EXPECT_EQ(r.field_name, "Signature1");
        EXPECT_EQ(r.sub_filter, c.sub_filter);
        EXPECT_EQ(r.signer, subject);
        EXPECT_EQ(r.issuer, issuer);
        EXPECT_EQ(r.algorithm, "SHA256withRSA");
        EXPECT_EQ(r.has_timestamp, c.timestamp);

        const auto seen = pdfsig(*dir_, c.file);
        EXPECT_EQ(seen.validation, c.pdfsig_says);
        EXPECT_EQ(seen.total, c.pdfsig_total.value_or(r.covers_whole_document));
        EXPECT_EQ(seen.signer, r.signer);
        EXPECT_EQ(seen.ranges, ranges_text(r));
    }

    const auto first = verify(valid)[0];
    EXPECT_EQ(first.serial_number, "01");
    EXPECT_EQ(first.cert_count, 1u);
    const auto in_chain = verify(p.with_contents(chained))[0];
    EXPECT_EQ(in_chain.serial_number, "0080");  // 128 keeps its sign byte
    EXPECT_EQ(in_chain.cert_count, 3u);

    // A second range reaching past the end (as signed) is hashed up to
    // the end, and does not cover the whole document.
    auto past = p;
    past.range[3] += 1000;
    std::string range_text = "[0 " + std::to_string(past.range[1]) + " " + std::to_string(past.range[2]) + " " +
                             std::to_string(past.range[3]) + "]";
    range_text.resize(48, ' ');
    past.bytes.replace(past.bytes.find("/ByteRange [") + 11, 48, range_text);
    const auto cut = verify(past.with_contents(cms_sign(*pki_, past.covered(), pki_->signer_cert)));
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_TRUE(cut[0].digest_valid && cut[0].signature_valid);
    EXPECT_FALSE(cut[0].covers_whole_document);

    // Once the file's reading allowance is spent, digests no longer match.
    const auto bytes = folivant::cos::as_bytes(valid);
    const auto raw = unhex(valid.substr(p.contents_at, p.contents_len));
    const auto opened = reader::PdfReader::parse_with_password(bytes, {});
    ASSERT_TRUE(opened.has_value());
    FileContext context(bytes, &*opened);
    const auto before = context.read_budget;
    EXPECT_TRUE(verify_one(context, 5, p.range, raw, "adbe.pkcs7.detached").digest_valid);
    context.read_budget = before - context.read_budget;  // enough for one more
    EXPECT_TRUE(verify_one(context, 5, p.range, raw, "adbe.pkcs7.detached").digest_valid);
    EXPECT_FALSE(verify_one(context, 5, p.range, raw, "adbe.pkcs7.detached").digest_valid);

    // Validity as openssl prints it, and openssl cms's signingTime.
    const auto iso = [&](const std::string& which) {
        std::string t = openssl_line("x509 -noout -" + which + " -dateopt iso_8601 -in " + quote(pki_->signer_cert));
        std::replace(t.begin(), t.end(), ' ', 'T');
        return t;
    };
    EXPECT_EQ(first.valid_from, iso("startdate"));
    EXPECT_EQ(first.valid_to, iso("enddate"));
    ASSERT_TRUE(first.signing_time.has_value());
    EXPECT_TRUE(std::regex_match(*first.signing_time, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
}

TEST_F(Verifier, UnreadableOrUnsignedAttributesNeverVerify) {
    const auto p = prepare_signature("adbe.pkcs7.detached");

    // All zeros: pdfsig cannot read the container either.
    const auto zeros = verify(p.bytes);
    ASSERT_EQ(zeros.size(), 1u);
    EXPECT_EQ(zeros[0].field_name, "Signature1");
    EXPECT_TRUE(zeros[0].covers_whole_document);
    EXPECT_EQ(zeros[0].byte_range, p.range);
    EXPECT_FALSE(zeros[0].signer || zeros[0].issuer || zeros[0].serial_number || zeros[0].valid_from ||
                 zeros[0].valid_to || zeros[0].algorithm || zeros[0].signing_time);
    EXPECT_EQ(zeros[0].cert_count, 0u);
    EXPECT_FALSE(zeros[0].digest_valid || zeros[0].signature_valid);
    EXPECT_NE(pdfsig(*dir_, p.bytes).validation, "Signature is Valid.");

    // Without signed attributes nothing binds the signature to a digest this
    // verifier checks: reported, never valid (pdfsig does accept it).
    const auto bare = verify(p.with_contents(cms_sign(*pki_, p.covered(), pki_->signer_cert, "-noattr")));
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_EQ(bare[0].cert_count, 1u);
    EXPECT_EQ(bare[0].algorithm, "SHA256withRSA");
    EXPECT_FALSE(bare[0].signing_time);
    EXPECT_FALSE(bare[0].digest_valid || bare[0].signature_valid);

    // A BER container cut short reads as nothing at all: in the file, with
    // the placeholder's zeros after it, and alone, cut anywhere, each cut
    // held in a buffer of exactly its size for the address sanitizer.
    const auto ber = ber_form(cms_sign(*pki_, p.covered(), pki_->signer_cert));
    const auto cut = verify(p.with_contents(folivant::cos::ByteView(ber).first(ber.size() / 2)));
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].field_name, "Signature1");
    EXPECT_FALSE(cut[0].signer || cut[0].issuer || cut[0].serial_number || cut[0].algorithm);
    EXPECT_EQ(cut[0].cert_count, 0u);
    EXPECT_FALSE(cut[0].digest_valid || cut[0].signature_valid || cut[0].has_timestamp);
    for (std::size_t size = 0; size < ber.size(); ++size) {
        const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[size]);
        std::copy_n(ber.begin(), size, exact.get());
        ASSERT_FALSE(folivant::pdf::verify::cms::read_signed_data({exact.get(), size})) << size;
    }
}

TEST_F(Verifier, DocumentTimestamps) {
    const auto p = prepare_signature("ETSI.RFC3161", "DocTimeStamp", "Stamp1");
    const auto token = timestamp_token(*pki_, p.covered());
    ASSERT_FALSE(token.empty());
    const std::string stamped = p.with_contents(token);
    write_file(dir_->file("covered.bin"), p.covered());
    write_file(dir_->file("genuine.tst"), token);
    ASSERT_EQ(run("openssl ts -verify -data " + quote(dir_->file("covered.bin").string()) + " -in " +
                  quote(dir_->file("genuine.tst").string()) + " -token_in -CAfile " + quote(pki_->tsa_cert))
                  .exit_code,
              0);

    const auto reports = verify(stamped);
    ASSERT_EQ(reports.size(), 1u);
    const auto& r = reports[0];
    EXPECT_TRUE(r.has_timestamp);
    EXPECT_TRUE(r.digest_valid);
    EXPECT_TRUE(r.signature_valid);
    EXPECT_EQ(r.field_name, "Stamp1");
    // pdfsig does not validate timestamps, but names the authority and ranges.
    const auto seen = pdfsig(*dir_, stamped);
    EXPECT_EQ(seen.signer, r.signer);
    EXPECT_EQ(seen.signer, "CN=Test TSA");
    EXPECT_EQ(seen.ranges, ranges_text(r));

    // The sub-filter is compared without regard to case; as a plain
    // signature the token signs no messageDigest of the ranges.
    const auto contents = folivant::cos::as_bytes(stamped).subspan(p.contents_at - 1, p.contents_len + 2);
    const auto raw = unhex(folivant::cos::as_text(contents.subspan(1, contents.size() - 2)));
    const auto bytes = folivant::cos::as_bytes(stamped);
    const auto opened = reader::PdfReader::parse_with_password(bytes, {});
    ASSERT_TRUE(opened.has_value());
    FileContext context(bytes, &*opened);
    const auto lower = verify_one(context, 5, p.range, raw, "etsi.rfc3161");
    EXPECT_TRUE(lower.has_timestamp && lower.digest_valid && lower.signature_valid);
    const auto plain = verify_one(context, 5, p.range, raw, "adbe.pkcs7.detached");
    EXPECT_FALSE(plain.has_timestamp || plain.digest_valid);

    // A genuine token whose TSTInfo was swapped for one made for another
    // file: the imprint matches that file, the token's signature still
    // verifies, but its signed messageDigest names the original TSTInfo.
    const auto other = prepare_signature("ETSI.RFC3161", "DocTimeStamp", "Stamp2");
    const auto other_token = timestamp_token(*pki_, other.covered());
    const std::string genuine_tst = tst_info_hex(*dir_, token);
    const std::string other_tst = tst_info_hex(*dir_, other_token);
    ASSERT_FALSE(genuine_tst.empty());
    ASSERT_EQ(genuine_tst.size(), other_tst.size());
    std::string forged_hex = hex(token);
    const auto at = forged_hex.find(genuine_tst);
    ASSERT_NE(at, std::string::npos);
    forged_hex.replace(at, other_tst.size(), other_tst);
    const auto forged = unhex(forged_hex);
    write_file(dir_->file("other.bin"), other.covered());
    write_file(dir_->file("forged.tst"), forged);
    EXPECT_NE(run("openssl ts -verify -data " + quote(dir_->file("other.bin").string()) + " -in " +
                  quote(dir_->file("forged.tst").string()) + " -token_in -CAfile " + quote(pki_->tsa_cert))
                  .exit_code,
              0);
    const auto swapped = verify(other.with_contents(forged));
    ASSERT_EQ(swapped.size(), 1u);
    EXPECT_TRUE(swapped[0].signature_valid);
    EXPECT_FALSE(swapped[0].digest_valid);
    // Its /SubFilter alone does not make it a timestamp.
    EXPECT_FALSE(swapped[0].has_timestamp);
}

// The token's signer is held to what a signature's signer is: the labels of
// what was checked, and the signing-certificate attribute (of either
// version, by any digest it names) naming the certificate whose key verifies.
TEST_F(Verifier, TimestampTokenSignerIsChecked) {
    const auto p = prepare_signature("ETSI.RFC3161", "DocTimeStamp", "Stamp1");
    struct Case {
        std::string name;
        folivant::cos::Bytes token;
        bool valid;
        std::string signer = "CN=Test TSA";
    };
    std::vector<Case> cases;
    for (const std::string alg : {"sha1", "sha256", "sha512"}) {
        const auto token = timestamp_token(*pki_, p.covered(), alg);
        cases.push_back({"certificate identified by " + alg, token, true});
        cases.push_back({"certificate identified by " + alg + ", swapped",
                         with_certificate(*pki_, token, pki_->tsa_impostor_cert), false, "CN=Impostor TSA"});
    }
    const auto token = timestamp_token(*pki_, p.covered());
    cases.push_back({"labelled SHA-1", with_algorithms(*pki_, token, "1.3.14.3.2.26", "1.2.840.113549.1.1.1"), false});
    cases.push_back({"in BER", ber_form(token), true});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reports = verify(p.with_contents(c.token));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(reports[0].digest_valid && reports[0].has_timestamp && reports[0].covers_whole_document);
        EXPECT_EQ(reports[0].signature_valid, c.valid);
        EXPECT_EQ(reports[0].signer, c.signer);
    }
}

// Relabelled after signing, the signer information claims another
// algorithm while the same RSA SHA-256 signature still verifies: only the
// labels of what is checked count.
TEST_F(Verifier, LabelsNameWhatWasChecked) {
    const auto p = prepare_signature("adbe.pkcs7.detached");
    const auto cms = cms_sign(*pki_, p.covered(), pki_->signer_cert);
    constexpr const char* sha256 = "2.16.840.1.101.3.4.2.1";
    constexpr const char* rsa = "1.2.840.113549.1.1.1";
    struct Case {
        std::string digest, signature, algorithm;
        bool valid;
    };
    const std::vector<Case> cases{
        {sha256, rsa, "SHA256withRSA", true},
        {sha256, "1.2.840.113549.1.1.11", "SHA256withRSA", true},
        {"1.3.14.3.2.26", rsa, "SHA1withRSA", false},
        {"2.16.840.1.101.3.4.2.3", rsa, "SHA512withRSA", false},
        {sha256, "1.2.840.113549.1.1.13", "SHA512withRSA", false},
        {sha256, "1.2.840.10045.4.3.2", "SHA256withECDSA", false},
        {sha256, "1.2.840.113549.1.1.10", "SHA256withRSASSA-PSS", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digest + " " + c.signature);
        const auto reports = verify(p.with_contents(with_algorithms(*pki_, cms, c.digest, c.signature)));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].algorithm, c.algorithm);
        EXPECT_TRUE(reports[0].digest_valid && reports[0].covers_whole_document);
        EXPECT_EQ(reports[0].signature_valid, c.valid);
    }
}

// A certificate for the same key under another name, put in after signing
// with the signer information naming it: a PAdES signature's signed
// attribute still names the certificate it was made with.
TEST_F(Verifier, SignedCertificateReferenceNamesTheSigner) {
    const auto pades = prepare_signature("ETSI.CAdES.detached");
    const auto pades_cms = cms_sign(*pki_, pades.covered(), pki_->signer_cert, "-cades");
    const auto p = prepare_signature("adbe.pkcs7.detached");
    const auto plain_cms = cms_sign(*pki_, p.covered(), pki_->signer_cert);
    const std::string signer = "CN=Test Signer,O=Folivant Tests,C=FR";
    const std::string impostor = "CN=Impostor,O=Elsewhere";
    struct Case {
        std::string name;
        std::string file;
        bool valid;
        std::string signer;
    };
    const std::vector<Case> cases{
        {"PAdES as signed", pades.with_contents(pades_cms), true, signer},
        {"PAdES, certificate swapped", pades.with_contents(with_certificate(*pki_, pades_cms, pki_->impostor_cert)),
         false, impostor},
        // Without the attribute nothing signed names the certificate.
        {"no signing-certificate attribute, certificate swapped",
         p.with_contents(with_certificate(*pki_, plain_cms, pki_->impostor_cert)), true, impostor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reports = verify(c.file);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].signer, c.signer);
        EXPECT_TRUE(reports[0].digest_valid && reports[0].covers_whole_document);
        EXPECT_EQ(reports[0].signature_valid, c.valid);
    }
}

// Two fields holding one signature dictionary are two signatures to
// readers: each is reported under its own name.
TEST_F(Verifier, EachFieldHoldingTheSignatureIsReported) {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 6 0 R] /SigFlags 3 >> >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 6 0 R] >>");
    for (const auto& [num, name] : {std::pair{4u, "Signature1"}, {6u, "Signature2"}}) {
        pdf.obj(num, std::string("<< /FT /Sig /T (") + name +
                         ") /V 5 0 R /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /F 132 /P 3 0 R >>");
    }
    pdf.obj(5, signature_dictionary("adbe.pkcs7.detached"));
    pdf.table("<< /Size 7 /Root 1 0 R >>");
    const auto p = placeholder_in(pdf.bytes);
    const std::string file = p.with_contents(cms_sign(*pki_, p.covered(), pki_->signer_cert));

    const auto reports = verify(file);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].field_name, "Signature1");
    EXPECT_EQ(reports[1].field_name, "Signature2");
    for (const auto& r : reports) EXPECT_TRUE(r.digest_valid && r.signature_valid && r.covers_whole_document);

    const auto path = dir_->file("shared.pdf");
    write_file(path, file);
    const std::string seen = run(with_timeout("pdfsig " + quote(path.string()))).out;
    EXPECT_NE(seen.find("Signature #2"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Signature #3"), std::string::npos) << seen;
}

TEST_F(Verifier, EverySignedFieldIsReported) {
    const auto p = prepare_signature("adbe.pkcs7.detached");
    const std::string valid = p.with_contents(cms_sign(*pki_, p.covered(), pki_->signer_cert));
    // Each change keeps every offset.
    const auto changed = [&](const std::string& from, const std::string& to) {
        std::string out = valid;
        const std::size_t at = out.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        std::string padded = to;
        padded.resize(std::max(from.size(), to.size()), ' ');
        EXPECT_EQ(padded.size(), from.size()) << to;
        if (at != std::string::npos) out.replace(at, from.size(), padded);
        return out;
    };
    const std::string range = "[0 " + std::to_string(p.range[1]) + " " + std::to_string(p.range[2]) + " " +
                              std::to_string(p.range[3]) + "]";
    struct Case {
        std::string name;
        std::string file;
        ByteRange reported_range{};
        std::size_t reports = 1;  // the dictionary still verifies on its own when no field names it
    };
    const std::vector<Case> cases{
        {"three range numbers",
         changed(range, "[0 " + std::to_string(p.range[1]) + " " + std::to_string(p.range[2]) + "]")},
        {"a negative range number", changed(range + " ", "[0 -" + range.substr(3))},
        {"no byte range", changed("/ByteRange", "/ByteRangX")},
        {"no contents", changed("/Contents <", "/Contentz <"), p.range},
        {"value null", changed("/V 5 0 R", "/V null"), {}, 2},
        {"value missing", changed("/V 5 0 R", "/V 9 0 R"), {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reports = verify(c.file);
        ASSERT_EQ(reports.size(), c.reports);
        const auto& r = reports.back();
        EXPECT_EQ(r.field_name, "Signature1");
        EXPECT_FALSE(r.digest_valid || r.signature_valid || r.covers_whole_document || r.has_timestamp);
        EXPECT_FALSE(r.signer);
        EXPECT_EQ(r.byte_range, c.reported_range);

        std::uint8_t* out = nullptr;
        std::size_t len = 0;
        ASSERT_EQ(pdf_list_signatures(reinterpret_cast<const std::uint8_t*>(c.file.data()), c.file.size(), &out, &len),
                  0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), len), "1\tSignature1\n");
        pdf_buffer_free(out, len);
        EXPECT_NE(pdfsig(*dir_, c.file).validation, "Signature is Valid.");
    }

    // A container of two bytes whose length claims 55 more.
    const std::string tiny = prepare_signature("adbe.pkcs7.detached", "Sig", "Signature1", 1).with_contents(unhex("3037"));
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    ASSERT_EQ(pdf_verify_signatures_json(reinterpret_cast<const std::uint8_t*>(tiny.data()), tiny.size(), &out, &len), 0);
    const std::string json(reinterpret_cast<const char*>(out), len);
    pdf_buffer_free(out, len);
    EXPECT_NE(json.find("\"cert_count\":0,\"has_timestamp\":false,\"covers_whole_document\":true,"
                        "\"digest_valid\":false,\"signature_valid\":false,\"is_valid\":false"),
              std::string::npos)
        << json;
}

TEST_F(Verifier, EncryptedFileVerifies) {
    // pikepdf (qpdf) encrypts a file with a signature placeholder, leaving
    // its /Contents in the clear as it must and every other string of the
    // dictionary encrypted; the byte range is written into the room its
    // ten-digit placeholders leave, then the covered bytes are signed.
    const auto prepared = dir_->file("encrypted-placeholder.pdf");
    const auto made = run_python(R"(
import pikepdf, sys
pdf = pikepdf.new()
pdf.add_blank_page()
sig = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Sig, Filter=pikepdf.Name("/Adobe.PPKLite"),
    SubFilter=pikepdf.Name("/adbe.pkcs7.detached"), M=pikepdf.String("D:20260625000000Z"),
    Reason=pikepdf.String("Encrypted reason"), ByteRange=pikepdf.Array([9999999999] * 4),
    Contents=pikepdf.String(bytes(4096))))
field = pdf.make_indirect(pikepdf.Dictionary(FT=pikepdf.Name.Sig, T=pikepdf.String("Sig1"), V=sig,
    Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Widget, Rect=[0, 0, 0, 0], P=pdf.pages[0].obj))
pdf.pages[0].Annots = pdf.make_indirect(pikepdf.Array([field]))
pdf.Root.AcroForm = pikepdf.Dictionary(Fields=[field], SigFlags=3)
pdf.save(sys.argv[1], encryption=pikepdf.Encryption(user="", owner="o", R=6),
         object_stream_mode=pikepdf.ObjectStreamMode.disable)
)",
                                 {prepared.string()});
    ASSERT_EQ(made.exit_code, 0) << made.out;
    std::string file = text(read_file(prepared));
    const std::size_t range_at = file.find("/ByteRange [");
    ASSERT_NE(range_at, std::string::npos);
    const std::size_t open = file.find("/Contents <", range_at) + 10;
    const std::size_t close = file.find('>', open) + 1;
    const std::array<std::size_t, 4> range{0, open, close, file.size() - close};
    std::size_t at = range_at;
    for (const std::size_t value : range) {
        at = file.find("9999999999", at);
        const std::string digits = std::to_string(value);
        file.replace(at, 10, std::string(10 - digits.size(), '0') + digits);
    }
    const auto cms = cms_sign(*pki_, file.substr(0, open) + file.substr(close), pki_->signer_cert);
    const std::string digits = hex(cms);
    file.replace(open + 1, digits.size(), digits);
    EXPECT_NE(file.find("/Encrypt"), std::string::npos);

    const auto reports = verify(file);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].digest_valid && reports[0].signature_valid && reports[0].covers_whole_document);
    const auto seen = pdfsig(*dir_, file);
    EXPECT_EQ(seen.validation, "Signature is Valid.");
    EXPECT_TRUE(seen.total);
}

TEST_F(Verifier, JsonReportParses) {
    const auto p = prepare_signature("adbe.pkcs7.detached");
    const std::string file = p.with_contents(cms_sign(*pki_, p.covered(), pki_->signer_cert));
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    ASSERT_EQ(pdf_verify_signatures_json(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), &out, &len),
              0);
    const std::string json(reinterpret_cast<const char*>(out), len);
    pdf_buffer_free(out, len);
    const auto r = run_python(R"(
import json, sys
[report] = json.loads(sys.argv[1])
print(",".join(report))
print(report["signer"], report["algorithm"], report["is_valid"], report["byte_range"][0], sep="|")
)",
                              {json});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out,
              "field_name,sub_filter,signer,issuer,serial_number,valid_from,valid_to,algorithm,signing_time,"
              "cert_count,has_timestamp,covers_whole_document,digest_valid,signature_valid,is_valid,byte_range\n"
              "CN=Test Signer,O=Folivant Tests,C=FR|SHA256withRSA|True|0\n");
}

}  // namespace
