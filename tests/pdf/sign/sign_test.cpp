// Signing end to end: the prepared update, the byte range, the container,
// and what pdfsig, openssl and pikepdf make of the signed files.

#include <gtest/gtest.h>

#include <string>

#include "crypto/digest.hpp"
#include "parser/reader/reader.hpp"
#include "pdf/sign/byte_range.hpp"
#include "pdf/sign/cms.hpp"
#include "pdf/sign/complete.hpp"
#include "pdf/sign/prepare.hpp"
#include "pdf/sign/signer.hpp"
#include "support/hex.hpp"
#include "support/png_fixture.hpp"
#include "support/raw_pdf.hpp"
#include "support/signing.hpp"
#include "support/tools.hpp"

namespace {

using namespace folivant;
using namespace folivant::pdf::sign;
using fvtest::TempDir;

// Copies the bytes into a std::string so the tests can search the output with find and substr.
std::string text_of(const cos::Bytes& b) { return std::string(b.begin(), b.end()); }

// One page, no form, no trailing line break handling needed: objects 1-3.
cos::Bytes simple_pdf() {
    // Builds the shared input. It has the objects from add_simple_document, an info dictionary as
    // object 4, and a trailer with /Size 5, so each signing update here numbers its new objects
    // from 5. The two-byte /ID strings come back in the update's trailer.
    fvtest::RawPdf pdf;
    fvtest::add_simple_document(pdf);
    pdf.obj(4, "<< /Producer (test) >>");
    pdf.table("<< /Size 5 /Root 1 0 R /Info 4 0 R /ID [<0102> <0304>] >>");
    return pdf.data();
}

Signer test_signer(int which = 0) {
    // Loads a Signer from the numbered test identity's PKCS #8 key and certificate. A failed load
    // is recorded as a test failure that carries the error message.
    const auto& id = fvtest::test_identity(which);
    auto signer = Signer::from_pkcs8_der(id.key_der, id.cert_der);
    EXPECT_TRUE(signer.has_value()) << (signer ? "" : signer.error().message());
    return std::move(*signer);
}

// Fixture for all signing tests. Each test gets its own TempDir for output files, and SetUp skips
// the test when the test identities are not available.
class SignTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fvtest::identities_available()) GTEST_SKIP() << "openssl missing";
    }

    // Writes the bytes into the fixture's temporary directory under the given name and returns the
    // path, so external tools can open the file.
    std::filesystem::path save(const cos::Bytes& data, const std::string& name) {
        const auto path = dir_.file(name);
        fvtest::write_file(path, data);
        return path;
    }

    // Checks a saved file with whichever tools are installed, and a missing tool skips its part.
    // pdfsig must report exactly `signatures` valid signatures and must say that the whole
    // document is signed. qpdf --check must exit with 0.
    void expect_valid(const std::filesystem::path& path, int signatures = 1) {
        if (fvtest::have_tool("pdfsig")) {
            const std::string report = fvtest::pdfsig(path);
            std::size_t valid = 0;
            // The search restarts one past each hit, so each occurrence is counted once: two
            // signatures need two hits.
            for (std::size_t at = report.find("Signature is Valid"); at != std::string::npos;
                 at = report.find("Signature is Valid", at + 1)) {
                ++valid;
            }
            EXPECT_EQ(valid, static_cast<std::size_t>(signatures)) << report;
            EXPECT_NE(report.find("Total document signed"), std::string::npos) << report;
        }
        if (fvtest::have_tool("qpdf")) {
            const auto check = fvtest::run("qpdf --check " + fvtest::quote(path.string()));
            EXPECT_EQ(check.exit_code, 0) << check.out;
        }
    }

    TempDir dir_;
};

