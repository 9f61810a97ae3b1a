// Files that qpdf encrypts, opened with our security handler: the file key
// must be the one qpdf derives, and the raw encrypted bytes of a known
// string and stream, cut from the file, must decrypt to the plaintext.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "parser/crypt/decrypt_object.hpp"
#include "parser/crypt/decryptor.hpp"
#include "support/hex.hpp"
#include "support/tools.hpp"
#include "writer/document.hpp"

using namespace folivant;
using namespace folivant::cos::object;
using folivant::parser::crypt::CipherKind;
using folivant::parser::crypt::Decryptor;
using folivant::parser::crypt::PasswordRole;

namespace {

// The length is given explicitly so the string keeps its embedded NUL byte, which construction
// from a plain char pointer would stop at; the parentheses, backslash and 0xFF byte make the
// encrypted file need escapes that raw_string must undo.
const std::string secret_string = std::string("Secret (string) \\ with\0binary\xff bytes", 37);
const std::string content_text = "BT /F1 12 Tf 72 712 Td (Hello, encrypted world) Tj ET\n";
// Compared with the raw metadata stream later, to tell whether qpdf stored the XMP plain or
// encrypted.
const std::string metadata_text = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>known metadata</x:xmpmeta>";

// Hexadecimal text as the bytes it stands for, in a string.
std::string unhex(std::string_view digits) { return fvtest::text(fvtest::unhex(digits)); }

// A one-page file with a string on the page, a content stream and an XMP
// metadata stream, none of them compressed.
cos::Bytes plain_file() {
    writer::Document doc(HeaderVersion::V1_7);
    // The catalog and page tree are reserved before anything is added because the page needs the
    // page tree's reference and the catalog needs both, and they are filled in by assign once the
    // page exists.
    const Reference catalog = doc.reserve();
    const Reference pages = doc.reserve();
    const Reference content = doc.add(Stream{Dict(), cos::to_bytes(content_text)});
    const Reference metadata = doc.add(
        Stream{Dict().with("Type", Name("Metadata")).with("Subtype", Name("XML")), cos::to_bytes(metadata_text)});
    const Reference page = doc.add(Dict()
                                       .with("Type", Name("Page"))
                                       .with("Parent", pages)
                                       .with("MediaBox", Array{0, 0, 200, 200})
                                       .with("Contents", content)
                                       .with("Secret", PdfString(secret_string)));
    doc.assign(pages, Dict().with("Type", Name("Pages")).with("Kids", Array{page}).with("Count", 1));
    doc.assign(catalog, Dict().with("Type", Name("Catalog")).with("Pages", pages).with("Metadata", metadata));
    doc.root = catalog;
    return doc.write().value();
}

// What pikepdf reads from the encrypted file: the encryption dictionary, the
// first /ID string and where the page, its contents and the metadata live.
struct FileFacts {
    // Rebuilt entry by entry from the script's flat output through set_path, so nested
    // dictionaries such as CF come back as dictionaries.
    Dict encrypt;
    // Raw bytes of the first trailer /ID string, which Decryptor::create needs to derive the file
    // key.
    std::string id0;
    // Used both to find each object's bytes in the file and to give decrypt_object the number and
    // generation it needs.
    Reference page, contents, metadata;
};

// Prints one line per leaf entry of /Encrypt as "E path type value", with nested dictionaries
// joined into slash paths; k[1:] drops the name's leading slash, bool is tested before int because
// Python's bool is an int, and an empty string prints as "-" so every E line still splits into
// three fields.
const char* facts_script = R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1], password=sys.argv[2])
def flat(prefix, d):
    for k in d.keys():
        v = d[k]; path = prefix + k[1:]
        if isinstance(v, pikepdf.Dictionary): flat(path + '/', v)
        elif isinstance(v, pikepdf.Name): print('E', path, 'name', str(v)[1:])
        elif isinstance(v, bool): print('E', path, 'bool', int(v))
        elif isinstance(v, int): print('E', path, 'int', v)
        elif isinstance(v, pikepdf.String): print('E', path, 'str', bytes(v).hex() or '-')
