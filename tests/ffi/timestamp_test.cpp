// Timestamp and security-store exports, checked against the openssl
// command's requests, responses and tokens, openssl ts -verify, our own
// verifier and pikepdf.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/digest.hpp"
#include "folivant.h"
#include "support/ber_form.hpp"
#include "support/c_results.hpp"
#include "support/signed_pdf.hpp"
#include "support/signing.hpp"
#include "support/tools.hpp"

namespace {

namespace fs = std::filesystem;
using folivant::cos::Bytes;
using fvtest::quote;
using fvtest::TempDir;
using fvtest::last_error;
using fvtest::one_page_document;
using fvtest::take_buffer;

// Builds a timestamp request through the C export and takes ownership of the returned buffer with
// take_buffer. An empty nonce is passed as a null pointer, so the request carries no nonce.
// cert_req is passed through as the flag that asks the authority to include its certificate. The
// return code is only checked with EXPECT, so the helper still returns whatever the out-parameters
// hold.
Bytes request(const Bytes& digest, const Bytes& nonce, int32_t cert_req) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(pdf_timestamp_request(digest.data(), digest.size(), nonce.empty() ? nullptr : nonce.data(),
                                    nonce.size(), cert_req, &out, &len),
              0);
    return take_buffer(out, len);
}

// Each test gets a fresh temporary directory and test PKI. SetUp skips the test when the openssl
// command is missing or the PKI could not be built, and loads a one-page document as the input to
// stamp.
class TimestampExports : public ::testing::Test {
protected:
    void SetUp() override {
        FV_REQUIRE_TOOL("openssl");
        if (!pki_.ok) GTEST_SKIP() << pki_.log;
        input_ = one_page_document();
    }

    // Appends 2>&1 so the captured output holds openssl's error text, which the assertions print
    // on failure.
    fvtest::RunResult openssl(const std::string& args) { return fvtest::run("openssl " + args + " 2>&1"); }

    // Writes the bytes into the test's temporary directory under the given name and returns that
    // path, so later openssl calls and path-based helpers can reach them.
    fs::path save(const Bytes& data, const std::string& name) {
        const auto path = dir_.file(name);
        fvtest::write_file(path, data);
        return path;
    }

    // The authority's answer to a request file.
    Bytes reply(const fs::path& query, const std::string& name) {
        // The reply is signed with the PKI's authority configuration. A nonzero exit only records
        // a failure, and the output file is read back either way.
        const auto out = dir_.file(name);
        const auto r = openssl("ts -reply -config " + quote(pki_.tsa_config.string()) + " -queryfile " +
                               quote(query.string()) + " -out " + quote(out.string()));
        EXPECT_EQ(r.exit_code, 0) << r.out;
        return fvtest::read_file(out);
    }

    // The last signature of a stamped file is a token that openssl accepts
    // over the bytes its byte range covers, and our verifier finds valid.
    void expect_stamped(const Bytes& stamped, const std::string& name) {
        // split_last_signature writes two files next to the path: .p7s holds the signature
        // contents and .signed holds the bytes its byte range covers. openssl checks the token
        // against that data, with the authority's certificate as the CA file. The report check
        // needs at least one valid entry and no invalid one.
        const auto path = save(stamped, name);
        ASSERT_EQ(fvtest::split_last_signature(path), "ok");
        const auto r = openssl("ts -verify -token_in -in " + quote(path.string() + ".p7s") + " -data " +
                               quote(path.string() + ".signed") + " -CAfile " + quote(pki_.tsa_cert.string()));
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_NE(r.out.find("Verification: OK"), std::string::npos) << r.out;

        std::uint8_t* out = nullptr;
        std::size_t len = 0;
        ASSERT_EQ(pdf_verify_signatures_json(stamped.data(), stamped.size(), &out, &len), 0) << last_error();
        const std::string report = fvtest::text(take_buffer(out, len));
        EXPECT_NE(report.find("\"is_valid\":true"), std::string::npos) << report;
        EXPECT_EQ(report.find("\"is_valid\":false"), std::string::npos) << report;
    }

