// Files that qpdf encrypts with each revision (and a 40-bit one at
// revision 3 as PDFBox writes it, which qpdf reads but does not write),
// opened by the reader with the user and with the owner password: every
// object, every decrypted string and every decoded stream equals what qpdf
// shows for it.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "parser/lexer.hpp"
#include "parser/object.hpp"
#include "parser/reader/reader.hpp"
#include "support/rc4_40_file.hpp"
#include "support/tools.hpp"
#include "writer/document.hpp"
#include "writer/flate.hpp"

using namespace folivant;
using namespace folivant::cos::object;
using folivant::parser::crypt::PasswordRole;
using folivant::parser::reader::PdfReader;

namespace {

// Strings of every shape in several places, plain and compressed streams,
// and XMP metadata.
cos::Bytes plain_file() {
    // The catalog and the page tree node are reserved first, so the page can refer to the node
    // before doc.assign gives either object its dictionary.
    writer::Document doc(HeaderVersion::V1_7);
    const Reference catalog = doc.reserve();
    const Reference pages = doc.reserve();
    const std::string content = "BT /F1 12 Tf 72 712 Td (Hello, encrypted world) Tj ET\n";
    const Reference plain = doc.add(Stream{Dict(), cos::to_bytes(content)});
    // The packed stream holds the content twice under FlateDecode, so its decoded form differs
    // from the plain stream's.
    const Reference packed = doc.add(Stream{Dict().with("Filter", Name("FlateDecode")),
                                            writer::flate_encode(cos::to_bytes(content + content))});
    const Reference metadata =
        doc.add(Stream{Dict().with("Type", Name("Metadata")).with("Subtype", Name("XML")),
                       cos::to_bytes("<x:xmpmeta xmlns:x='adobe:ns:meta/'>known metadata</x:xmpmeta>")});
    // The explicit length keeps the embedded NUL and the bytes after it, and the /List array nests
    // a string inside a dictionary inside an array, so decryption is checked at depth.
    const Reference page =
        doc.add(Dict()
                    .with("Type", Name("Page"))
                    .with("Parent", pages)
                    .with("MediaBox", Array{0, 0, 200, 200})
                    .with("Contents", Array{plain, packed})
                    .with("Secret", PdfString(std::string("binary\0\xff\x80 and (parens)", 23)))
                    .with("List", Array{PdfString("one"), PdfString("two", true), Dict().with("Deep", PdfString("x"))}));
    doc.assign(pages, Dict().with("Type", Name("Pages")).with("Kids", Array{page}).with("Count", 1));
    doc.assign(catalog, Dict().with("Type", Name("Catalog")).with("Pages", pages).with("Metadata", metadata));
    doc.info = doc.add(Dict().with("Title", PdfString("A title")).with("Author", PdfString::text("Zoë")));
    doc.root = catalog;
    // value() throws if the document cannot be written, which ends the test before any encryption.
    return doc.write().value();
}

// encrypt_args follow the two passwords after --encrypt, and other_args come after the closing
// "--". wrong_password_text is the exact message expected for both a wrong and an empty password.
struct Variant {
    const char* label;
    std::string encrypt_args;
    std::string other_args;
    const char* wrong_password_text;
    bool pdfbox_40_bit = false;  // made by write_rc4_40_revision3, not by qpdf
};

// RC4 and AES-128 revisions share one refusal message; AES-256 at revision 6 has its own.
const char* const legacy_wrong = "encryption error: wrong password (user or owner) for RC4/AES-128 document";
const char* const aes256_wrong = "encryption error: AES-256: wrong password or malformed /U/UE";

const Variant variants[] = {
    {"R2 RC4 40-bit", "40 --print=n", "", legacy_wrong},
    {"R3 RC4 128-bit", "128 --use-aes=n --modify=none", "", legacy_wrong},
    {"R4 AES-128 with object streams", "128 --use-aes=y", "--object-streams=generate", legacy_wrong},
    {"R4 AES-128 clear metadata", "128 --use-aes=y --cleartext-metadata", "", legacy_wrong},
    {"R6 AES-256 with object streams", "256", "--object-streams=generate", aes256_wrong},
    {"R3 RC4 40-bit as PDFBox writes it", "", "", legacy_wrong, true},
};

// The object numbers qpdf lists for the file.
std::vector<std::uint32_t> qpdf_numbers(const std::string& file, const std::string& password) {
    // Only lines that begin with a digit are kept, and std::stoul stops at the first non-digit, so
    // each kept line yields its leading number alone.
    const auto r = fvtest::run("qpdf " + fvtest::quote("--password=" + password) + " --show-xref " + fvtest::quote(file));
    EXPECT_EQ(r.exit_code, 0) << r.out;
    std::vector<std::uint32_t> out;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] >= '0' && line[0] <= '9') out.push_back(std::stoul(line));
    }
    return out;
}

// The object as qpdf shows it (a stream's dictionary for a stream), read
// back with our parser.
Object qpdf_object(const std::string& file, const std::string& password, std::uint32_t num) {
    // When the output contains "Dictionary:\n" (12 characters), only the text after it is parsed,
    // so a stream yields its dictionary; the lexer reads just the first value.
    const auto r = fvtest::run("qpdf " + fvtest::quote("--password=" + password) +
                               " --show-object=" + std::to_string(num) + " " + fvtest::quote(file));
    EXPECT_EQ(r.exit_code, 0) << r.out;
    std::string text = r.out;
    const auto dict = text.find("Dictionary:\n");
    if (dict != std::string::npos) text = text.substr(dict + 12);
    parser::lexer::Lexer lexer{cos::as_bytes(text)};
    auto parsed = parser::object::parse_value(lexer);
    EXPECT_TRUE(parsed.has_value()) << text;
    // A parse failure returns a default Object, so the comparison after it fails as well.
    return parsed ? std::move(*parsed) : Object();
}