flat('', pdf.trailer.Encrypt)
print('id0', bytes(pdf.trailer.ID[0]).hex())
print('page', *pdf.pages[0].objgen)
print('contents', *pdf.pages[0].Contents.objgen)
print('metadata', *pdf.Root.Metadata.objgen)
)";

// Sets a value at a path such as CF/StdCF/CFM, making the dictionaries on
// the way.
void set_path(Dict& dict, const std::string& path, Object value) {
    // Example: "CF/StdCF/CFM" splits into head "CF" and rest "StdCF/CFM"; the next call splits
    // "StdCF" off, and the last sets CFM, which has no slash.
    const auto slash = path.find('/');
    if (slash == std::string::npos) {
        dict.set(Name(path), std::move(value));
        return;
    }
    const std::string head = path.substr(0, slash);
    // An existing dictionary is reused, so sibling keys printed on separate lines, such as
    // CF/StdCF/CFM and CF/StdCF/Length, end up together.
    if (dict.get(head) == nullptr) dict.set(Name(head), Dict());
    set_path(*dict.get_mut(head)->as_dict(), path.substr(slash + 1), std::move(value));
}

FileFacts read_facts(const std::filesystem::path& file, const std::string& password) {
    const auto r = fvtest::run_python(facts_script, {file.string(), password});
    // A failure is recorded but parsing goes on, so on a script error the facts stay empty and the
    // later checks fail instead.
    EXPECT_EQ(r.exit_code, 0) << r.out;
    FileFacts facts;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        // Each E line is turned back into the object type the script named, at its slash path.
        if (tag == "E") {
            std::string path, type, value;
            in >> path >> type >> value;
            if (type == "name") set_path(facts.encrypt, path, Name(value));
            if (type == "bool") set_path(facts.encrypt, path, value == "1");
            if (type == "int") set_path(facts.encrypt, path, std::stoll(value));
            // "-" marks an empty string, which would otherwise leave the value field missing.
            if (type == "str") set_path(facts.encrypt, path, PdfString(value == "-" ? "" : unhex(value)));
        } else if (tag == "id0") {
            std::string value;
            in >> value;
            facts.id0 = unhex(value);
        } else {
            // Any remaining tag is read as "num gen"; tags other than the three below are read and
            // dropped.
            std::uint32_t num = 0;
            std::uint16_t gen = 0;
            in >> num >> gen;
            if (tag == "page") facts.page = {num, gen};
            if (tag == "contents") facts.contents = {num, gen};
            if (tag == "metadata") facts.metadata = {num, gen};
        }
    }
    return facts;
}

// What qpdf says about a password: the file key and which password it was.
struct QpdfKey {
    std::string key_hex;
    PasswordRole role = PasswordRole::User;
};

QpdfKey qpdf_key(const std::filesystem::path& file, const std::string& password) {
    // Both flags make qpdf print the derived key in hex and whether the supplied password was the
    // owner's, which the loop below picks out.
    const auto r = fvtest::run("qpdf --show-encryption-key --show-encryption " +
                               fvtest::quote("--password=" + password) + " " + fvtest::quote(file.string()));
    QpdfKey out;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        // The prefix is 17 characters long, so substr(17) leaves just the hex key.
        if (line.starts_with("Encryption key = ")) out.key_hex = line.substr(17);
        // The role stays User unless qpdf names the password as the owner's.
        if (line == "Supplied password is owner password") out.role = PasswordRole::Owner;
    }
    return out;
}

// The offset just after the header "num gen obj" in the file.
std::size_t object_start(const std::string& file, Reference ref) {
    // The leading newline keeps "1 0 obj" from matching inside "11 0 obj".
    const std::string header = "\n" + std::to_string(ref.num) + " " + std::to_string(ref.gen) + " obj";
    const auto at = file.find(header);
    EXPECT_NE(at, std::string::npos) << header;
    // The offset lies past the header, so later searches start inside this object's body.
    return at == std::string::npos ? file.size() : at + header.size();
}