// Signs simple_pdf with default options and checks three things: the input survives as an
// unchanged prefix, external verifiers accept the result, and the update holds exactly the objects
// expected.
TEST_F(SignTest, PlainSignatureIsValidAndHasTheExactContainerLayout) {
    const auto input = simple_pdf();
    const auto signed_pdf = sign(input, test_signer(), SignOptions{});
    ASSERT_TRUE(signed_pdf.has_value()) << signed_pdf.error().message();
    // Comparing the first input.size() bytes with the input shows that signing only appends an
    // incremental update.
    ASSERT_EQ(std::vector(signed_pdf->begin(), signed_pdf->begin() + static_cast<std::ptrdiff_t>(input.size())),
              input);
    const auto path = save(*signed_pdf, "plain.pdf");
    expect_valid(path);

    // Every check below needs openssl. Without it the test ends here, with the checks above
    // already done.
    FV_REQUIRE_TOOL("openssl");
    const auto verified = fvtest::openssl_cms_verify(path, fvtest::test_identity());
    EXPECT_EQ(verified.exit_code, 0) << verified.out;
    const std::string print = fvtest::openssl_cms_print(path);
    // The default container has version 1, no signingTime, an RSA with SHA-256 signature and no
    // signing-certificate-v2 attribute. The PAdES test below expects that attribute.
    EXPECT_NE(print.find("version: 1"), std::string::npos) << print;
    EXPECT_EQ(print.find("signingTime"), std::string::npos) << print;
    EXPECT_NE(print.find("sha256WithRSAEncryption"), std::string::npos) << print;
    EXPECT_EQ(print.find("id-smime-aa-signingCertificateV2"), std::string::npos) << print;
    // The signed attributes are printed in their encoded order, so contentType must come before
    // messageDigest.
    const auto content_type = print.find("contentType");
    const auto message_digest = print.find("messageDigest");
    ASSERT_NE(content_type, std::string::npos) << print;
    EXPECT_LT(content_type, message_digest) << print;

    // The update: field, widget with an empty appearance, form, signature
    // dictionary, in the dictionary layout of the signature.
    const std::string update = text_of(*signed_pdf).substr(input.size());
    // The object numbers follow from simple_pdf's /Size 5: signature dictionary 5, widget-field 6,
    // form 7 and empty appearance 8. Hence the new trailer has /Size 9. The widget's /P names page
    // object 3.
    EXPECT_NE(update.find("<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature1) /F 132 /P 3 0 R /V 5 0 R "
                          "/Rect [0 0 0 0] /AP << /N 8 0 R >> >>"),
              std::string::npos)
        << update.substr(0, 600);
    EXPECT_NE(update.find("8 0 obj\n<< /Type /XObject /Subtype /Form /BBox [0 0 0 0] /Length 0 >>\nstream\n\n"
                          "endstream"),
              std::string::npos);
    EXPECT_NE(update.find("7 0 obj\n<< /Fields [6 0 R] /SigFlags 3 >>"), std::string::npos);
    EXPECT_NE(update.find("<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 "),
              std::string::npos);
    EXPECT_NE(update.find("/M (D:20260625000000Z) >>"), std::string::npos);
    // The new trailer links back through /Prev and repeats /Root, /Info and /ID from the old
    // trailer. The ID bytes come back as escaped literal strings, not in their original hex form.
    EXPECT_NE(update.find("trailer\n<< /Size 9 /Root 1 0 R /Prev "), std::string::npos);
    EXPECT_NE(update.find("/Info 4 0 R /ID [(\\001\\002) (\\003\\004)] >>"), std::string::npos) << update;
}

// PAdES with a policy and a certificate chain. The subfilter becomes ETSI.CAdES.detached, and the
// signed attributes gain signing-certificate-v2 and the policy identifier.
TEST_F(SignTest, PadesWithPolicyAndChainCarriesItsAttributesInDerOrder) {
    const auto& id = fvtest::test_identity();
    const auto& other = fvtest::test_identity(1);
    // The chain lists the second identity's certificate twice. The count below expects both copies
    // to be kept, three certificates in all.
    auto signer = Signer::from_pkcs8_der_with_chain(id.key_der, id.cert_der, {other.cert_der, other.cert_der});
    ASSERT_TRUE(signer.has_value()) << signer.error().message();
    SignOptions options;
    options.pades = true;
    // The policy carries an OID, a 32-byte hash and a URI. The third field stays empty here;
    // PolicyOidsAreChecked shows it being checked as an OID.
    options.policy = SignaturePolicy{"1.2.3.4.5.6.7.8.9.10", cos::Bytes(32, 0xAB), std::nullopt,
                                     "https://example.com/policy"};
    const auto signed_pdf = sign(simple_pdf(), *signer, options);
    ASSERT_TRUE(signed_pdf.has_value()) << signed_pdf.error().message();
    EXPECT_NE(text_of(*signed_pdf).find("/SubFilter /ETSI.CAdES.detached"), std::string::npos);
    const auto path = save(*signed_pdf, "pades.pdf");
    expect_valid(path);

    FV_REQUIRE_TOOL("openssl");
    EXPECT_EQ(fvtest::openssl_cms_verify(path, id).exit_code, 0);
    const std::string print = fvtest::openssl_cms_print(path);
    const auto a = print.find("contentType");
    const auto b = print.find("messageDigest");
    const auto c = print.find("id-smime-aa-signingCertificateV2");
    const auto d = print.find("id-smime-aa-ets-sigPolicyId");
    ASSERT_NE(d, std::string::npos) << print;
    // All four attributes must appear, in the order a < b < c < d.
    EXPECT_TRUE(a < b && b < c && c < d) << print;
    // The certificate hash is the SHA-256 of the signer's DER.
    const std::string cert_hash = fvtest::hex(crypto::sha256(id.cert_der));
    const auto der = fvtest::read_file(path.string() + ".p7s");
    // The fixed hex prefix and the hash are matched as one string, so the hash must follow those
    // bytes directly in the .p7s file that sits beside the saved PDF.
    EXPECT_NE(fvtest::hex(der).find("30263024302204" "20" + cert_hash), std::string::npos);
    // Three certificates: signer and the two chain elements.
    std::size_t certs = 0;
    // Each certificate in the printout contributes one cert_info: entry.
    for (std::size_t at = print.find("cert_info:"); at != std::string::npos; at = print.find("cert_info:", at + 1)) {
        ++certs;
    }
    EXPECT_EQ(certs, 3u) << print;
}

