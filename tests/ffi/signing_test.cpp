// The signing exports: one call, two phases around `openssl cms -sign`,
// and the host's callback with its failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <string>

#include "folivant.h"
#include "pdf/sign/signer.hpp"
#include "support/ber_form.hpp"
#include "support/c_results.hpp"
#include "support/signing.hpp"
#include "support/tools.hpp"

namespace {

using folivant::cos::Bytes;
using fvtest::TempDir;
using fvtest::last_error;
using fvtest::one_page_document;
using fvtest::take_buffer;

// State for host_sign, reached through the callback's user pointer. The cases below fill it in
// field order (signer, calls, result, force_len, corrupt, empty), so {&*signer, 0, 7} sets result
// to 7.
struct HostSigner {
    const folivant::pdf::sign::Signer* signer = nullptr;
    int calls = 0;
    int32_t result = 0;
    std::size_t force_len = 0;  // reported instead of the real length when set
    bool corrupt = false;
    bool empty = false;  // reports success without a value
};

// Counts every call, then returns a preset nonzero result unchanged, or returns success with
// nothing written when `empty` is set. Otherwise it signs the bytes with RSA-SHA256 under the
// signer's key, copies the value into `out` if it fits `out_cap`, flips one bit when `corrupt` is
// set and reports the real or forced length.
int32_t host_sign(void* user, const uint8_t* data, size_t data_len, uint8_t* out, size_t out_cap, size_t* out_len) {
    auto* host = static_cast<HostSigner*>(user);
    ++host->calls;
    if (host->result != 0) return host->result;
    if (host->empty) return 0;
    const auto value = folivant::pdf::sign::rsa_sha256_sign(host->signer->key.get(), {data, data_len});
    // -1 covers both a signing failure and a value longer than the caller's buffer.
    if (!value || value->size() > out_cap) return -1;
    std::copy(value->begin(), value->end(), out);
    // The flip keeps the length, so only checking the value against the certificate can catch it;
    // the "wrong value" case expects exactly that.
    if (host->corrupt) out[0] ^= 0x01;
    *out_len = host->force_len != 0 ? host->force_len : value->size();
    return 0;
}

// Skips every test when the test identities cannot be made, and gives each test a one-page input
// and a temporary directory.
class SigningExports : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fvtest::identities_available()) GTEST_SKIP() << "openssl missing";
        input_ = one_page_document();
    }

    // Writes the bytes under the temporary directory and returns the path, for external tools.
    std::filesystem::path save(const Bytes& data, const std::string& name) {
        const auto path = dir_.file(name);
        fvtest::write_file(path, data);
        return path;
    }

    // The file is saved before the tool check, and later steps read it back by name, for example
    // for openssl's CMS check. pdfsig must report the signature valid and covering the whole
    // document.
    void expect_valid(const Bytes& signed_pdf, const std::string& name) {
        const auto path = save(signed_pdf, name);
        FV_REQUIRE_TOOL("pdfsig");
        const std::string report = fvtest::pdfsig(path);
        EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
        EXPECT_NE(report.find("Total document signed"), std::string::npos) << report;
    }

    // Signs through pdf_sign_with with host_sign and `host` as its user pointer; the result is
    // taken only on status 0, the only case with an out buffer.
    int32_t sign_with(HostSigner& host, const Bytes& cert, const pdf_sign_options* options, Bytes& result) {
        std::uint8_t* out = nullptr;
        std::size_t len = 0;
        const int32_t status = pdf_sign_with(input_.data(), input_.size(), cert.data(), cert.size(), nullptr, nullptr,
                                             3, options, host_sign, &host, &out, &len);
        if (status == 0) result = take_buffer(out, len);
        return status;
    }

    Bytes input_;
    TempDir dir_;
};