    // Declared before pki_ so it is constructed first. Members initialise in declaration order,
    // and pki_ builds its files inside this directory.
    fvtest::TempDir dir_;
    fvtest::TestPki pki_{dir_.path()};
    Bytes input_;
};

// Compares the export's requests byte for byte with openssl ts -query for the same SHA-256 digest,
// with and without the certificate flag and the nonce.
TEST_F(TimestampExports, RequestsEqualOpensslQueries) {
    const auto data = save(folivant::cos::to_bytes("the bytes to stamp"), "data.bin");
    const auto digest_array = folivant::crypto::sha256(fvtest::read_file(data));
    const Bytes digest(digest_array.begin(), digest_array.end());
    const auto query = [&](const std::string& options, const std::string& name) {
        const auto path = dir_.file(name);
        const auto r = openssl("ts -query -sha256 " + options + " -data " + quote(data.string()) + " -out " +
                               quote(path.string()));
        EXPECT_EQ(r.exit_code, 0) << r.out;
        return fvtest::read_file(path);
    };
    // cert_req 0 must match a query without -cert, and cert_req 1 must match one with -cert.
    EXPECT_EQ(request(digest, {}, 0), query("-no_nonce", "plain.tsq"));
    EXPECT_EQ(request(digest, {}, 1), query("-no_nonce -cert", "cert.tsq"));

    // openssl draws its nonce at random: take it from its request (the
    // INTEGER after the 5 + 51 bytes of header, version and imprint).
    const Bytes with_nonce = query("-cert", "nonce.tsq");
    // The size check keeps the reads of bytes 56 and 57 in range. 0x02 is the INTEGER tag, byte 57
    // is its one-byte length, and the nonce content starts at byte 58.
    ASSERT_GT(with_nonce.size(), 58u);
    ASSERT_EQ(with_nonce[56], 0x02);
    const Bytes nonce(with_nonce.begin() + 58, with_nonce.begin() + 58 + with_nonce[57]);
    // Given openssl's own nonce, the export must rebuild the whole request byte for byte.
    EXPECT_EQ(request(digest, nonce, 1), with_nonce);

    // A NULL nonce with a length is no nonce; the request never fails but
    // for its out-parameters.
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    // A null nonce pointer with a length of 8 yields the same bytes as an empty nonce.
    ASSERT_EQ(pdf_timestamp_request(digest.data(), digest.size(), nullptr, 8, 0, &out, &len), 0);
    EXPECT_EQ(take_buffer(out, len), request(digest, {}, 0));
    // A null out pointer makes the call return 1 and set the error text.
    EXPECT_EQ(pdf_timestamp_request(digest.data(), digest.size(), nullptr, 0, 0, nullptr, &len), 1);
    EXPECT_EQ(last_error(), "null out parameter");
}