// Adds a second signature to a signed file. The test checks the field naming, how the text strings
// are encoded, and that both signatures still verify.
TEST_F(SignTest, SecondSignatureKeepsTheFirstValidAndTakesAFreeName) {
    auto first = sign(simple_pdf(), test_signer(), SignOptions{});
    ASSERT_TRUE(first.has_value());
    SignOptions options;
    options.reason = "Zweite Unterschrift: geprüft";  // not ASCII: a UTF-16 text string
    // The location holds text that looks like a placeholder. Both signatures must still verify
    // below, so completion must have patched the real /Contents and not this text.
    options.location = "A /Contents <0000> trap";
    options.name = "Signer (2)";
    const auto second = sign(*first, test_signer(1), options);
    ASSERT_TRUE(second.has_value()) << second.error().message();
    const std::string update = text_of(*second).substr(first->size());
    // The first signature already uses Signature1, so the new field takes Signature2.
    EXPECT_NE(update.find("/T (Signature2)"), std::string::npos);
    // A non-ASCII reason is written as a hex string that starts with the UTF-16 byte order mark
    // FEFF.
    EXPECT_NE(update.find("/Reason <FEFF"), std::string::npos) << update.substr(update.size() - 600);
    // Parentheses inside a literal string are escaped with backslashes.
    EXPECT_NE(update.find("/Name (Signer \\(2\\))"), std::string::npos);
    const auto path = save(*second, "twice.pdf");
    if (fvtest::have_tool("pdfsig")) {
        const std::string report = fvtest::pdfsig(path);
        EXPECT_NE(report.find("Signature #2"), std::string::npos) << report;
        // A report of an invalid signature or a digest mismatch would mean the second update
        // changed bytes covered by the first byte range.
        EXPECT_EQ(report.find("Signature is Invalid"), std::string::npos) << report;
        EXPECT_EQ(report.find("Digest Mismatch"), std::string::npos) << report;
    }
    expect_valid(path, 2);
}

// A text field named Signature2 is already in use. Both /Fields and the page's /Annots are
// indirect arrays, objects 6 and 7.
TEST_F(SignTest, FieldNamesSkipNamesInUse) {
    fvtest::RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots 7 0 R >>");
    pdf.obj(4, "<< /FT /Tx /T (Signature2) >>");
    pdf.obj(5, "<< /Fields 6 0 R /DA (/Helv 0 Tf 0 g) >>");
    pdf.obj(6, "[4 0 R]");
    pdf.obj(7, "[4 0 R]");
    pdf.table("<< /Size 8 /Root 1 0 R >>");
    // begin_signing only prepares the update, so the prepared bytes can be inspected without a
    // key.
    const auto session = begin_signing(pdf.data(), SignOptions{});
    ASSERT_TRUE(session.has_value()) << session.error().message();
    const std::string update = text_of(session->prepared).substr(pdf.bytes.size());
    // With one field present, Signature2 is already taken, so the new name must be Signature3.
    EXPECT_NE(update.find("/T (Signature3)"), std::string::npos) << update.substr(0, 800);
    // The form keeps its number and entries; the page takes a direct array.
    EXPECT_NE(update.find("5 0 obj\n<< /Fields [4 0 R 9 0 R] /DA (/Helv 0 Tf 0 g) /SigFlags 3 >>"),
              std::string::npos);
    EXPECT_NE(update.find("/Annots [4 0 R 9 0 R] >>"), std::string::npos);
    EXPECT_EQ(update.find("1 0 obj"), std::string::npos);  // the catalog stays
    // /Size grows from 8 to 11, so the update adds objects 8 to 10; the new widget-field is 9.
    EXPECT_NE(update.find("/Size 11 "), std::string::npos);
}