// One call from key and certificate to a signed PDF, then its failures: status 10 for a key or
// parse error and 1 for a missing out parameter.
TEST_F(SigningExports, OneCall) {
    const auto& id = fvtest::test_identity();
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    ASSERT_EQ(pdf_sign(input_.data(), input_.size(), id.key_der.data(), id.key_der.size(), id.cert_der.data(),
                       id.cert_der.size(), "Approved", "Berlin", nullptr, 1, &out, &len),
              0)
        << last_error();
    EXPECT_EQ(pdf_last_error_message(), nullptr);
    expect_valid(take_buffer(out, len), "one-call.pdf");

    // Without a key, setup fails before the document is touched; rfind(prefix, 0) == 0 checks that
    // the message starts with the prefix.
    EXPECT_EQ(pdf_sign(input_.data(), input_.size(), nullptr, 0, id.cert_der.data(), id.cert_der.size(), nullptr,
                       nullptr, nullptr, 0, &out, &len),
              10);
    EXPECT_EQ(last_error().rfind("signer setup failed: sign key error: private key: ", 0), 0u) << last_error();
    // A header followed by nothing parsable fails in the signing parse, not in signer setup.
    const std::string junk = "%PDF-1.7 junk";
    EXPECT_EQ(pdf_sign(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size(), id.key_der.data(),
                       id.key_der.size(), id.cert_der.data(), id.cert_der.size(), nullptr, nullptr, nullptr, 0, &out,
                       &len),
              10);
    EXPECT_EQ(last_error().rfind("sign failed: sign parse error: ", 0), 0u) << last_error();
    EXPECT_EQ(pdf_sign(input_.data(), input_.size(), id.key_der.data(), id.key_der.size(), id.cert_der.data(),
                       id.cert_der.size(), nullptr, nullptr, nullptr, 0, nullptr, &len),
              1);
    EXPECT_EQ(last_error(), "null out parameter");
}

// pdf_sign_begin returns the prepared PDF and the bytes to sign; an outside tool makes a detached
// CMS container over those bytes; pdf_sign_complete embeds it into the prepared PDF.
TEST_F(SigningExports, TwoPhasesAroundAnOutsideSigner) {
    std::uint8_t *prepared = nullptr, *to_sign = nullptr;
    std::size_t prepared_len = 0, to_sign_len = 0;
    ASSERT_EQ(pdf_sign_begin(input_.data(), input_.size(), nullptr, &prepared, &prepared_len, &to_sign, &to_sign_len),
              0)
        << last_error();
    const Bytes prepared_pdf = take_buffer(prepared, prepared_len);
    const Bytes signed_bytes = take_buffer(to_sign, to_sign_len);
    EXPECT_EQ(prepared_pdf.size() - signed_bytes.size(), 16386u);  // "<", 16384 zeros, ">"
    const std::string text(prepared_pdf.begin(), prepared_pdf.end());
    EXPECT_NE(text.find("/SubFilter /adbe.pkcs7.detached"), std::string::npos);
    // No certification was asked for, so no /Perms entry is written.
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
        << last_error();
    const Bytes done = take_buffer(out, len);
    expect_valid(done, "two-phase.pdf");
    // The completed file is checked a second time with openssl's CMS verification.
    const auto verified = fvtest::openssl_cms_verify(dir_.file("two-phase.pdf"), id);
    EXPECT_EQ(verified.exit_code, 0) << verified.out;

    // The container in BER, as Java signers write it, completes the
    // signature too, and our verifier finds it valid as pdfsig does.
    const Bytes ber = fvtest::ber_form(container);
    ASSERT_EQ(pdf_sign_complete(prepared_pdf.data(), prepared_pdf.size(), ber.data(), ber.size(), &out, &len), 0)
        << last_error();
    const Bytes ber_done = take_buffer(out, len);
    expect_valid(ber_done, "two-phase-ber.pdf");
    // Our own verifier must also report the BER container valid and covering the whole document.
    ASSERT_EQ(pdf_verify_signatures_json(ber_done.data(), ber_done.size(), &out, &len), 0) << last_error();
    const std::string report = fvtest::text(take_buffer(out, len));
    EXPECT_NE(report.find("\"is_valid\":true"), std::string::npos) << report;
    EXPECT_NE(report.find("\"covers_whole_document\":true"), std::string::npos) << report;

    // A container with the content inside is no detached signature.
    const Bytes attached = cms_sign(data, "-nodetach");
    // An attached container is refused with status 10 and this exact message.
    EXPECT_EQ(pdf_sign_complete(prepared_pdf.data(), prepared_pdf.size(), attached.data(), attached.size(), &out,
                                &len),
              10);
    EXPECT_EQ(last_error(), "sign embed failed: sign CMS error: invalid external signature: the container is not detached");

    // The container of another file is refused, not embedded.
    const auto other = dir_.file("other.bin");
    fvtest::write_file(other, std::string("other bytes"));
    const Bytes wrong = cms_sign(other, "");
    EXPECT_EQ(pdf_sign_complete(prepared_pdf.data(), prepared_pdf.size(), wrong.data(), wrong.size(), &out, &len), 10);
    // Only the prefix is fixed; the rest of the message depends on how the mismatch is found.
    EXPECT_EQ(last_error().rfind("sign embed failed: sign CMS error: invalid external signature: ", 0), 0u) << last_error();
}