// Stamps in two steps with an external authority. pdf_timestamp_begin returns the prepared file
// and the bytes to hash. The authority answers a request for their digest, the token is taken from
// its response, and pdf_sign_complete embeds that token.
TEST_F(TimestampExports, OutsideAuthority) {
    std::uint8_t *prepared = nullptr, *to_sign = nullptr;
    std::size_t prepared_len = 0, to_sign_len = 0;
    ASSERT_EQ(pdf_timestamp_begin(input_.data(), input_.size(), &prepared, &prepared_len, &to_sign, &to_sign_len), 0)
        << last_error();
    const Bytes prepared_pdf = take_buffer(prepared, prepared_len);
    const auto digest_array = folivant::crypto::sha256(take_buffer(to_sign, to_sign_len));
    const Bytes digest(digest_array.begin(), digest_array.end());
    const std::string text = fvtest::text(prepared_pdf);
    // The prepared file must already carry a document timestamp dictionary with the RFC 3161
    // subfilter and the field name Timestamp1.
    EXPECT_NE(text.find("/Type /DocTimeStamp"), std::string::npos);
    EXPECT_NE(text.find("/SubFilter /ETSI.RFC3161"), std::string::npos);
    EXPECT_NE(text.find("(Timestamp1)"), std::string::npos);

    // The request carries the nonce 01 02 03 and the certificate flag. openssl builds the reply
    // from this request file.
    const auto query = save(request(digest, folivant::cos::to_bytes("\x01\x02\x03"), 1), "request.tsq");
    const Bytes response = reply(query, "response.tsr");
    const auto token_file = dir_.file("token.der");
    // openssl extracts the token from the same response, giving a reference for the export's own
    // extraction.
    ASSERT_EQ(openssl("ts -reply -in " + quote(dir_.file("response.tsr").string()) + " -token_out -out " +
                      quote(token_file.string()))
                  .exit_code,
              0);
    const Bytes openssl_token = fvtest::read_file(token_file);
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    ASSERT_EQ(pdf_timestamp_token_from_response(response.data(), response.size(), &out, &len), 0) << last_error();
    const Bytes token = take_buffer(out, len);
    EXPECT_EQ(token, openssl_token);

    // Completing the prepared file with the token must give a file that both openssl and the
    // library's verifier accept.
    ASSERT_EQ(pdf_sign_complete(prepared_pdf.data(), prepared_pdf.size(), token.data(), token.size(), &out, &len), 0)
        << last_error();
    const Bytes stamped = take_buffer(out, len);
    expect_stamped(stamped, "outside.pdf");

    // An authority answering in BER, as those built on Java libraries do:
    // the token is handed on as it came, and stamps the file all the same.
    const Bytes ber_response = fvtest::ber_form(response);
    ASSERT_EQ(pdf_timestamp_token_from_response(ber_response.data(), ber_response.size(), &out, &len), 0)
        << last_error();
    const Bytes ber_token = take_buffer(out, len);
    EXPECT_EQ(ber_token, fvtest::ber_form(openssl_token));
    ASSERT_EQ(
        pdf_sign_complete(prepared_pdf.data(), prepared_pdf.size(), ber_token.data(), ber_token.size(), &out, &len), 0)
        << last_error();
    expect_stamped(take_buffer(out, len), "outside-ber.pdf");

    // A security store appended afterwards leaves the timestamp valid.
    const std::uint8_t* certs[] = {nullptr, token.data()};
    const std::size_t lens[] = {0, token.size()};
    ASSERT_EQ(pdf_add_dss(stamped.data(), stamped.size(), certs, lens, 2, nullptr, nullptr, 0, &out, &len), 0)
        << last_error();
    const Bytes with_store = take_buffer(out, len);
    ASSERT_EQ(pdf_verify_signatures_json(with_store.data(), with_store.size(), &out, &len), 0) << last_error();
    const std::string report = fvtest::text(take_buffer(out, len));
    EXPECT_NE(report.find("\"is_valid\":true"), std::string::npos) << report;
}