TEST_F(SignTest, RewrittenObjectsKeepTheirGeneration) {
    // The page is object 3 generation 1, as its parent's /Kids says.
    std::string file = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    const std::vector<std::string> objects = {"1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n",
                                              "2 0 obj\n<< /Type /Pages /Kids [3 1 R] /Count 1 >>\nendobj\n",
                                              "3 1 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>\nendobj\n"};
    for (const auto& o : objects) {
        // Each object's start offset is recorded for its cross-reference entry.
        offsets.push_back(file.size());
        file += o;
    }
    const std::size_t xref = file.size();
    // Entry 0 is the head of the free list. The other entries are in use, at the recorded offsets.
    file += "xref\n0 4\n0000000000 65535 f\r\n" + fvtest::RawPdf::entry(offsets[0], 'n') +
            fvtest::RawPdf::entry(offsets[1], 'n');
    // A cross-reference entry is ten offset digits, a space and five generation digits, so
    // characters 11 to 15 hold the generation. This sets it to 00001.
    file += fvtest::RawPdf::entry(offsets[2], 'n').replace(11, 5, "00001");
    file += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";

    const auto signed_pdf = sign(cos::to_bytes(file), test_signer(), SignOptions{});
    ASSERT_TRUE(signed_pdf.has_value()) << signed_pdf.error().message();
    const std::string update = text_of(*signed_pdf).substr(file.size());
    // The update must begin with the rewritten page, still numbered 3 1.
    EXPECT_EQ(update.rfind("3 1 obj\n", 0), 0u);
    EXPECT_NE(update.find("/P 3 1 R"), std::string::npos);
    // The new cross-reference section has a subsection from object 3 with five entries, objects 3
    // to 7. The first entry points at the update's start, the old file size, with generation 1.
    EXPECT_NE(update.find("\n3 5\n" + fvtest::RawPdf::entry(file.size(), 'n', 1)),
              std::string::npos)
        << update.substr(update.size() - 300);
    const auto path = save(*signed_pdf, "generation.pdf");
    expect_valid(path);
    // A reader that honours generations finds the widget on the page.
    const auto annots = fvtest::run_python(
        "import sys, pikepdf\nwith pikepdf.open(sys.argv[1]) as pdf: print(len(pdf.pages[0].Annots))", {path.string()});
    EXPECT_EQ(annots.out, "1\n");
}

// Page-tree nodes without /Type: the widget goes on the page every reader
// finds, not on the tree's root.
TEST_F(SignTest, UntypedPageTree) {
    // Neither the page tree root 2 nor the page 3 has a /Type. The widget's /P must still be 3,
    // the leaf.
    fvtest::RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    pdf.table("<< /Size 4 /Root 1 0 R >>");
    const auto signed_pdf = sign(pdf.data(), test_signer(), SignOptions{});
    ASSERT_TRUE(signed_pdf.has_value()) << signed_pdf.error().message();
    const std::string update = text_of(*signed_pdf).substr(pdf.bytes.size());
    EXPECT_NE(update.find("/P 3 0 R"), std::string::npos) << update.substr(0, 600);
    const auto path = save(*signed_pdf, "untyped-tree.pdf");
    // Without pdfsig the test stops here, after the check on /P.
    FV_REQUIRE_TOOL("pdfsig");
    const std::string report = fvtest::pdfsig(path);
    EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
    const auto annots = fvtest::run_python(
        "import sys, pikepdf\nwith pikepdf.open(sys.argv[1]) as pdf: print(len(pdf.pages[0].Annots))", {path.string()});
    EXPECT_EQ(annots.out, "1\n");
}

