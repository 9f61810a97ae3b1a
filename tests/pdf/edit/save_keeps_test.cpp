// What a complete save keeps of a loaded file: its identifier (read back
// by qpdf, also from encrypted saves, whose key derives from it), so that
// PDF/A files still pass veraPDF, and the value of every number, also
// through the update a signature appends (read back by pikepdf).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>

#include "folivant.h"
#include "loaded.hpp"
#include "pdf/redact/redact.hpp"
#include "support/content_pdf.hpp"
#include "support/signing.hpp"
#include "support/test_fonts.hpp"
#include "support/tools.hpp"

using namespace folivant;
using fvtest::edit::EditableDoc;
using fvtest::edit::file_of;
using fvtest::edit::load;
using pdf::encrypt::EncryptAlgorithm;

namespace {

// The two strings of the file's /ID as qpdf shows them (hexadecimal), or
// none when its trailer has no /ID.
std::optional<std::pair<std::string, std::string>> qpdf_id(const std::filesystem::path& file,
                                                           const std::string& password = "") {
    const auto shown = fvtest::run("qpdf --password=" + fvtest::quote(password) + " --show-object=trailer " +
                                   fvtest::quote(file.string()) + " 2>&1");
    EXPECT_EQ(shown.exit_code, 0) << shown.out;
    std::smatch match;
    if (!std::regex_search(shown.out, match, std::regex("/ID \\[ <([0-9a-f]*)> <([0-9a-f]*)> \\]"))) {
        return std::nullopt;
    }
    return std::make_pair(match[1].str(), match[2].str());
}

// One page of text in an embedded font, written by our builder as PDF/A
// of the given level (with its identifier).
std::string archived(const cos::Bytes& font, std::uint32_t level) {
    PdfDocument* built = pdf_document_new();
    int32_t id = -1;
    EXPECT_EQ(pdf_document_pdfa_level(built, level), 0);
    EXPECT_EQ(pdf_document_add_page_sized(built, 300, 200), 0);
    EXPECT_EQ(pdf_document_add_font(built, font.data(), font.size(), &id), 0);
    EXPECT_EQ(pdf_page_show_text(built, id, "Archived words", 0, 14, 20, 150), 0);
    EXPECT_EQ(pdf_page_show_text(built, id, "Secret words", 0, 14, 20, 100), 0);
    uint8_t* out = nullptr;
    size_t len = 0;
    EXPECT_EQ(pdf_document_write(built, &out, &len), 0) << pdf_last_error_message();
    std::string file(reinterpret_cast<char*>(out), len);
    pdf_buffer_free(out, len);
    pdf_document_free(built);
    return file;
}

std::string one_page(const std::string& trailer_extra, const std::string& catalog_extra = "",
                     const std::string& page_extra = "",
                     const std::vector<std::pair<std::uint32_t, std::string>>& more = {}) {
    std::vector<std::pair<std::uint32_t, std::string>> objects{
        {1, "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + ">>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R " + page_extra + ">>"},
        {4, fvtest::stream_body("", "0 0 1 rg 20 20 100 100 re f")}};
    objects.insert(objects.end(), more.begin(), more.end());
    return file_of(objects, "<< /Size " + std::to_string(4 + more.size() + 1) + " /Root 1 0 R " + trailer_extra + ">>");
}

cos::Bytes saved(const EditableDoc& doc) {
    auto bytes = doc.to_bytes();
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message());
    return bytes ? std::move(*bytes) : cos::Bytes{};
}

}  // namespace