// Null out parameters give status 1 before any parsing, and the out values that were given stay
// untouched.
TEST_F(SigningExports, BeginChecksItsOutParametersFirst) {
    std::uint8_t *prepared = nullptr, *to_sign = nullptr;
    std::size_t prepared_len = 0, to_sign_len = 0;
    EXPECT_EQ(pdf_sign_begin(input_.data(), input_.size(), nullptr, nullptr, &prepared_len, &to_sign, &to_sign_len), 1);
    EXPECT_EQ(last_error(), "null out parameter");
    EXPECT_EQ(to_sign, nullptr);
    // The check comes before the work: even unparsable input gives 1.
    EXPECT_EQ(pdf_sign_begin(nullptr, 0, nullptr, &prepared, &prepared_len, &to_sign, nullptr), 1);
    EXPECT_EQ(prepared, nullptr);

    // certify 2 appears in the prepared file as /P 2 with /V /1.2.
    pdf_sign_options options{};
    options.certify = 2;
    options.reserve = 4000;
    ASSERT_EQ(pdf_sign_begin(input_.data(), input_.size(), &options, &prepared, &prepared_len, &to_sign, &to_sign_len),
              0);
    // reserve 4000 gives 8000 hex digits plus the two brackets, so 8002; the default 16386 matches
    // 16384 digits.
    EXPECT_EQ(prepared_len - to_sign_len, 8002u);
    const Bytes prepared_pdf = take_buffer(prepared, prepared_len);
    // The bytes to sign are only released here, through take_buffer.
    take_buffer(to_sign, to_sign_len);
    EXPECT_NE(std::string(prepared_pdf.begin(), prepared_pdf.end()).find("/P 2 /V /1.2"), std::string::npos);
}

// A PAdES signature made through the host callback, which must be called exactly once and give a
// file pdfsig accepts.
TEST_F(SigningExports, HostCallback) {
    const auto& id = fvtest::test_identity();
    const auto signer = folivant::pdf::sign::Signer::from_pkcs8_der(id.key_der, id.cert_der);
    ASSERT_TRUE(signer.has_value());
    pdf_sign_options options{};
    options.pades = 1;
    options.reason = "Callback";

    HostSigner good{&*signer};
    Bytes result;
    ASSERT_EQ(sign_with(good, id.cert_der, &options, result), 0) << last_error();
    EXPECT_EQ(good.calls, 1);
    expect_valid(result, "callback.pdf");

    struct Case {
        const char* name;
        HostSigner host;
        Bytes cert;
        std::string message;
        int calls;
    };
    // Each case fails with status 10. "too long" reports 4096 bytes instead of the real length,
    // "empty value" reports success without a value, "not DER" fails on the certificate before the
    // callback runs (0 calls), and "other certificate" pairs the key with another identity's
    // certificate, so the value does not match.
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
    // `cases` is const, so each case is copied; that lets the callback count calls on its own
    // host, starting from 0.
    for (auto c : cases) {
        Bytes ignored;
        EXPECT_EQ(sign_with(c.host, c.cert, &options, ignored), 10) << c.name;
        EXPECT_EQ(last_error().rfind(c.message, 0), 0u) << c.name << ": " << last_error();
        EXPECT_EQ(c.host.calls, c.calls) << c.name;
    }

    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    // A null callback gives status 1 with its own message before any signing.
    EXPECT_EQ(pdf_sign_with(input_.data(), input_.size(), id.cert_der.data(), id.cert_der.size(), nullptr, nullptr, 0,
                            nullptr, nullptr, nullptr, &out, &len),
              1);
    EXPECT_EQ(last_error(), "pdf_sign_with: null signer");
}