TEST_F(SignTest, DirectFormAndALastLineWithoutBreak) {
    // Here the form is a direct dictionary inside the catalog, and the file will end at %%EOF with
    // no line break.
    fvtest::RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>");
    pdf.obj(4, "<< /FT /Tx /T (name) /Subtype /Widget /Rect [10 10 50 30] /P 3 0 R >>");
    pdf.table("<< /Size 5 /Root 1 0 R >>");
    // Dropping the last byte leaves "%%EOF" as the final bytes of the file.
    pdf.bytes.pop_back();  // "%%EOF" ends the file
    const auto signed_pdf = sign(pdf.data(), test_signer(), SignOptions{});
    ASSERT_TRUE(signed_pdf.has_value()) << signed_pdf.error().message();
    const std::string update = text_of(*signed_pdf).substr(pdf.bytes.size());
    // With no trailing break, the update must start with a line break of its own. Otherwise
    // "%%EOF" and "3 0 obj" would share a line.
    EXPECT_EQ(update.rfind("\n3 0 obj\n", 0), 0u);
    // The catalog is rewritten with the direct form inside it. The form's /Fields gains the new
    // widget-field 6, after signature dictionary 5.
    EXPECT_NE(update.find("/AcroForm << /Fields [4 0 R 6 0 R] /SigFlags 3 >> >>"), std::string::npos) << update;
    // The single existing field is named "name", and the new field becomes Signature2.
    EXPECT_NE(update.find("/T (Signature2)"), std::string::npos);
    expect_valid(save(*signed_pdf, "direct-form.pdf"));
}

// A certifying signature with a visible appearance. The catalog gets DocMDP permissions, and the
// appearance paints text and an image that has a soft mask.
TEST_F(SignTest, CertificationAndVisibleAppearance) {
    // A 4 x 2 opaque red RGBA picture: a soft mask and the image.
    fvtest::PngSpec spec;
    spec.width = 4;
    spec.height = 2;
    spec.color_type = 6;
    // Eight pixels, each red with full alpha, fill the two 4-pixel RGBA rows.
    for (int i = 0; i < 8; ++i) spec.rows.insert(spec.rows.end(), {255, 0, 0, 255});
    SignOptions options;
    options.certify = 1;
    options.visible = VisibleSignature{{"Signed by the tests", "(line two) \xE2\x82\xAC"},
                                       fvtest::make_png(spec), 9, {100, 100, 300, 150}};
    const auto signed_pdf = sign(simple_pdf(), test_signer(), options);
    ASSERT_TRUE(signed_pdf.has_value()) << signed_pdf.error().message();
    const std::string update = text_of(*signed_pdf).substr(simple_pdf().size());
    // The catalog's /Perms points at the signature dictionary, object 5.
    EXPECT_NE(update.find("/Perms << /DocMDP 5 0 R >>"), std::string::npos) << update.substr(0, 400);
    EXPECT_NE(update.find("/TransformParams << /Type /TransformParams /P 2 /V /1.2 >>"), std::string::npos);
    // The widget's appearance is object 7, the image 10 and its soft mask 11.
    EXPECT_NE(update.find("/Rect [100 100 300 150] /AP << /N 7 0 R >>"), std::string::npos);
    EXPECT_NE(update.find("/XObject << /SigImg 10 0 R >>"), std::string::npos);
    EXPECT_NE(update.find("/SMask 11 0 R"), std::string::npos);
    // The second line is written with its parentheses escaped and its non-ASCII character as a
    // single byte code.
    EXPECT_NE(update.find("(\\(line two\\) \x80) Tj"), std::string::npos);
    const auto path = save(*signed_pdf, "visible.pdf");
    expect_valid(path);
    // The appearance is painted: the picture fills 100 x 50 points in the
    // middle of the rectangle.
    FV_REQUIRE_TOOL("pdftoppm");
    const auto png = dir_.file("visible");
    // At 72 dpi one pixel is one point, so page coordinates map straight to pixels.
    ASSERT_EQ(fvtest::run("pdftoppm -r 72 -png -singlefile " + fvtest::quote(path.string()) + " " +
                          fvtest::quote(png.string()))
                  .exit_code,
              0);
    // The pixel sits at the rectangle's middle: x is (100 + 300) / 2 = 200 and y is (100 + 150) /
    // 2 = 125, flipped to 792 - 125 because image rows count from the top. The 4 × 2 picture,
    // scaled to the 50-point height, spans x 150 to 250, so this pixel must be red.
    const auto pixel = fvtest::run_python(
        "import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB');"
        "r, g, b = im.getpixel((200, 792 - 125)); print('red' if r > 200 and g < 60 and b < 60 else (r, g, b))",
        {png.string() + ".png"});
    EXPECT_EQ(pixel.out, "red\n");
}