// Stamps in one step with a key and certificate given as DER, for a null, a whole-second and a
// fractional generation time. It then checks the time openssl shows, the pdfsig listing and the
// error codes.
TEST_F(TimestampExports, SelfIssued) {
    const auto key = dir_.file("tsa.p8");
    // pdf_timestamp takes a PKCS#8 DER key and a DER certificate, so openssl converts the PKI's
    // files first.
    ASSERT_EQ(openssl("pkcs8 -topk8 -nocrypt -in " + quote(pki_.tsa_key.string()) + " -outform DER -out " +
                      quote(key.string()))
                  .exit_code,
              0);
    const auto cert = dir_.file("tsa.der");
    ASSERT_EQ(openssl("x509 -in " + quote(pki_.tsa_cert.string()) + " -outform DER -out " + quote(cert.string()))
                  .exit_code,
              0);
    const Bytes key_der = fvtest::read_file(key);
    const Bytes cert_der = fvtest::read_file(cert);

    struct Case {
        const char* gen_time;
        const char* shown;  // openssl's rendering of the time
    };
    // A null gen_time gives the fixed time of the first case. A given time is kept as written,
    // including the fraction in the third case.
    for (const Case c : {Case{nullptr, "Jun 25 00:00:00 2026 GMT"}, Case{"20270102030405Z", "Jan  2 03:04:05 2027 GMT"},
                         Case{"20270102030405.25Z", "Jan  2 03:04:05.25 2027 GMT"}}) {
        std::uint8_t* out = nullptr;
        std::size_t len = 0;
        ASSERT_EQ(pdf_timestamp(input_.data(), input_.size(), key_der.data(), key_der.size(), cert_der.data(),
                                cert_der.size(), c.gen_time, &out, &len),
                  0)
            << last_error();
        const Bytes stamped = take_buffer(out, len);
        // Each case gets its own file name, so the .p7s that expect_stamped splits out belongs to
        // this case when openssl reads it back with -text.
        const std::string name = c.gen_time ? std::string("given-time-") + c.gen_time + ".pdf" : "fixed-time.pdf";
        expect_stamped(stamped, name);
        const auto shown = openssl("ts -reply -token_in -in " + quote(dir_.file(name).string() + ".p7s") + " -text");
        EXPECT_NE(shown.out.find(c.shown), std::string::npos) << shown.out;
        if (fvtest::have_tool("pdfsig")) {
            // pdfsig lists document timestamps but does not validate them.
            const std::string report = fvtest::pdfsig(dir_.file(name));
            EXPECT_NE(report.find("Signature Field Name: Timestamp1"), std::string::npos) << report;
            EXPECT_NE(report.find("Signer Certificate Common Name: Test TSA"), std::string::npos) << report;
            EXPECT_NE(report.find("Total document signed"), std::string::npos) << report;
        }
    }

    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    // Failures return 10, with the message prefixed by the stage that failed. A null key fails
    // while setting up the authority, and input that is not a PDF fails while parsing.
    EXPECT_EQ(pdf_timestamp(input_.data(), input_.size(), nullptr, 0, cert_der.data(), cert_der.size(), nullptr,
                            &out, &len),
              10);
    EXPECT_EQ(last_error().rfind("TSA setup failed: sign key error: ", 0), 0u) << last_error();
    const std::string junk = "%PDF-1.7 junk";
    EXPECT_EQ(pdf_timestamp(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size(), key_der.data(),
                            key_der.size(), cert_der.data(), cert_der.size(), nullptr, &out, &len),
              10);
    EXPECT_EQ(last_error().rfind("timestamp failed: sign parse error: ", 0), 0u) << last_error();

    FV_REQUIRE_TOOL("qpdf");
    const auto plain = save(input_, "plain.pdf");
    const auto encrypted = dir_.file("encrypted.pdf");
    // qpdf encrypts with an empty user password, the owner password owner and 256-bit keys. Both
    // stamping and adding a security store must then refuse the file.
    ASSERT_EQ(fvtest::run("qpdf " + quote(plain.string()) + " --encrypt '' owner 256 -- " + quote(encrypted.string()))
                  .exit_code,
              0);
    const Bytes locked = fvtest::read_file(encrypted);
    EXPECT_EQ(pdf_timestamp(locked.data(), locked.size(), key_der.data(), key_der.size(), cert_der.data(),
                            cert_der.size(), nullptr, &out, &len),
              10);
    EXPECT_EQ(last_error(), "timestamp failed: sign structure error: encrypted documents cannot be signed");
    const Bytes certs_only = cert_der;
    const std::uint8_t* items[] = {certs_only.data()};
    const std::size_t lens[] = {certs_only.size()};
    EXPECT_EQ(pdf_add_dss(locked.data(), locked.size(), items, lens, 1, nullptr, nullptr, 0, &out, &len), 10);
    EXPECT_EQ(last_error(), "add_dss failed: sign structure error: encrypted documents cannot be updated");
}

