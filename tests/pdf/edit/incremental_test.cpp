// The incremental update: the base file kept as a prefix, the appended
// section read by qpdf, and an earlier signature still valid for pdfsig.

#include <gtest/gtest.h>

#include "loaded.hpp"
#include "support/signed_pdf.hpp"
#include "support/tools.hpp"

using namespace folivant;
using cos::object::Object;
using fvtest::edit::file_of;
using fvtest::edit::load;

namespace {

// Objects that finalisation leaves exactly as stored, each reached from the
// catalog (an update adds only what the document reaches).
std::string settled() {
    return file_of({{1, "<< /Type /Catalog /Pages 2 0 R /X [3 0 R 4 0 R 5 0 R 7 0 R 8 0 R 9 0 R] >>"},
                    {2, "<< /Type /Pages /Kids [6 0 R] /Count 1 >>"},
                    {3, "<< /A 1 >>"},
                    {4, "<< /A 2 >>"},
                    {5, "<< /A 3 >>"},
                    {6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
                    {7, "<< /A 4 >>"},
                    {8, "<< /A 5 >>"},
                    {9, "<< /A 6 >>"}},
                   "<< /Size 10 /Root 1 0 R >>");
}

// Asks for an update appended to base, with base as the required prefix. On failure it records the
// error and returns empty, which looks the same as an unchanged document; the EXPECT_TRUE above is
// what tells the two apart. On success it checks that the output begins with base byte for byte
// and returns only the appended section.
std::string update_of(const pdf::edit::EditableDoc& doc, const std::string& base) {
    auto bytes = doc.to_bytes_incremental(cos::as_bytes(base));
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message());
    if (!bytes) return {};
    const std::string out = fvtest::text(*bytes);
    EXPECT_EQ(out.substr(0, base.size()), base) << "the base file is not a prefix";
    return out.substr(base.size());
}

// Returns the offset that the last startxref in base gives; 10 is the length of "startxref\n". For
// a base ending "startxref\n1234\n%%EOF\n" it returns "1234", which the update's /Prev should
// repeat so readers chain to the base's cross-reference data.
std::string prev_of(const std::string& base) {
    const auto at = base.rfind("startxref\n") + 10;
    return base.substr(at, base.find('\n', at) - at);
}

// Writes the complete file to a temporary directory and runs qpdf --check on it. On a nonzero
// exit, qpdf's output is shown.
void expect_qpdf_check(const std::string& file) {
    fvtest::TempDir dir;
    const auto path = dir.file("updated.pdf");
    fvtest::write_file(path, file);
    const auto check = fvtest::run("qpdf --check " + fvtest::quote(path.string()));
    EXPECT_EQ(check.exit_code, 0) << check.out;
}

}  // namespace

// An empty section ("xref" then "trailer") is damage to qpdf: an unchanged
// document appends nothing, and the base file comes back as it was.
TEST(EditIncremental, UnchangedDocumentAppendsNothing) {
    const std::string base = settled();
    const auto doc = load(base);
    EXPECT_EQ(update_of(doc, base), "");
}

// Numbers 3, 4, 5 and 9 are changed, 7 is freed and 8 is left alone, so the table needs separate
// runs.
TEST(EditIncremental, RunsOfChangedAndFreedNumbers) {
    std::string base = settled();
    base.pop_back();  // no final line feed: exactly one is added
    auto doc = load(base);
    for (const std::uint32_t num : {3u, 4u, 5u, 9u}) doc.objects[num] = Object(cos::object::Dict().with("B", 1));
    doc.objects.erase(7);
    const std::string update = update_of(doc, base);
    // A line feed goes first because the base ended without one; object 3 is the first object
    // written.
    ASSERT_EQ(update.substr(0, 14), "\n3 0 obj\n<< /B");
    const std::string xref = update.substr(update.find("xref\n"));
    // The first subsection header follows "xref\n": "3 3" covers the consecutive changed numbers
    // 3, 4 and 5.
    EXPECT_EQ(xref.substr(5, 4), "3 3\n");
    // The freed 7 gets a one-row subsection with a free entry (offset 0, generation 65535), and 9
    // starts its own run because 8 sits between them.
    EXPECT_NE(xref.find("\n7 1\n0000000000 65535 f\r\n9 1\n"), std::string::npos) << xref;
    // The unchanged 8 gets no row at all.
    EXPECT_EQ(xref.find("\n8 "), std::string::npos);

    FV_REQUIRE_TOOL("qpdf");
    expect_qpdf_check(base + update);
}

