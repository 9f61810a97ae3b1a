// Encryption on saving: the handler's values, and files that qpdf and
// poppler open with the right password and only with it.

#include <gtest/gtest.h>

#include "loaded.hpp"
#include "pdf/encrypt/prepared.hpp"
#include "support/tools.hpp"

using namespace folivant;
using cos::object::Dict;
using cos::object::Object;
using cos::object::PdfString;
using pdf::encrypt::EncryptAlgorithm;
using pdf::encrypt::EncryptConfig;
using pdf::encrypt::Permissions;
using pdf::encrypt::Prepared;
using fvtest::edit::file_of;
using fvtest::edit::load;
using fvtest::edit::try_load;

namespace {

// A fixed 16-byte file identifier, so each Prepared is created from the same ID.
const std::string kId(16, '\x07');

// A one-page file whose content stream shows "Secret words" and whose information object 6 has a
// hex-string Title that the tests expect to read back as "Hello".
std::string one_page_with_text() {
    return file_of({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                    {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                    {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
                        "/Resources << /Font << /F1 5 0 R >> >> >>"},
                    {4, "<< >>\nstream\nBT /F1 18 Tf 20 100 Td (Secret words) Tj ET\nendstream"},
                    {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                    {6, "<< /Title <48656C6C6F> >>"}},
                   "<< /Root 1 0 R /Info 6 0 R >>");
}

// A prepared handler with user password "u", owner password "o" and every permission.
Prepared prepared(EncryptAlgorithm algorithm) {
    auto p = Prepared::create(EncryptConfig{"u", "o", Permissions::all(), algorithm}, cos::as_bytes(kId));
    EXPECT_TRUE(p);
    return std::move(*p);
}

}  // namespace

TEST(EditEncrypt, PermissionValues) {
    // -4 sets every bit but the two lowest. Clearing the eight permission bits 3–6 and 9–12
    // (4+8+16+32+256+512+1024+2048 = 3900) gives -3904; keeping bit 10 (512) for accessibility
    // gives -3392.
    EXPECT_EQ(pdf::encrypt::permission_value(Permissions::all()), -4);
    EXPECT_EQ(pdf::encrypt::permission_value(Permissions::accessibility_only()), -3392);
    EXPECT_EQ(pdf::encrypt::permission_value(Permissions{false, false, false, false, false, false, false, false}),
              -3904);
}

TEST(EditEncrypt, StringsAndSignatureContents) {
    for (const auto algorithm : {EncryptAlgorithm::Aes128, EncryptAlgorithm::Aes256}) {
        const Prepared p = prepared(algorithm);
        // AES output is a 16-byte vector plus the padded data. Empty input pads to one block (32
        // bytes), and 16 bytes of input get a whole extra block of padding (48 bytes).
        EXPECT_EQ(p.crypt(3, {}).size(), 32u);  // vector and one block of padding
        EXPECT_EQ(p.crypt(3, cos::ByteView(cos::as_bytes(std::string(16, 'a')))).size(), 48u);
        EXPECT_NE(p.crypt(3, {}), p.crypt(3, {}));  // a fresh vector each time
    }
    const Prepared rc4 = prepared(EncryptAlgorithm::Rc4_128);
    const Dict signature = Dict()
                               .with("ByteRange", cos::object::Array{0, 1, 2, 3})
                               .with("Contents", PdfString("\x30\x82", true))
                               .with("Name", PdfString("me", true));
    // Encrypted as object 9: in a dictionary with a ByteRange, Contents keeps its bytes while
    // other strings such as Name are encrypted.
    const Dict sealed = rc4.encrypt_dict(signature, 9);
    EXPECT_EQ(*sealed.get("Contents"), *signature.get("Contents"));
    const PdfString& name = *sealed.get("Name")->as_string();
    EXPECT_FALSE(name.hex);
    // RC4 keeps the length of the string, and the sealed string is no longer marked hex.
    EXPECT_EQ(name.bytes.size(), 2u);
    EXPECT_NE(name.bytes, "me");
    // RC4 with a 128-bit key is written as revision 3, and the AES-256 dictionary carries a
    // 16-byte Perms string.
    EXPECT_EQ(rc4.dict().get("R")->as_int(), 3);
    EXPECT_EQ(prepared(EncryptAlgorithm::Aes256).dict().get("Perms")->as_string()->bytes.size(), 16u);
}

// Our own reader opens what we write: with the user password as user, with
// the owner password as owner, with a wrong one not at all.
TEST(EditEncrypt, ReadsBackWithEachPassword) {
    // Each of the three algorithms is written with a user password, an owner password and
    // accessibility-only permissions.
    for (const auto algorithm : {EncryptAlgorithm::Rc4_128, EncryptAlgorithm::Aes128, EncryptAlgorithm::Aes256}) {
        auto doc = load(one_page_with_text());
        doc.encrypt_with(algorithm, "user", "owner", Permissions::accessibility_only());
        const auto bytes = doc.to_bytes();
        ASSERT_TRUE(bytes);
        const std::string file = fvtest::text(*bytes);
        // The page text must not appear anywhere in the written bytes.
        EXPECT_EQ(file.find("Secret"), std::string::npos);

        const auto as_user = try_load(file, "user");
        ASSERT_TRUE(as_user) << as_user.error().message();
        EXPECT_EQ(as_user->objects.at(6).as_dict()->get("Title")->as_string()->bytes, "Hello");
        // Restricted and opened as user: reads, but does not save.
        const auto refused = as_user->to_bytes();
        ASSERT_FALSE(refused);
        // The refusal explains that saving needs the owner password.
        EXPECT_NE(refused.error().message().find("owner password"), std::string::npos);

        const auto as_owner = try_load(file, "owner");
        ASSERT_TRUE(as_owner);
        EXPECT_TRUE(as_owner->to_bytes());
        EXPECT_FALSE(try_load(file, "wrong"));
    }
}

// Pages taken out of a document that may not be changed keep its refusal:
// neither the extracted document nor one they were merged into saves, unless
// the source was opened with the owner password.
TEST(EditEncrypt, RestrictionsFollowExtractedAndMergedPages) {
    auto doc = load(one_page_with_text());
    doc.encrypt_with(EncryptAlgorithm::Aes128, "user", "owner", Permissions::accessibility_only());
    const auto bytes = doc.to_bytes();
    ASSERT_TRUE(bytes);
    const std::string file = fvtest::text(*bytes);
    // The same file is opened once as user, where saving is refused, and once as owner, where it
    // succeeds.
    for (const std::string password : {"user", "owner"}) {
        const auto source = try_load(file, password);
        ASSERT_TRUE(source);
        const bool refused = password == "user";
        const auto extracted = source->extract_pages(std::vector<std::size_t>{0});
        ASSERT_TRUE(extracted);
        const auto from_extracted = extracted->to_bytes();
        EXPECT_EQ(!from_extracted, refused) << password;
        if (!from_extracted) {
            EXPECT_NE(from_extracted.error().message().find("owner password"), std::string::npos);
        }
        // Nor as an update of some plain file.
        const std::string plain = one_page_with_text();
        EXPECT_EQ(!extracted->to_bytes_incremental(cos::as_bytes(plain)), refused) << password;
        auto receiver = load(plain);
        // Merging itself succeeds even from a restricted source; the refusal appears only when the
        // receiver is saved, whether whole or as an incremental update.
        ASSERT_TRUE(receiver.merge(*source));
        EXPECT_EQ(!receiver.to_bytes(), refused) << password;
        EXPECT_EQ(!receiver.to_bytes_incremental(cos::as_bytes(plain)), refused) << password;
    }
}

// Restrictions with an empty owner password: the owner password is random,
// so the empty one opens the file only as its user.
TEST(EditEncrypt, EmptyOwnerPasswordWithRestrictions) {
    auto doc = load(one_page_with_text());
    doc.encrypt_with(EncryptAlgorithm::Aes128, "", "", Permissions::accessibility_only());
    const auto bytes = doc.to_bytes();
    ASSERT_TRUE(bytes);
    const auto opened = try_load(fvtest::text(*bytes));
    ASSERT_TRUE(opened);
    // Opened with the empty password under restrictions, the document is a user's and will not
    // save.
    EXPECT_FALSE(opened->to_bytes());

    // With every permission granted, the same empty passwords give a document that saves.
    doc.encrypt_with(EncryptAlgorithm::Aes128, "", "", Permissions::all());
    const auto open = try_load(fvtest::text(*doc.to_bytes()));
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->to_bytes());
}

// One interop case: the algorithm, the revision and P value that qpdf should report, and whether
// permissions are restricted.
struct InteropCase {
    EncryptAlgorithm algorithm;
    const char* revision;
    bool restricted;
    const char* p;
};

class EditEncryptInterop : public ::testing::TestWithParam<InteropCase> {};

TEST_P(EditEncryptInterop, QpdfAndPopplerOpenIt) {
    FV_REQUIRE_TOOL("qpdf");
    FV_REQUIRE_TOOL("pdftotext");
    const InteropCase c = GetParam();
    auto doc = load(one_page_with_text());
    // The user password contains a space, so the shell commands below put it in single quotes.
    doc.encrypt_with(c.algorithm, "us er", "own3r",
                     c.restricted ? Permissions::accessibility_only() : Permissions::all());
    const auto bytes = doc.to_bytes();
    ASSERT_TRUE(bytes);
    fvtest::TempDir dir;
    // The path is quoted for the shell, while write_file gets the plain path.
    const std::string path = fvtest::quote(dir.file("enc.pdf").string());
    fvtest::write_file(dir.file("enc.pdf"), *bytes);

    const auto user = fvtest::run("qpdf --show-encryption --password='us er' " + path);
    EXPECT_EQ(user.exit_code, 0) << user.out;
    EXPECT_NE(user.out.find(std::string("R = ") + c.revision + "\n"), std::string::npos) << user.out;
    EXPECT_NE(user.out.find(std::string("P = ") + c.p + "\n"), std::string::npos) << user.out;
    EXPECT_NE(user.out.find("Supplied password is user password"), std::string::npos) << user.out;
    const auto owner = fvtest::run("qpdf --show-encryption --password=own3r " + path);
    EXPECT_NE(owner.out.find("Supplied password is owner password"), std::string::npos) << owner.out;
    const auto wrong = fvtest::run("qpdf --show-encryption --password=nope " + path);
    EXPECT_NE(wrong.out.find("Incorrect password supplied"), std::string::npos) << wrong.out;
    const auto check = fvtest::run("qpdf --check --password=own3r " + path);
    EXPECT_EQ(check.exit_code, 0) << check.out;

    const auto text = fvtest::run("pdftotext -upw 'us er' " + path + " -");
    EXPECT_NE(text.out.find("Secret words"), std::string::npos) << text.out;
    const auto info = fvtest::run("pdfinfo -opw own3r " + path);
    EXPECT_NE(info.out.find("Hello"), std::string::npos) << info.out;
    // Without a password pdftotext must fail, since the user password is not empty.
    EXPECT_NE(fvtest::run("pdftotext " + path + " -").exit_code, 0);
}

// RC4-128 is expected as revision 3 with P -4 (unrestricted), AES-128 as revision 4 and AES-256 as
// revision 6, both restricted to P -3392.
INSTANTIATE_TEST_SUITE_P(Algorithms, EditEncryptInterop,
                         ::testing::Values(InteropCase{EncryptAlgorithm::Rc4_128, "3", false, "-4"},
                                           InteropCase{EncryptAlgorithm::Aes128, "4", true, "-3392"},
                                           InteropCase{EncryptAlgorithm::Aes256, "6", true, "-3392"}));
