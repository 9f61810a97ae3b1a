// The signing exports: one call, two phases around `openssl cms -sign`,
// and the host's callback with its failures.

#include <gtest/gtest.h>

#include <string>

#include "folivant.h"
#include "pdf/sign/signer.hpp"
#include "support/signing.hpp"
#include "support/tools.hpp"

namespace {

using folivant::cos::Bytes;
using fvtest::TempDir;

std::string last() {
    const char* m = pdf_last_error_message();
    return m ? m : "<none>";
}

Bytes take(std::uint8_t* data, std::size_t len) {
    Bytes out(data, data + len);
    pdf_buffer_free(data, len);
    return out;
}

// A one-page document made by the builder.
Bytes made_document() {
    PdfDocument* doc = pdf_document_new();
    EXPECT_EQ(pdf_document_add_page(doc), 0);
    EXPECT_EQ(pdf_page_rect(doc, 50, 50, 100, 100), 0);
    EXPECT_EQ(pdf_page_fill(doc), 0);
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(pdf_document_write(doc, &out, &len), 0);
    pdf_document_free(doc);
    return take(out, len);
}

struct HostSigner {
    const folivant::pdf::sign::Signer* signer = nullptr;
    int calls = 0;
    int32_t result = 0;
    std::size_t force_len = 0;  // reported instead of the real length when set
    bool corrupt = false;
    bool empty = false;  // reports success without a value
};

int32_t host_sign(void* user, const uint8_t* data, size_t data_len, uint8_t* out, size_t out_cap, size_t* out_len) {
    auto* host = static_cast<HostSigner*>(user);
    ++host->calls;
    if (host->result != 0) return host->result;
    if (host->empty) return 0;
    const auto value = folivant::pdf::sign::rsa_sha256_sign(host->signer->key.get(), {data, data_len});
    if (!value || value->size() > out_cap) return -1;
    std::copy(value->begin(), value->end(), out);
    if (host->corrupt) out[0] ^= 0x01;
    *out_len = host->force_len != 0 ? host->force_len : value->size();
    return 0;
}

class SigningExports : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fvtest::identities_available()) GTEST_SKIP() << "openssl missing";
        input_ = made_document();
    }

    std::filesystem::path save(const Bytes& data, const std::string& name) {
        const auto path = dir_.file(name);
        fvtest::write_file(path, data);
        return path;
    }

    void expect_valid(const Bytes& signed_pdf, const std::string& name) {
        const auto path = save(signed_pdf, name);
        FV_REQUIRE_TOOL("pdfsig");
        const std::string report = fvtest::pdfsig(path);
        EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
        EXPECT_NE(report.find("Total document signed"), std::string::npos) << report;
    }

    int32_t sign_with(HostSigner& host, const Bytes& cert, const pdf_sign_options* options, Bytes& result) {
        std::uint8_t* out = nullptr;
        std::size_t len = 0;
        const int32_t status = pdf_sign_with(input_.data(), input_.size(), cert.data(), cert.size(), nullptr, nullptr,
                                             3, options, host_sign, &host, &out, &len);
        if (status == 0) result = take(out, len);
        return status;
    }

    Bytes input_;
    TempDir dir_;
};

TEST_F(SigningExports, OneCall) {
    const auto& id = fvtest::test_identity();
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    ASSERT_EQ(pdf_sign(input_.data(), input_.size(), id.key_der.data(), id.key_der.size(), id.cert_der.data(),
                       id.cert_der.size(), "Approved", "Berlin", nullptr, 1, &out, &len),
              0)
        << last();
    EXPECT_EQ(pdf_last_error_message(), nullptr);
    expect_valid(take(out, len), "one-call.pdf");

    EXPECT_EQ(pdf_sign(input_.data(), input_.size(), nullptr, 0, id.cert_der.data(), id.cert_der.size(), nullptr,
                       nullptr, nullptr, 0, &out, &len),
              10);
    EXPECT_EQ(last().rfind("signer setup failed: sign key error: private key: ", 0), 0u) << last();
    const std::string junk = "%PDF-1.7 junk";
    EXPECT_EQ(pdf_sign(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size(), id.key_der.data(),
                       id.key_der.size(), id.cert_der.data(), id.cert_der.size(), nullptr, nullptr, nullptr, 0, &out,
                       &len),
              10);
    EXPECT_EQ(last().rfind("sign failed: sign parse error: ", 0), 0u) << last();
    EXPECT_EQ(pdf_sign(input_.data(), input_.size(), id.key_der.data(), id.key_der.size(), id.cert_der.data(),
                       id.cert_der.size(), nullptr, nullptr, nullptr, 0, nullptr, &len),
              1);
    EXPECT_EQ(last(), "null out parameter");
}