// The first string of the input's /ID stays through every complete save:
// unchanged, after a redaction, with object streams, optimised, with pages
// merged in, encrypted (qpdf opens the file with the key derived from it).
// PDF/A files then still pass. A document of extracted pages is a new one:
// it has no identifier, nor has a file that had none unless converted to
// PDF/A, also when updated incrementally.
TEST(EditSaveKeeps, TheFileIdentifier) {
    FV_REQUIRE_TOOL("qpdf");
    const auto sans = fvtest::fonts::font_file(fvtest::fonts::kDejaVuSans);
    if (!sans) {
        if (std::getenv("FOLIVANT_REQUIRE_CHECKERS") != nullptr) FAIL() << fvtest::fonts::kDejaVuSans << " missing";
        GTEST_SKIP() << fvtest::fonts::kDejaVuSans << " missing";
    }
    fvtest::TempDir dir;
    const struct {
        std::string name;
        std::function<void(EditableDoc&)> edit;
        bool object_streams = false;  // which PDF/A-1 does not allow
    } edits[] = {
        {"unchanged", [](EditableDoc&) {}},
        {"redacted",
         [](EditableDoc& doc) {
             const auto done = pdf::redact::redact(doc, 0, {{15, 95, 120, 115}});
             EXPECT_TRUE(done && *done);
         }},
        {"compact", [](EditableDoc& doc) { doc.compact = true; }, true},
        {"optimised", [](EditableDoc& doc) { doc.optimize(); }, true},
        {"merged",
         [](EditableDoc& doc) {
             const EditableDoc other = doc;
             EXPECT_TRUE(doc.merge(other));
         }},
    };
    std::vector<std::string> archival;
    for (const std::uint32_t level : {0u, 1u}) {
        const std::string input = archived(*sans, level);
        const auto input_path = dir.file("input" + std::to_string(level) + ".pdf");
        fvtest::write_file(input_path, input);
        const auto input_id = qpdf_id(input_path);
        ASSERT_TRUE(input_id);
        for (const auto& e : edits) {
            auto doc = load(input);
            e.edit(doc);
            const auto path = dir.file(e.name + std::to_string(level) + ".pdf");
            fvtest::write_file(path, saved(doc));
            const auto id = qpdf_id(path);
            ASSERT_TRUE(id) << e.name;
            EXPECT_EQ(id->first, input_id->first) << e.name;
            if (level != 0 || !e.object_streams) archival.push_back(path.string());
        }
        const auto extracted = load(input).extract_pages(std::vector<std::size_t>{0});
        ASSERT_TRUE(extracted);
        const auto extracted_path = dir.file("extracted" + std::to_string(level) + ".pdf");
        fvtest::write_file(extracted_path, saved(*extracted));
        EXPECT_FALSE(qpdf_id(extracted_path));
    }

    const std::string first = "00112233445566778899aabbccddeeff";
    const std::string second = "ffeeddccbbaa99887766554433221100";
    const std::string identified = one_page("/ID [<" + first + "> <" + second + ">] ");
    for (const auto algorithm : {EncryptAlgorithm::Rc4_128, EncryptAlgorithm::Aes128, EncryptAlgorithm::Aes256}) {
        auto doc = load(identified);
        doc.encrypt_with(algorithm, "u", "o", pdf::encrypt::Permissions::all());
        const auto path = dir.file("encrypted" + std::to_string(static_cast<int>(algorithm)) + ".pdf");
        fvtest::write_file(path, saved(doc));
        EXPECT_EQ(qpdf_id(path, "u"), std::make_pair(first, second));
        const auto check = fvtest::run("qpdf --password=u --check " + fvtest::quote(path.string()) + " 2>&1");
        EXPECT_EQ(check.exit_code, 0) << check.out;
        const auto read = fvtest::run_python(R"(
import pikepdf, sys
with pikepdf.open(sys.argv[1], password="o") as pdf:
    print(bytes(pdf.trailer.ID[0]).hex(), pdf.encryption.R, pdf.pages[0].Contents.read_bytes().decode())
)",
                                             {path.string()});
        const std::string revision = algorithm == EncryptAlgorithm::Rc4_128  ? "3"
                                     : algorithm == EncryptAlgorithm::Aes128 ? "4"
                                                                             : "6";
        EXPECT_EQ(read.out, first + " " + revision + " 0 0 1 rg 20 20 100 100 re f\n");
    }
    // An unencrypted file may hold the array and its strings indirectly.
    const auto indirect = dir.file("indirect.pdf");
    fvtest::write_file(indirect, saved(load(one_page("/ID 5 0 R ", "", "", {{5, "[6 0 R <" + second + ">]"},
                                                                           {6, "<" + first + ">"}}))));
    EXPECT_EQ(qpdf_id(indirect), std::make_pair(first, second));
    const auto without = dir.file("without.pdf");
    const cos::Bytes unidentified = saved(load(one_page("")));
    fvtest::write_file(without, unidentified);
    EXPECT_FALSE(qpdf_id(without));
    // Unless a conversion to PDF/A gave it one, which an incremental update
    // writes too.
    for (const auto level : {PdfaLevel::A1b, PdfaLevel::A2b}) {
        const std::string plain = fvtest::text(saved(load(one_page(""))));
        auto converted = load(plain);
        ASSERT_TRUE(converted.convert_to_pdfa(level));
        const auto update = converted.to_bytes_incremental(cos::as_bytes(plain));
        ASSERT_TRUE(update) << update.error().message();
        const auto path = dir.file("updated" + std::to_string(static_cast<int>(level)) + ".pdf");
        fvtest::write_file(path, *update);
        EXPECT_TRUE(qpdf_id(path));
        archival.push_back(path.string());
    }

    const auto checker = fvtest::verapdf();
    if (!checker) return;
    const auto result = fvtest::run_verapdf(*checker, archival);
    EXPECT_EQ(result.exit_code, 0) << result.out;
}