// Each byte string must fail with code 10 and the exact message after the common prefix. The
// PKIStatus 256 case shows that a status integer longer than one byte is read in full.
TEST_F(TimestampExports, RejectedAndMalformedResponses) {
    const std::string prefix = "timestamp response parse failed: sign structure error: ";
    const std::string malformed = "malformed RFC 3161 TimeStampResp";
    const std::string no_token = "TimeStampResp carried no token";
    struct Case {
        std::string bytes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {std::string("\x30", 1), malformed},
        {std::string("\x04\x02\x30\x00", 4), malformed},
        {std::string("\x30\x05\x30\x03\x02\x01", 6), malformed},          // content cut short
        {std::string("\x30\x04\x30\x02\x04\x00", 6), malformed},          // no status
        {std::string("\x30\x02\x30\x00", 4), malformed},                  // empty status info
        {std::string("\x30\x05\x30\x03\x02\x01\x02", 7), "TSA rejected the request (PKIStatus 2)"},
        {std::string("\x30\x06\x30\x04\x02\x02\x01\x00", 8), "TSA rejected the request (PKIStatus 256)"},
        {std::string("\x30\x05\x30\x03\x02\x01\x00", 7), no_token},
        {std::string("\x30\x07\x30\x03\x02\x01\x01\x04\x00", 9), no_token},
        // In BER: read alike, and refused when its end-of-contents never come.
        {std::string("\x30\x80\x30\x80\x02\x01\x02\x00\x00\x00\x00", 11), "TSA rejected the request (PKIStatus 2)"},
        {std::string("\x30\x80\x30\x03\x02\x01\x00\x30\x00", 9), malformed},
    };
    for (const auto& c : cases) {
        std::uint8_t* out = nullptr;
        std::size_t len = 0;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        EXPECT_EQ(pdf_timestamp_token_from_response(bytes, c.bytes.size(), &out, &len), 10);
        EXPECT_EQ(last_error(), prefix + c.message);
    }

    // The authority itself refuses a digest it does not accept.
    const auto data = save(folivant::cos::to_bytes("data"), "data.bin");
    const auto query = dir_.file("sha1.tsq");
    // The authority answers a SHA-1 query without a nonce with PKIStatus 2. The export must report
    // that refusal rather than a missing token.
    ASSERT_EQ(openssl("ts -query -sha1 -no_nonce -data " + quote(data.string()) + " -out " + quote(query.string()))
                  .exit_code,
              0);
    const Bytes refusal = reply(query, "refusal.tsr");
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(pdf_timestamp_token_from_response(refusal.data(), refusal.size(), &out, &len), 10);
    EXPECT_EQ(last_error(), prefix + "TSA rejected the request (PKIStatus 2)");
}