TEST(EditIncremental, StartxrefMustBeFollowedByDigits) {
    const auto doc = load(settled());
    // The tails give a negative number, a non-digit, a space before the line end, and no keyword.
    // Each one is rejected with the same message.
    for (const std::string tail : {"startxref\n-12\n%%EOF\n", "startxref\nx\n", "startxref \r\n", "no keyword"}) {
        const std::string base = "%PDF-1.7\n" + tail;
        const auto result = doc.to_bytes_incremental(cos::as_bytes(base));
        ASSERT_FALSE(result) << tail;
        EXPECT_EQ(result.error().message(), "no startxref") << tail;
    }
    // Here digits do follow the keyword, so the failure comes later, from reading the base itself.
    // rfind with position 0 checks that the message begins with "original: ".
    const auto garbage = doc.to_bytes_incremental(cos::as_bytes(std::string("junk startxref\n1234\n")));
    ASSERT_FALSE(garbage);
    EXPECT_EQ(garbage.error().message().rfind("original: ", 0), 0u) << garbage.error().message();
}

TEST(EditIncremental, EncryptionIsRefused) {
    const std::string base = settled();
    auto doc = load(base);
    // Once encryption is requested, the incremental save is refused.
    doc.encrypt_with(pdf::encrypt::EncryptAlgorithm::Aes128, "", "owner", pdf::encrypt::Permissions::all());
    EXPECT_FALSE(doc.to_bytes_incremental(cos::as_bytes(base)));

    // An encrypted base (empty user password) would get plain objects.
    const auto encrypted = doc.to_bytes();
    ASSERT_TRUE(encrypted);
    const std::string encrypted_text = fvtest::text(*encrypted);
    const auto reopened = load(encrypted_text);
    // The document reloaded from an encrypted base is refused too, and the message names the
    // encryption.
    const auto result = reopened.to_bytes_incremental(*encrypted);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message().find("encrypted"), std::string::npos);
}

TEST(EditIncremental, ObjectStreamBaseStaysReadable) {
    auto doc = load(settled());
    // The base is written with compact set, then reloaded and changed at object 4.
    doc.compact = true;
    const auto compact = doc.to_bytes();
    ASSERT_TRUE(compact);
    const std::string base = fvtest::text(*compact);
    auto reloaded = load(base);
    reloaded.objects[4] = Object(cos::object::Dict().with("C", 7));
    const std::string update = update_of(reloaded, base);
    EXPECT_NE(update.find("/Prev " + prev_of(base)), std::string::npos) << update;

    FV_REQUIRE_TOOL("qpdf");
    expect_qpdf_check(base + update);
    fvtest::TempDir dir;
    fvtest::write_file(dir.file("u.pdf"), base + update);
    // Showing object 4 confirms that the appended version replaces the one stored in the base.
    const auto shown = fvtest::run("qpdf --show-object=4 " + fvtest::quote(dir.file("u.pdf").string()));
    EXPECT_NE(shown.out.find("/C 7"), std::string::npos) << shown.out;
}

TEST(EditIncremental, SignedBaseKeepsItsSignature) {
    FV_REQUIRE_TOOL("openssl");
    FV_REQUIRE_TOOL("pdfsig");
    FV_REQUIRE_TOOL("qpdf");
    fvtest::TempDir dir;
    const fvtest::TestPki pki(dir.path());
    ASSERT_TRUE(pki.ok) << pki.log;
    const auto placeholder = fvtest::prepare_signature("adbe.pkcs7.detached");
    const auto cms = fvtest::cms_sign(pki, placeholder.covered(), pki.signer_cert);
    ASSERT_FALSE(cms.empty());
    const std::string base = placeholder.with_contents(cms);

    auto doc = load(base);
    // Object 3 gets /Rotate 90; pdfinfo below reads it back as the page's rotation.
    doc.objects[3].as_dict()->set("Rotate", 90);
    const std::string updated = base + update_of(doc, base);
    expect_qpdf_check(updated);

    const auto path = dir.file("signed-updated.pdf");
    fvtest::write_file(path, updated);
    const auto sig = fvtest::run("pdfsig " + fvtest::quote(path.string()));
    EXPECT_NE(sig.out.find("Signature Validation: Signature is Valid."), std::string::npos) << sig.out;
    // pdfsig prints "Total document signed" only when the signature covers the whole file. Its
    // absence shows the signature still covers the base while the update lies outside the signed
    // range.
    EXPECT_EQ(sig.out.find("Total document signed"), std::string::npos) << sig.out;
    const auto info = fvtest::run("pdfinfo " + fvtest::quote(path.string()));
    EXPECT_NE(info.out.find("Page rot:        90"), std::string::npos) << info.out;
}