// Numbers past 32 bits (and past what a double holds exactly, and past 64
// bits) keep the value pikepdf reads from the input: through complete
// saves, classic and with object streams, and through the update a
// signature writes, which rewrites the catalog and the page.
TEST(EditSaveKeeps, NumbersKeepTheirValue) {
    FV_REQUIRE_TOOL("qpdf");
    if (!fvtest::identities_available()) GTEST_SKIP() << "openssl missing";
    const std::string input = one_page("", "/X 3000000000.0 /N 9007199254740993 /L -9223372036854775808 ",
                                       "/Y 4294967296.5 /Z -2500000000.25 /T 0.0000001234 "
                                       "/H 100000000000000000000.0 /F 34000000000000000000000000000000000000.5 ");
    fvtest::TempDir dir;
    std::vector<std::string> paths{dir.file("input.pdf").string()};
    fvtest::write_file(paths.back(), input);
    for (const bool compact : {false, true}) {
        auto doc = load(input);
        doc.compact = compact;
        paths.push_back(dir.file(compact ? "compact.pdf" : "classic.pdf").string());
        fvtest::write_file(paths.back(), saved(doc));
    }
    const auto& id = fvtest::test_identity();
    uint8_t* out = nullptr;
    size_t len = 0;
    ASSERT_EQ(pdf_sign(reinterpret_cast<const uint8_t*>(input.data()), input.size(), id.key_der.data(),
                       id.key_der.size(), id.cert_der.data(), id.cert_der.size(), nullptr, nullptr, nullptr, 0, &out,
                       &len),
              0)
        << pdf_last_error_message();
    paths.push_back(dir.file("signed.pdf").string());
    fvtest::write_file(paths.back(), cos::Bytes(out, out + len));
    pdf_buffer_free(out, len);

    for (const auto& path : paths) {
        const auto check = fvtest::run("qpdf --check " + fvtest::quote(path) + " 2>&1");
        EXPECT_EQ(check.exit_code, 0) << path << "\n" << check.out;
    }
    const auto read = fvtest::run_python(R"(
import pikepdf, sys
def values(path):
    with pikepdf.open(path) as pdf:
        root, page = pdf.Root, pdf.pages[0].obj
        found = [o.get("/" + k) for o, keys in ((root, "XNL"), (page, "YZTHF")) for k in keys]
        return [v if isinstance(v, int) else float(v) for v in found]
first = values(sys.argv[1])
print(first)
for path in sys.argv[2:]:
    print(path.rsplit("/", 1)[-1], values(path) == first)
)",
                                         paths);
    EXPECT_EQ(read.exit_code, 0) << read.out;
    EXPECT_NE(read.out.find("classic.pdf True\ncompact.pdf True\nsigned.pdf True\n"), std::string::npos) << read.out;
}