// Inputs that begin_signing must refuse, each matched on the start of its error message.
TEST_F(SignTest, RefusesWhatItCannotSign) {
    struct Case {
        std::string name;
        cos::Bytes input;
        std::string message;
    };
    fvtest::RawPdf no_pages;
    no_pages.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    no_pages.obj(2, "<< /Type /Pages /Kids [2 0 R] /Count 0 >>");  // a loop, no page
    no_pages.table("<< /Size 3 /Root 1 0 R >>");
    const std::vector<Case> cases = {
        {"not a PDF", cos::to_bytes("hello"), "sign parse error: not a PDF"},
        {"no pages", no_pages.data(), "sign structure error: no pages"},
    };
    for (const auto& c : cases) {
        const auto result = begin_signing(c.input, SignOptions{});
        ASSERT_FALSE(result.has_value()) << c.name;
        // rfind(prefix, 0) == 0 tests that the message starts with the prefix.
        EXPECT_EQ(result.error().message().rfind(c.message, 0), 0u) << c.name << ": " << result.error().message();
    }

    FV_REQUIRE_TOOL("qpdf");
    const auto plain = save(simple_pdf(), "plain-in.pdf");
    const auto encrypted = dir_.file("encrypted.pdf");
    // qpdf encrypts with 256-bit keys, an empty user password and the owner password "owner". The
    // file still opens, but signing must refuse it.
    ASSERT_EQ(fvtest::run("qpdf " + fvtest::quote(plain.string()) + " --encrypt '' owner 256 -- " +
                          fvtest::quote(encrypted.string()))
                  .exit_code,
              0);
    const auto result = begin_signing(fvtest::read_file(encrypted), SignOptions{});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), "sign structure error: encrypted documents cannot be signed");
}

// Three bad pairs give three distinct messages: a key that is not PKCS #8 DER, a certificate that
// is not DER, and a key and certificate from different identities.
TEST_F(SignTest, KeysThatCannotSign) {
    const auto& id = fvtest::test_identity();
    const auto& other = fvtest::test_identity(1);
    EXPECT_EQ(Signer::from_pkcs8_der(cos::to_bytes("junk"), id.cert_der).error().message().rfind(
                  "sign key error: private key: ", 0),
              0u);
    EXPECT_EQ(Signer::from_pkcs8_der(id.key_der, cos::to_bytes("junk")).error().message().rfind(
                  "sign key error: certificate: ", 0),
              0u);
    EXPECT_EQ(Signer::from_pkcs8_der(id.key_der, other.cert_der).error().message(),
              "sign key error: private key does not match the certificate");
}

TEST_F(SignTest, PolicyOidsAreChecked) {
    SignOptions options;
    // A non-numeric arc makes the policy OID invalid. The later case passes "7" in the third field
    // and expects the "policy hash OID" error.
    options.policy = SignaturePolicy{"1.two.3", {}, std::nullopt, std::nullopt};
    const auto result = sign(simple_pdf(), test_signer(), options);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message().rfind("sign CMS error: policy OID: invalid OID \"1.two.3\"", 0), 0u)
        << result.error().message();
    options.policy = SignaturePolicy{"1.2.3", {}, "7", std::nullopt};
    EXPECT_EQ(sign(simple_pdf(), test_signer(), options).error().message().rfind("sign CMS error: policy hash OID: ", 0),
              0u);
}