// Each case expects an exact status and full message, and no case may call the host signer; the
// timestamp and DSS exports never receive it.
TEST_F(SigningExports, ArgumentsCheckedBeforeAnyWork) {
    const auto& id = fvtest::test_identity();
    const auto signer = folivant::pdf::sign::Signer::from_pkcs8_der(id.key_der, id.cert_der);
    ASSERT_TRUE(signer.has_value());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Bytes digest(32, 0xAB);
    // `&no_items` is a non-null array whose one entry is null; with null lengths and a count of 2
    // it still gets the null revocation list message.
    const std::uint8_t* no_items = nullptr;
    const std::uint8_t* one_item[] = {id.cert_der.data()};
    const std::size_t one_len[] = {id.cert_der.size()};
    const std::string bad_rect =
        "sign structure error: the visible signature's rectangle must be four finite numbers";
    const std::string bad_time =
        "timestamp failed: sign structure error: gen_time is not a GeneralizedTime (YYYYMMDDHHMMSS, an optional "
        "fraction, then Z)";

    // Each call with its expected status and message; `calls` counts the
    // host signer's calls.
    struct Case {
        std::string name;
        std::function<int32_t(HostSigner&)> call;
        int32_t status;
        std::string message;
    };
    // The corners are captured by value, so each case keeps its own rectangle; visible is set so
    // the rectangle is checked.
    const auto with_rect = [&](std::array<double, 4> rect) {
        return [&, rect](HostSigner& host) {
            pdf_sign_options options{};
            options.visible = 1;
            std::copy(rect.begin(), rect.end(), options.rect);
            Bytes ignored;
            return sign_with(host, id.cert_der, &options, ignored);
        };
    };
    // The same rectangle check on the two-phase path, where the message starts "sign prepare
    // failed:" instead of "external sign failed:".
    const auto begin_with_rect = [&](std::array<double, 4> rect) {
        return [&, rect](HostSigner&) {
            pdf_sign_options options{};
            options.visible = 1;
            std::copy(rect.begin(), rect.end(), options.rect);
            std::uint8_t *prepared = nullptr, *to_sign = nullptr;
            std::size_t prepared_len = 0, to_sign_len = 0;
            return pdf_sign_begin(input_.data(), input_.size(), &options, &prepared, &prepared_len, &to_sign,
                                  &to_sign_len);
        };
    };
    // gen_time is captured as a pointer; the literals it points to last for the whole program.
    const auto timestamp_at = [&](const char* gen_time) {
        return [&, gen_time](HostSigner&) {
            std::uint8_t* out = nullptr;
            std::size_t len = 0;
            const int32_t status = pdf_timestamp(input_.data(), input_.size(), id.key_der.data(), id.key_der.size(),
                                                 id.cert_der.data(), id.cert_der.size(), gen_time, &out, &len);
            if (status == 0) take_buffer(out, len);
            return status;
        };
    };
    // Everything is captured by value, `this` included, so the array pointers are copied; the
    // arrays they point to live until the loop ends.
    const auto dss = [&](const std::uint8_t* const* certs, const std::size_t* cert_lens, std::size_t cert_count,
                         const std::uint8_t* const* crls, const std::size_t* crl_lens, std::size_t crl_count) {
        return [=, this](HostSigner&) {
            std::uint8_t* out = nullptr;
            std::size_t len = 0;
            const int32_t status = pdf_add_dss(input_.data(), input_.size(), certs, cert_lens, cert_count, crls,
                                               crl_lens, crl_count, &out, &len);
            if (status == 0) take_buffer(out, len);
            return status;
        };
    };
    const std::string null_certs = "pdf_add_dss: null certificate array with a count above 0";
    const std::string null_crls = "pdf_add_dss: null revocation list array with a count above 0";
    // The time cases fix the accepted GeneralizedTime form: 14 digits and an upper-case Z, with an
    // optional fraction after a point that ends in a nonzero digit. Lower-case z, offsets,
    // two-digit years, 29 February 2023, hour 24, second 60, an empty fraction, a trailing zero, a
    // comma and an empty string are all refused. 29 February 2024 is accepted.
    const std::vector<Case> cases = {
        {"sign_with without out",
         [&](HostSigner& host) {
             std::size_t len = 0;
             return pdf_sign_with(input_.data(), input_.size(), id.cert_der.data(), id.cert_der.size(), nullptr,
                                  nullptr, 0, nullptr, host_sign, &host, nullptr, &len);
         },
         1, "null out parameter"},
        {"sign_with without out_len",
         [&](HostSigner& host) {
             std::uint8_t* out = nullptr;
             return pdf_sign_with(input_.data(), input_.size(), id.cert_der.data(), id.cert_der.size(), nullptr,
                                  nullptr, 0, nullptr, host_sign, &host, &out, nullptr);
         },
         1, "null out parameter"},
        {"NaN corner", with_rect({nan, 0, 100, 100}), 10, "external sign failed: " + bad_rect},
        {"infinite corner", with_rect({0, 0, 100, -inf}), 10, "external sign failed: " + bad_rect},
        {"infinite corner, two phases", begin_with_rect({0, 0, inf, 100}), 10, "sign prepare failed: " + bad_rect},
        {"request without digest",
         [&](HostSigner&) {
             std::uint8_t* out = nullptr;
             std::size_t len = 0;
             // A null digest with a nonzero length is refused with status 1.
             return pdf_timestamp_request(nullptr, 32, nullptr, 0, 0, &out, &len);
         },
         1, "pdf_timestamp_request: null digest"},
        {"request with digest",
         [&](HostSigner&) {
             std::uint8_t* out = nullptr;
             std::size_t len = 0;
             const int32_t status = pdf_timestamp_request(digest.data(), digest.size(), nullptr, 0, 0, &out, &len);
             take_buffer(out, len);
             return status;
         },
         0, "<none>"},
        {"dss without certificate array", dss(nullptr, one_len, 1, nullptr, nullptr, 0), 1, null_certs},
        {"dss without certificate lengths", dss(one_item, nullptr, 1, nullptr, nullptr, 0), 1, null_certs},
        {"dss without revocation list array", dss(nullptr, nullptr, 0, &no_items, nullptr, 2), 1, null_crls},
        {"dss with nothing", dss(nullptr, nullptr, 0, nullptr, nullptr, 0), 0, "<none>"},
        {"dss with one certificate", dss(one_item, one_len, 1, nullptr, nullptr, 0), 0, "<none>"},
        {"time without Z", timestamp_at("20260625000000"), 10, bad_time},
        {"time in lower case", timestamp_at("20260625000000z"), 10, bad_time},
        {"time with offset", timestamp_at("20260625000000+0100"), 10, bad_time},
        {"time with two-digit year", timestamp_at("260625000000Z"), 10, bad_time},
        {"no such day", timestamp_at("20230229000000Z"), 10, bad_time},
        {"hour 24", timestamp_at("20260625240000Z"), 10, bad_time},
        {"second 60", timestamp_at("20260625000060Z"), 10, bad_time},
        {"point without fraction", timestamp_at("20260625000000.Z"), 10, bad_time},
        {"fraction ending in 0", timestamp_at("20260625000000.50Z"), 10, bad_time},
        {"comma", timestamp_at("20260625000000,5Z"), 10, bad_time},
        {"not a time", timestamp_at("tomorrow"), 10, bad_time},
        {"empty time", timestamp_at(""), 10, bad_time},
        {"leap day", timestamp_at("20240229235959Z"), 0, "<none>"},
        {"fraction", timestamp_at("20260625120000.125Z"), 0, "<none>"},
    };
    for (const auto& c : cases) {
        HostSigner host{&*signer};
        EXPECT_EQ(c.call(host), c.status) << c.name;
        EXPECT_EQ(last_error(), c.message) << c.name;
        EXPECT_EQ(host.calls, 0) << c.name;
    }
}