TEST_F(SigningExports, TwoPhasesAroundAnOutsideSigner) {
    std::uint8_t *prepared = nullptr, *to_sign = nullptr;
    std::size_t prepared_len = 0, to_sign_len = 0;
    ASSERT_EQ(pdf_sign_begin(input_.data(), input_.size(), nullptr, &prepared, &prepared_len, &to_sign, &to_sign_len),
              0)
        << last();
    const Bytes prepared_pdf = take(prepared, prepared_len);
    const Bytes signed_bytes = take(to_sign, to_sign_len);
    EXPECT_EQ(prepared_pdf.size() - signed_bytes.size(), 16386u);  // "<", 16384 zeros, ">"
    const std::string text(prepared_pdf.begin(), prepared_pdf.end());
    EXPECT_NE(text.find("/SubFilter /adbe.pkcs7.detached"), std::string::npos);
    EXPECT_EQ(text.find("/Perms"), std::string::npos);

    FV_REQUIRE_TOOL("openssl");
    const auto& id = fvtest::test_identity();
    const auto data = save(signed_bytes, "to-sign.bin");
    const auto p7s = dir_.file("outside.p7s");
    // `openssl cms -sign` over a file: the outside signer.
    const auto cms_sign = [&](const std::filesystem::path& in, const std::string& options) {
        const auto made = fvtest::run("openssl cms -sign -binary -md sha256 -outform DER " + options + " -in " +
                                      fvtest::quote(in) + " -signer " + fvtest::quote(id.cert_pem) + " -inkey " +
                                      fvtest::quote(id.key_pem) + " -out " + fvtest::quote(p7s));
        EXPECT_EQ(made.exit_code, 0) << made.out;
        return fvtest::read_file(p7s);
    };
    const Bytes container = cms_sign(data, "");

    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    ASSERT_EQ(pdf_sign_complete(prepared_pdf.data(), prepared_pdf.size(), container.data(), container.size(), &out,
                                &len),
              0)
        << last();
    const Bytes done = take(out, len);
    expect_valid(done, "two-phase.pdf");
    const auto verified = fvtest::openssl_cms_verify(dir_.file("two-phase.pdf"), id);
    EXPECT_EQ(verified.exit_code, 0) << verified.out;

    // A container with the content inside is no detached signature.
    const Bytes attached = cms_sign(data, "-nodetach");
    EXPECT_EQ(pdf_sign_complete(prepared_pdf.data(), prepared_pdf.size(), attached.data(), attached.size(), &out,
                                &len),
              10);
    EXPECT_EQ(last(), "sign embed failed: sign CMS error: invalid external signature: the container is not detached");

    // The container of another file is refused, not embedded.
    const auto other = dir_.file("other.bin");
    fvtest::write_file(other, std::string("other bytes"));
    const Bytes wrong = cms_sign(other, "");
    EXPECT_EQ(pdf_sign_complete(prepared_pdf.data(), prepared_pdf.size(), wrong.data(), wrong.size(), &out, &len), 10);
    EXPECT_EQ(last().rfind("sign embed failed: sign CMS error: invalid external signature: ", 0), 0u) << last();
}

TEST_F(SigningExports, BeginChecksItsOutParametersFirst) {
    std::uint8_t *prepared = nullptr, *to_sign = nullptr;
    std::size_t prepared_len = 0, to_sign_len = 0;
    EXPECT_EQ(pdf_sign_begin(input_.data(), input_.size(), nullptr, nullptr, &prepared_len, &to_sign, &to_sign_len), 1);
    EXPECT_EQ(last(), "null out parameter");
    EXPECT_EQ(to_sign, nullptr);
    // The check comes before the work: even unparsable input gives 1.
    EXPECT_EQ(pdf_sign_begin(nullptr, 0, nullptr, &prepared, &prepared_len, &to_sign, nullptr), 1);
    EXPECT_EQ(prepared, nullptr);

    pdf_sign_options options{};
    options.certify = 2;
    options.reserve = 4000;
    ASSERT_EQ(pdf_sign_begin(input_.data(), input_.size(), &options, &prepared, &prepared_len, &to_sign, &to_sign_len),
              0);
    EXPECT_EQ(prepared_len - to_sign_len, 8002u);
    const Bytes prepared_pdf = take(prepared, prepared_len);
    take(to_sign, to_sign_len);
    EXPECT_NE(std::string(prepared_pdf.begin(), prepared_pdf.end()).find("/P 2 /V /1.2"), std::string::npos);
}

TEST_F(SigningExports, HostCallback) {
    const auto& id = fvtest::test_identity();
    const auto signer = folivant::pdf::sign::Signer::from_pkcs8_der(id.key_der, id.cert_der);
    ASSERT_TRUE(signer.has_value());
    pdf_sign_options options{};
    options.pades = 1;
    options.reason = "Callback";

    HostSigner good{&*signer};
    Bytes result;
    ASSERT_EQ(sign_with(good, id.cert_der, &options, result), 0) << last();
    EXPECT_EQ(good.calls, 1);
    expect_valid(result, "callback.pdf");

    struct Case {
        const char* name;
        HostSigner host;
        Bytes cert;
        std::string message;
        int calls;
    };
    const std::vector<Case> cases = {
        {"fails", {&*signer, 0, 7}, id.cert_der, "external sign failed: sign key error: external signer returned 7", 1},
        {"too long", {&*signer, 0, 0, 4096}, id.cert_der,
         "external sign failed: sign key error: external signature exceeds buffer", 1},
        {"wrong value", {&*signer, 0, 0, 0, true}, id.cert_der,
         "external sign failed: sign CMS error: invalid external signature: ", 1},
        {"empty value", {&*signer, 0, 0, 0, false, true}, id.cert_der,
         "external sign failed: sign CMS error: invalid external signature: empty signature value", 1},
        {"not DER", {&*signer}, folivant::cos::to_bytes("not a certificate"),
         "external sign failed: sign key error: certificate: ", 0},
        {"other certificate", {&*signer}, fvtest::test_identity(1).cert_der,
         "external sign failed: sign CMS error: invalid external signature: ", 1},
    };
    for (auto c : cases) {
        Bytes ignored;
        EXPECT_EQ(sign_with(c.host, c.cert, &options, ignored), 10) << c.name;
        EXPECT_EQ(last().rfind(c.message, 0), 0u) << c.name << ": " << last();
        EXPECT_EQ(c.host.calls, c.calls) << c.name;
    }

    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(pdf_sign_with(input_.data(), input_.size(), id.cert_der.data(), id.cert_der.size(), nullptr, nullptr, 0,
                            nullptr, nullptr, nullptr, &out, &len),
              1);
    EXPECT_EQ(last(), "pdf_sign_with: null signer");
}

}  // namespace