// The callback road: the value is taken as the host gives it, and checked.
TEST_F(SignTest, DelegatedValuesAreCheckedAgainstTheCertificate) {
    const auto signer = test_signer();
    const auto message = cos::to_bytes("the bytes a byte range covers");
    std::size_t calls = 0;
    // The ValueSigner receives the bytes to sign and returns the raw signature value. Counting its
    // calls shows that build_pkcs7_with asks for exactly one value.
    const ValueSigner good = [&](cos::ByteView data) {
        ++calls;
        return rsa_sha256_sign(signer.key.get(), data);
    };
    const auto built = build_pkcs7_with(message, signer.cert.get(), {}, false, std::nullopt, good);
    ASSERT_TRUE(built.has_value()) << built.error().message();
    EXPECT_EQ(calls, 1u);
    // The same container as the one the key makes itself (signatures of
    // PKCS #1 v1.5 are deterministic).
    const ValueSigner own = [&](cos::ByteView data) { return rsa_sha256_sign(signer.key.get(), data); };
    // Because PKCS #1 v1.5 signatures are deterministic, both builders must produce byte-identical
    // containers from the same key and message.
    EXPECT_EQ(*built, *build_signed_data(message, signer.cert.get(), {}, false, std::nullopt, own));

    // An error from the callback comes back from build_pkcs7_with unchanged.
    const ValueSigner fails = [](cos::ByteView) -> SignResult<cos::Bytes> {
        return std::unexpected(SignError::key("external signer returned 7"));
    };
    EXPECT_EQ(build_pkcs7_with(message, signer.cert.get(), {}, false, std::nullopt, fails).error().message(),
              "sign key error: external signer returned 7");
    // An empty value and 256 bytes of 0x42 are both rejected. The returned value is checked as a
    // signature, not only for being present.
    for (const cos::Bytes& value : {cos::Bytes{}, cos::Bytes(256, 0x42)}) {
        const ValueSigner wrong = [&](cos::ByteView) -> SignResult<cos::Bytes> { return value; };
        const auto result = build_pkcs7_with(message, signer.cert.get(), {}, false, std::nullopt, wrong);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message().rfind("sign CMS error: invalid external signature: ", 0), 0u)
            << result.error().message();
    }
}

// Signs once, then prepares a second signature whose reason contains a fake /ByteRange and
// /Contents. The test checks that the real placeholder is found through the real byte range.
TEST_F(SignTest, CompletionFindsTheLastPlaceholderByItsByteRange) {
    const auto first = sign(simple_pdf(), test_signer(), SignOptions{});
    ASSERT_TRUE(first.has_value());
    SignOptions options;
    options.reserve = 2000;
    options.reason = "/ByteRange [0 1 2 3] /Contents <00>";
    auto session = begin_signing(*first, options);
    ASSERT_TRUE(session.has_value());
    const std::string prepared = text_of(session->prepared);
    EXPECT_EQ(prepared.substr(session->contents_offset, 3), "<00");
    // A reserve of 2000 bytes becomes 4000 hex digits plus '<' and '>', so to_sign is 4002 bytes
    // shorter than prepared.
    EXPECT_EQ(session->prepared.size() - session->to_sign.size(), 2u * 2000 + 2);
    // The byte range skips exactly the placeholder. With offset 1000 and a prepared size of 6000,
    // it would read [0 1000 5002 998].
    const std::string range = "/ByteRange [0 " + std::to_string(session->contents_offset) + " " +
                              std::to_string(session->contents_offset + 4002) + " " +
                              std::to_string(session->prepared.size() - session->contents_offset - 4002) + " ";
    EXPECT_NE(prepared.find(range), std::string::npos) << range;

    // An outside container: made here with the key over the bytes to sign.
    const auto signer = test_signer();
    const ValueSigner own = [&](cos::ByteView data) { return rsa_sha256_sign(signer.key.get(), data); };
    // The container signs session->to_sign, the bytes outside the placeholder.
    const auto container = build_signed_data(session->to_sign, signer.cert.get(), {}, false, std::nullopt, own);
    ASSERT_TRUE(container.has_value());
    ASSERT_LE(container->size(), 2000u);
    // The result keeps the prepared size, so the container fills the placeholder in place.
    const auto done = complete_signing(session->prepared, *container);
    ASSERT_TRUE(done.has_value()) << done.error().message();
    EXPECT_EQ(done->size(), session->prepared.size());
    // The hex starts one byte past contents_offset, just after the '<'.
    EXPECT_EQ(text_of(*done).substr(session->contents_offset + 1, 2 * container->size()), fvtest::hex(*container));
    // Two signatures must verify: the one from `first` and the one just completed.
    expect_valid(save(*done, "completed.pdf"), 2);

    // A container for other bytes, garbage and an oversized one.
    const auto other = build_signed_data(cos::to_bytes("x"), signer.cert.get(), {}, false, std::nullopt, own);
    EXPECT_EQ(complete_signing(session->prepared, *other).error().message().rfind(
                  "sign CMS error: invalid external signature: ", 0),
              0u);
    // Ten 0x30 bytes do not form a usable container, and only the error kind is checked.
    EXPECT_EQ(complete_signing(session->prepared, cos::Bytes(10, 0x30)).error().kind, SignError::Kind::Cms);
    EXPECT_EQ(complete_signing(session->prepared, cos::Bytes(2001, 0x30)).error().message(),
              "signature 2001 bytes exceeds reserved 2000");
    EXPECT_EQ(complete_signing(cos::to_bytes("%PDF-1.7 nothing"), *container).error().message(),
              "sign structure error: no /Contents placeholder");

    // Exactly the reserve fits, one byte more does not (the session's road).
    auto exact = *session;
    // The session route accepts exactly 2000 bytes, even 0xFF filler, so only the size is tested
    // here. One more byte fails with the same message as complete_signing.
    EXPECT_TRUE(complete(std::move(exact), cos::Bytes(2000, 0xFF)).has_value());
    EXPECT_EQ(complete(*session, cos::Bytes(2001, 0xFF)).error().message(),
              "signature 2001 bytes exceeds reserved 2000");
}