// The bytes of the literal or hexadecimal string after /key in the object.
std::string raw_string(const std::string& file, Reference ref, const std::string& key) {
    // The search starts at the object, so a key of the same name in an earlier object is not
    // found; the position is moved past the slash and the key.
    std::size_t i = file.find("/" + key, object_start(file, ref)) + key.size() + 1;
    while (file[i] == ' ' || file[i] == '\n' || file[i] == '\r') ++i;
    std::string out;
    // In a hexadecimal string, whitespace and other non-digits are skipped, and an odd count is
    // padded with a trailing 0, so "414" reads as the two bytes 41 40.
    if (file[i] == '<') {
        std::string digits;
        for (++i; file[i] != '>'; ++i) {
            if (std::isxdigit(static_cast<unsigned char>(file[i]))) digits.push_back(file[i]);
        }
        if (digits.size() % 2 != 0) digits.push_back('0');
        return unhex(digits);
    }
    EXPECT_EQ(file[i], '(');
    // Unescaped parentheses nest; depth counts them, and only the closing parenthesis that brings
    // it to zero ends the string, without being added to it.
    int depth = 1;
    for (++i; i < file.size(); ++i) {
        const char c = file[i];
        if (c == '\\') {
            const char e = file[++i];
            // Up to three octal digits form one byte, so \377 gives 0xFF; the digit loop stops one
            // past the last digit, and --i undoes that before the outer loop's ++i.
            if (e >= '0' && e <= '7') {
                int v = 0;
                for (int n = 0; n < 3 && file[i] >= '0' && file[i] <= '7'; ++n, ++i) v = v * 8 + (file[i] - '0');
                --i;
                out.push_back(static_cast<char>(v));
            } else if (e == '\r') {
                if (file[i + 1] == '\n') ++i;
            } else if (e != '\n') {
                const std::string from = "nrtbf", to = "\n\r\t\b\f";
                const auto k = from.find(e);
                out.push_back(k == std::string::npos ? e : to[k]);
            }
            continue;
        }
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) break;
        out.push_back(c);
    }
    return out;
}

// The raw data of the stream object, as long as its direct /Length says.
cos::Bytes raw_stream(const std::string& file, Reference ref) {
    const std::size_t start = object_start(file, ref);
    // Only a direct integer after "/Length " is read; stoul stops at the first non-digit, so
    // "/Length 54>>" gives 54.
    const std::size_t length_at = file.find("/Length ", start) + 8;
    const std::size_t length = std::stoul(file.substr(length_at, 20));
    std::size_t data = file.find("stream", start) + 6;
    // One end-of-line marker after the keyword, CR, LF or CR LF, comes before the data and is
    // skipped.
    if (file[data] == '\r') ++data;
    if (file[data] == '\n') ++data;
    return cos::to_bytes(std::string_view(file).substr(data, length));
}

// One way qpdf can encrypt the file: its arguments after the two passwords, and what the decryptor
// must report for it.
struct Variant {
    const char* label;
    std::vector<std::string> qpdf_args;
    CipherKind cipher;
    bool metadata_encrypted;
    // The exact error message Decryptor::create must give when the password is wrong.
    const char* wrong_password_text;
};

// RC4 and AES-128 files share one wrong-password message, while AES-256 has its own.
const char* const legacy_wrong = "encryption error: wrong password (user or owner) for RC4/AES-128 document";
const char* const aes256_wrong = "encryption error: AES-256: wrong password or malformed /U/UE";

// The key length argument chooses the revision; for 128 bits --use-aes chooses between RC4 and
// AES, and only the R4 case with --cleartext-metadata leaves the metadata unencrypted.
const Variant variants[] = {
    {"R2 RC4 40-bit", {"40"}, CipherKind::Rc4, true, legacy_wrong},
    {"R3 RC4 128-bit", {"128", "--use-aes=n"}, CipherKind::Rc4, true, legacy_wrong},
    {"R4 AES-128", {"128", "--use-aes=y"}, CipherKind::AesV2, true, legacy_wrong},
    {"R4 AES-128 clear metadata", {"128", "--use-aes=y", "--cleartext-metadata"}, CipherKind::AesV2, false,
     legacy_wrong},
    {"R6 AES-256", {"256"}, CipherKind::AesV3, true, aes256_wrong},
};