// Corners far beyond the page, up to the largest finite double, still sign validly. The widget
// rectangle and the appearance box come out with those coordinates clamped, and qpdf, pikepdf and
// mutool all read the result.
TEST_F(SigningExports, VisibleRectangleFarOutsideThePage) {
    FV_REQUIRE_TOOL("qpdf");
    FV_REQUIRE_TOOL("mutool");
    const auto& id = fvtest::test_identity();
    const auto signer = folivant::pdf::sign::Signer::from_pkcs8_der(id.key_der, id.cert_der);
    ASSERT_TRUE(signer.has_value());
    pdf_sign_options options{};
    options.visible = 1;
    options.text = "Far away";
    const double rect[4] = {50, 60, 1e20, 1.7976931348623157e308};
    std::copy(std::begin(rect), std::end(rect), options.rect);
    HostSigner host{&*signer};
    Bytes result;
    ASSERT_EQ(sign_with(host, id.cert_der, &options, result), 0) << last_error();
    expect_valid(result, "far.pdf");
    const auto path = dir_.file("far.pdf");

    const auto check = fvtest::run("qpdf --check " + fvtest::quote(path));
    EXPECT_EQ(check.exit_code, 0) << check.out;
    // Every reader takes the widget's rectangle and its appearance's box.
    const auto read = fvtest::run_python(R"(
import pikepdf, sys
with pikepdf.open(sys.argv[1]) as pdf:
    widget = pdf.pages[0].Annots[-1]
    print([float(v) for v in widget.Rect], [float(v) for v in widget.AP.N.BBox])
)",
                                         {path.string()});
    // Both large coordinates become 2147483647 in the widget rectangle, and the appearance box
    // starts at 0,0 with the same clamped width and height.
    EXPECT_EQ(read.out, "[50.0, 60.0, 2147483647.0, 2147483647.0] [0.0, 0.0, 2147483647.0, 2147483647.0]\n");
    // mutool counts array elements from 1.
    const auto shown = fvtest::run("mutool show " + fvtest::quote(path) + " trailer/Root/AcroForm/Fields/1/Rect");
    // mutool prints the same rectangle, written as integers.
    EXPECT_EQ(shown.out, "[ 50 60 2147483647 2147483647 ]\n");
}

}  // namespace