// A document timestamp completed with a token from `openssl ts`: the token
// must stamp the bytes the byte range covers.
TEST_F(SignTest, TimestampTokensMustStampTheCoveredBytes) {
    FV_REQUIRE_TOOL("openssl");
    const auto q = [](const std::filesystem::path& p) { return fvtest::quote(p.string()); };
    // A throwaway timestamp authority: a self-signed key and certificate, a serial file, and an
    // openssl ts configuration that points at them.
    const auto key = dir_.file("tsa.key");
    const auto cert = dir_.file("tsa.pem");
    const auto config = dir_.file("tsa.cnf");
    fvtest::write_file(dir_.file("serial"), std::string("01\n"));
    fvtest::write_file(config, "[ tsa ]\ndefault_tsa = tsa1\n[ tsa1 ]\nserial = " + dir_.file("serial").string() +
                                   "\nsigner_cert = " + cert.string() + "\nsigner_key = " + key.string() +
                                   "\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\ndigests = sha256\n"
                                   "ess_cert_id_alg = sha256\n");
    // The certificate carries a critical timeStamping extended key usage for use as the openssl ts
    // signer.
    const auto made = fvtest::run("openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 -subj /CN=TSA "
                                  "-addext extendedKeyUsage=critical,timeStamping -keyout " +
                                  q(key) + " -out " + q(cert));
    ASSERT_EQ(made.exit_code, 0) << made.out;
    // Stamps the given bytes. A SHA-256 query is made over the data, then answered with
    // -token_out, so the file holds the bare token rather than a full response.
    const auto token_for = [&](const cos::Bytes& data) {
        const auto in = dir_.file("stamped.bin");
        fvtest::write_file(in, data);
        const auto r = fvtest::run("(openssl ts -query -sha256 -cert -data " + q(in) + " -out " + q(dir_.file("tsq")) +
                                   " && openssl ts -reply -config " + q(config) + " -queryfile " + q(dir_.file("tsq")) +
                                   " -token_out -out " + q(dir_.file("token")) + ")");
        EXPECT_EQ(r.exit_code, 0) << r.out;
        return fvtest::read_file(dir_.file("token"));
    };

    // prepare_internal makes a DocTimeStamp placeholder with the ETSI.RFC3161 subfilter and the
    // Timestamp field prefix, without any signer.
    PrepareRequest request;
    request.type = "DocTimeStamp";
    request.sub_filter = "ETSI.RFC3161";
    request.field_prefix = "Timestamp";
    const auto session = prepare_internal(simple_pdf(), request);
    ASSERT_TRUE(session.has_value()) << session.error().message();
    EXPECT_NE(text_of(session->prepared).find("/T (Timestamp1)"), std::string::npos);
    // A token over to_sign completes the file. A token over other bytes is refused by
    // complete_signing.
    const auto done = complete_signing(session->prepared, token_for(session->to_sign));
    ASSERT_TRUE(done.has_value()) << done.error().message();
    EXPECT_EQ(complete_signing(session->prepared, token_for(cos::to_bytes("other"))).error().message(),
              "sign CMS error: invalid external signature: the timestamp token stamps other bytes");
    if (fvtest::have_tool("pdfsig")) {
        const std::string report = fvtest::pdfsig(save(*done, "timestamped.pdf"));
        // pdfsig reads the token's signer but does not validate timestamps.
        EXPECT_NE(report.find("Signer Certificate Common Name: TSA"), std::string::npos) << report;
        EXPECT_NE(report.find("Total document signed"), std::string::npos) << report;
    }
}

}  // namespace