std::string qpdf_stream(const std::string& file, const std::string& password, std::uint32_t num) {
    // The exit code is not checked here; a failed call yields empty output, which then differs
    // from the reader's decoded data.
    const auto r = fvtest::run("qpdf " + fvtest::quote("--password=" + password) + " --show-object=" +
                               std::to_string(num) + " --filtered-stream-data " + fvtest::quote(file) + " 2>/dev/null");
    return r.out;
}

// Dictionaries with their keys sorted, as qpdf shows them.
void sort_keys(Object& o) {
    // Children are sorted before their parent, so every nested dictionary is ordered, by byte
    // order of the key text.
    if (auto* a = o.as_array()) {
        for (auto& e : *a) sort_keys(e);
    }
    if (auto* d = o.dict_like()) {
        for (auto& e : *d) sort_keys(e.value);
        std::sort(d->entries.begin(), d->entries.end(),
                  [](const DictEntry& x, const DictEntry& y) { return x.key.text < y.key.text; });
    }
}

// An object in the form compared: a stream by its dictionary less /Length,
// keys sorted, written and read back (strings lose the hexadecimal flag).
std::string comparable(const Object& o, bool stream) {
    // The copy leaves the caller's object untouched; a stream is replaced by its dictionary, so
    // for a stream copy.as_dict() is never null when /Length is removed.
    Object copy = o;
    if (auto* s = copy.as_stream()) copy = Object(Dict(s->dict));
    if (stream) copy.as_dict()->remove("Length");
    sort_keys(copy);
    // Writing and parsing again puts both sides through the same writer, so spellings that parse
    // alike compare equal.
    const cos::Bytes written = copy.to_bytes();
    parser::lexer::Lexer lexer{written};
    return fvtest::text(parser::object::parse_value(lexer).value_or(Object()).to_bytes());
}

}  // namespace

TEST(ReaderCrypt, QpdfEncryptedFilesReadLikeQpdfReadsThem) {
    FV_REQUIRE_TOOL("qpdf");
    const fvtest::TempDir dir;
    const auto in = dir.file("plain.pdf");
    fvtest::write_file(in, plain_file());
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.label);
        // Every variant writes to the same path, overwriting the previous file.
        const auto out = dir.file("encrypted.pdf").string();
        if (v.pdfbox_40_bit) {
            ASSERT_FALSE(fvtest::write_rc4_40_revision3(out, "user pw", "owner pw", -12).empty());
        } else {
            // qpdf refuses RC4 and 40-bit keys without --allow-weak-crypto.
            const auto made = fvtest::run("qpdf --allow-weak-crypto --encrypt 'user pw' 'owner pw' " + v.encrypt_args +
                                          " -- " + v.other_args + " " + fvtest::quote(in.string()) + " " +
                                          fvtest::quote(out));
            ASSERT_EQ(made.exit_code, 0) << made.out;
        }
        const cos::Bytes data = fvtest::read_file(out);

        // Each variant is opened twice, and the role the reader reports must match the password
        // that opened it.
        for (const auto& [password, role] : {std::pair{"user pw", PasswordRole::User},
                                             std::pair{"owner pw", PasswordRole::Owner}}) {
            SCOPED_TRACE(password);
            const auto reader = PdfReader::parse_with_password(data, cos::as_bytes(std::string(password)));
            ASSERT_TRUE(reader.has_value()) << reader.error().message();
            ASSERT_TRUE(reader->security.has_value());
            EXPECT_EQ(reader->security->opened_as, role);
            const auto numbers = qpdf_numbers(out, password);
            // plain_file alone writes seven objects, so six or fewer would mean qpdf listed too
            // little.
            ASSERT_GT(numbers.size(), 6u);
            for (const std::uint32_t num : numbers) {
                SCOPED_TRACE(num);
                // Every number qpdf lists must resolve in the reader, including objects packed in
                // object streams.
                const Object* ours = reader->get(num);
                ASSERT_NE(ours, nullptr);
                const bool stream = ours->as_stream() != nullptr;
                EXPECT_EQ(comparable(*ours, stream), comparable(qpdf_object(out, password, num), stream));
                if (const auto* s = ours->as_stream()) {
                    const auto decoded = reader->stream_data(*s);
                    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
                    EXPECT_EQ(fvtest::text(*decoded), qpdf_stream(out, password, num));
                }
                // /P, as the encryption dictionary holds it.
                if (const Dict* d = ours->as_dict(); d != nullptr && d->contains_key("P") && d->contains_key("O")) {
                    EXPECT_EQ(reader->security->permissions, d->get("P")->as_int().value());
                    EXPECT_EQ(reader->security->encrypt_object, num);
                }
            }
            EXPECT_EQ(reader->pages().size(), 1u);
        }
        // "user" is neither password, and the empty password fails because the user password is
        // not empty; both refusals must give the variant's exact message.
        const auto wrong = PdfReader::parse_with_password(data, cos::as_bytes("user"));
        ASSERT_FALSE(wrong.has_value());
        EXPECT_EQ(wrong.error().message(), v.wrong_password_text);
        const auto empty = PdfReader::parse_with_password(data, {});
        ASSERT_FALSE(empty.has_value());
        EXPECT_EQ(empty.error().message(), v.wrong_password_text);
    }
}