std::filesystem::path encrypt_with_qpdf(const fvtest::TempDir& dir, const std::string& user,
                                        const std::string& owner, const std::vector<std::string>& args) {
    const auto in = dir.file("plain.pdf");
    const auto out = dir.file("encrypted.pdf");
    fvtest::write_file(in, plain_file());
    // Object streams and stream compression are turned off so each string and stream sits directly
    // in the file for raw_string and raw_stream to cut out, and a decrypted stream equals its
    // plaintext with no filter to undo; --allow-weak-crypto lets qpdf write the RC4 and 40-bit
    // variants.
    std::string command = "qpdf --allow-weak-crypto --object-streams=disable --compress-streams=n --encrypt " +
                          fvtest::quote(user) + " " + fvtest::quote(owner);
    for (const auto& a : args) command += " " + a;
    // "--" ends the encryption options before the input and output file names.
    command += " -- " + fvtest::quote(in.string()) + " " + fvtest::quote(out.string());
    const auto r = fvtest::run(command);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return out;
}

}  // namespace

TEST(CryptInterop, QpdfFilesOpenAndDecryptWithBothPasswords) {
    FV_REQUIRE_TOOL("qpdf");
    for (const auto& v : variants) {
        SCOPED_TRACE(v.label);
        fvtest::TempDir dir;
        const auto file = encrypt_with_qpdf(dir, "user pw", "owner pw", v.qpdf_args);
        // The facts are read once with the user password; the encryption dictionary and the object
        // references are the same whichever password is given later.
        const FileFacts facts = read_facts(file, "user pw");
        const std::string bytes = fvtest::text(fvtest::read_file(file));

        for (const std::string password : {"user pw", "owner pw"}) {
            SCOPED_TRACE(password);
            // qpdf's own key and role for this password are what Decryptor must reproduce.
            const QpdfKey expected = qpdf_key(file, password);
            auto opened = Decryptor::create(facts.encrypt, cos::as_bytes(facts.id0), cos::as_bytes(password));
            ASSERT_TRUE(opened) << opened.error().message();
            const Decryptor& d = *opened;
            EXPECT_EQ(fvtest::hex(d.key()), expected.key_hex);
            EXPECT_EQ(d.opened_as(), expected.role);
            EXPECT_EQ(d.permissions(), -4);
            EXPECT_EQ(d.cipher(), v.cipher);
            EXPECT_EQ(d.string_cipher(), v.cipher);
            EXPECT_EQ(d.metadata_encrypted(), v.metadata_encrypted);

            // The page's string, as a dictionary value of its object.
            Object page = Dict().with("Secret", PdfString(raw_string(bytes, facts.page, "Secret"), true));
            // The number and generation are passed because the key for a string or stream can
            // depend on the object it belongs to.
            parser::crypt::decrypt_object(page, facts.page.num, facts.page.gen, d);
            // The string is built with true as its second argument, and the check below expects
            // hex to be false after decryption.
            const PdfString* s = page.as_dict()->get("Secret")->as_string();
            EXPECT_EQ(s->bytes, secret_string);
            EXPECT_FALSE(s->hex);

            Object content = Stream{Dict(), raw_stream(bytes, facts.contents)};
            // The raw data must differ from the plaintext, or the equality after decryption would
            // prove nothing.
            EXPECT_NE(fvtest::text(content.as_stream()->data), content_text);
            parser::crypt::decrypt_object(content, facts.contents.num, facts.contents.gen, d);
            EXPECT_EQ(fvtest::text(content.as_stream()->data), content_text);

            // With clear metadata qpdf stores the XMP plain, and it must
            // stay so.
            const cos::Bytes raw_xmp = raw_stream(bytes, facts.metadata);
            // The raw XMP equals the plaintext exactly when the variant leaves metadata
            // unencrypted.
            EXPECT_EQ(fvtest::text(raw_xmp) == metadata_text, !v.metadata_encrypted);
            // The dictionary carries /Type /Metadata and /Subtype /XML as in the file; with clear
            // metadata, the equality below means decrypt_object must leave the bytes unchanged.
            Object xmp = Stream{Dict().with("Type", Name("Metadata")).with("Subtype", Name("XML")), raw_xmp};
            parser::crypt::decrypt_object(xmp, facts.metadata.num, facts.metadata.gen, d);
            EXPECT_EQ(fvtest::text(xmp.as_stream()->data), metadata_text);
        }

        // "user" is neither the user nor the owner password, so creation must fail with the
        // variant's message.
        auto wrong = Decryptor::create(facts.encrypt, cos::as_bytes(facts.id0), cos::as_bytes("user"));
        ASSERT_FALSE(wrong);
        EXPECT_EQ(wrong.error().message(), v.wrong_password_text);
    }
}