// Adds two security stores to the same file, one after the other. It checks the result for
// duplicates, for qpdf's structure check, for what pikepdf reads back and for the object numbers
// the first store uses.
TEST_F(TimestampExports, SecurityStoreMergesAndPikepdfReadsIt) {
    const auto der_of = [&](const fs::path& pem, const std::string& name) {
        const auto out = dir_.file(name);
        EXPECT_EQ(openssl("x509 -in " + quote(pem.string()) + " -outform DER -out " + quote(out.string())).exit_code, 0);
        return fvtest::read_file(out);
    };
    const Bytes ca = der_of(pki_.ca_cert, "ca.der");
    const Bytes tsa = der_of(pki_.tsa_cert, "tsa.der");
    const Bytes signer = der_of(pki_.signer_cert, "signer.der");
    const Bytes crl = folivant::cos::to_bytes("\x30\x03\x02\x01\x07");

    // Turns lists of byte strings into the parallel pointer and length arrays that pdf_add_dss
    // takes, one pair for certificates and one for revocation lists, and returns the updated file.
    const auto add = [&](const Bytes& pdf, const std::vector<const Bytes*>& certs, const std::vector<const Bytes*>& crls) {
        std::vector<const std::uint8_t*> cp, rp;
        std::vector<std::size_t> cl, rl;
        for (const Bytes* b : certs) cp.push_back(b->data()), cl.push_back(b->size());
        for (const Bytes* b : crls) rp.push_back(b->data()), rl.push_back(b->size());
        std::uint8_t* out = nullptr;
        std::size_t len = 0;
        EXPECT_EQ(pdf_add_dss(pdf.data(), pdf.size(), cp.data(), cl.data(), cp.size(), rp.data(), rl.data(), rp.size(),
                              &out, &len),
                  0)
            << last_error();
        return take_buffer(out, len);
    };
    const Bytes first = add(input_, {&ca, &tsa}, {&crl});
    // The store is appended as an incremental update, so the output starts with the input bytes
    // unchanged.
    EXPECT_EQ(Bytes(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(input_.size())), input_);
    // A second store keeps the first one's data and adds only what is new.
    const Bytes second = add(first, {&tsa, &signer, &signer}, {});
    const auto path = save(second, "dss.pdf");

    FV_REQUIRE_TOOL("qpdf");
    const auto check = fvtest::run("qpdf --check " + quote(path.string()) + " 2>&1");
    EXPECT_EQ(check.exit_code, 0) << check.out;
    // For each stream in /Certs and /CRLs of the catalog's /DSS, pikepdf prints the first 8 hex
    // digits of its SHA-256.
    const auto r = fvtest::run_python(R"(
import sys, pikepdf, hashlib
with pikepdf.open(sys.argv[1]) as pdf:
    dss = pdf.Root.DSS
    for key in ('/Certs', '/CRLs'):
        print(key, ' '.join(hashlib.sha256(s.read_bytes()).hexdigest()[:8] for s in dss[key]))
)",
                                      {path.string()});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    // Renders the first 4 digest bytes as 8 lowercase hex digits, high nibble first, to match the
    // Python output.
    const auto short_hash = [](const Bytes& b) {
        const auto h = folivant::crypto::sha256(b);
        static const char* hex = "0123456789abcdef";
        std::string s;
        for (int i = 0; i < 4; ++i) s += {hex[h[i] >> 4], hex[h[i] & 15]};
        return s;
    };
    EXPECT_EQ(r.out, "/Certs " + short_hash(ca) + " " + short_hash(tsa) + " " + short_hash(signer) + "\n/CRLs " +
                         short_hash(crl) + "\n");

    // The first store's numbers follow the input's highest object number N:
    // certificates, revocation lists, then the store; /Size N + 5.
    const auto in_path = save(input_, "dss-in.pdf");
    const auto first_path = save(first, "dss-first.pdf");
    // Python takes N from the input file, then prints each number in the first store minus N and
    // /Size minus N. A /Size of N + 5 means the new highest object number is N + 4.
    const auto numbers = fvtest::run_python(R"(
import sys, pikepdf
with pikepdf.open(sys.argv[1]) as pdf:
    n = max(o.objgen[0] for o in pdf.objects)
with pikepdf.open(sys.argv[2]) as pdf:
    dss = pdf.Root.DSS
    print([s.objgen[0] - n for s in dss.Certs], [s.objgen[0] - n for s in dss.CRLs], dss.objgen[0] - n,
          int(pdf.trailer.Size) - n)
)",
                                            {in_path.string(), first_path.string()});
    ASSERT_EQ(numbers.exit_code, 0) << numbers.out;
    EXPECT_EQ(numbers.out, "[1, 2] [3] 4 5\n");

    // Nothing to add still writes a store.
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    // Null arrays with counts of 0 are accepted. The result holds an empty dictionary and a /DSS
    // entry.
    ASSERT_EQ(pdf_add_dss(input_.data(), input_.size(), nullptr, nullptr, 0, nullptr, nullptr, 0, &out, &len), 0);
    const std::string empty = fvtest::text(take_buffer(out, len));
    // On failure only the appended part is printed, because the input prefix is unchanged.
    EXPECT_NE(empty.find("<< >>"), std::string::npos) << empty.substr(input_.size());
    EXPECT_NE(empty.find("/DSS"), std::string::npos);
    const std::string junk = "%PDF-1.7 junk";
    // Unparseable input fails with code 10 and a message prefixed by the parse stage.
    EXPECT_EQ(pdf_add_dss(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size(), nullptr, nullptr, 0,
                          nullptr, nullptr, 0, &out, &len),
              10);
    EXPECT_EQ(last_error().rfind("add_dss failed: sign parse error: ", 0), 0u) << last_error();
}

}  // namespace