TEST(CryptInterop, EmptyUserPasswordOpensWithoutPassword) {
    FV_REQUIRE_TOOL("qpdf");
    for (const auto& v : variants) {
        SCOPED_TRACE(v.label);
        fvtest::TempDir dir;
        // The user password is empty, so the file must open with no password bytes at all.
        const auto file = encrypt_with_qpdf(dir, "", "owner pw", v.qpdf_args);
        const FileFacts facts = read_facts(file, "");
        auto opened = Decryptor::create(facts.encrypt, cos::as_bytes(facts.id0), {});
        ASSERT_TRUE(opened) << opened.error().message();
        EXPECT_EQ(opened->opened_as(), PasswordRole::User);
        // qpdf_key is asked with an empty password, which is the user password here.
        EXPECT_EQ(fvtest::hex(opened->key()), qpdf_key(file, "").key_hex);
    }
}

// Passwords are cut to 127 bytes. qpdf itself hashes an overlong AES-256
// password whole when writing, so such files open as well, up to 1024 bytes.
TEST(CryptInterop, OverlongPasswords) {
    FV_REQUIRE_TOOL("qpdf");
    // 200 bytes: 126 'p', a 'Q' at index 126 and 73 'z', so cutting to 127 bytes keeps the 'Q' and
    // cutting to 126 loses it.
    const std::string long_password = std::string(126, 'p') + "Q" + std::string(73, 'z');
    const std::string cut = long_password.substr(0, 127);
    // Beyond 1024 bytes a password is no longer tried whole.
    const std::string huge = std::string(1100, 'h');
    struct Case {
        std::string written;
        std::string given;
        bool opens;
    };
    // Each case lists the user password qpdf is given, the password tried, and whether an AES-256
    // file opens with it.
    const Case cases[] = {
        {cut, long_password, true},
        {cut, cut, true},
        {cut, cut.substr(0, 126), false},
        {long_password, long_password, true},
        {long_password, cut, false},
        {huge, huge, false},
    };
    // "128" makes revision 4 files and "256" revision 6 files.
    for (const char* bits : {"128", "256"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(bits) + " " + std::to_string(c.written.size()) + " " +
                         std::to_string(c.given.size()));
            fvtest::TempDir dir;
            const auto file = encrypt_with_qpdf(dir, c.written, "owner pw", {bits});
            // The owner password is used here because some cases write a user password that is
            // never tried whole.
            const FileFacts facts = read_facts(file, "owner pw");
            auto opened = Decryptor::create(facts.encrypt, cos::as_bytes(facts.id0), cos::as_bytes(c.given));
            // Revision 4 keys use only the first 32 bytes of a password.
            const bool expect = std::string(bits) == "128" ? c.given.substr(0, 32) == c.written.substr(0, 32)
                                                           : c.opens;
            EXPECT_EQ(opened.has_value(), expect);
            if (opened) {
                // The password given stands for the user password, so opening never gives the
                // owner role.
                EXPECT_EQ(opened->opened_as(), PasswordRole::User);
            }
        }
    }
}

// Revision 5, the draft AES-256 that qpdf writes when forced to, is refused
// by name whatever the password, never opened as wrong data.
TEST(CryptInterop, Revision5IsRefusedByName) {
    FV_REQUIRE_TOOL("qpdf");
    fvtest::TempDir dir;
    // --force-R5 makes qpdf write revision 5 with an empty user password.
    const auto file = encrypt_with_qpdf(dir, "", "owner pw", {"256", "--force-R5"});
    const FileFacts facts = read_facts(file, "");
    // Both the empty user password and the owner password must meet the same refusal.
    for (const std::string password : {"", "owner pw"}) {
        auto opened = Decryptor::create(facts.encrypt, cos::as_bytes(facts.id0), cos::as_bytes(password));
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().message(),
                  "encryption error: AES-256 revision 5 encryption is not supported (revision 6 is)");
    }
}
