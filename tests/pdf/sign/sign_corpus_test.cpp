// Signing real files: every clean, unencrypted file of the corpus is signed
// and read back, a few of them checked by pdfsig and qpdf as well; damaged
// and encrypted files are signed or refused, never more, and what is
// signed verifies.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "parser/reader/reader.hpp"
#include "pdf/sign/byte_range.hpp"
#include "pdf/sign/cms.hpp"
#include "pdf/verify/verify.hpp"
#include "support/corpus_manifest.hpp"
#include "support/signing.hpp"
#include "support/tools.hpp"

namespace {

using namespace folivant;

struct CorpusFile {
    std::string name;
    bool clean = false;  // qpdf checks it without complaint, no password, pages
};

std::vector<CorpusFile> corpus_files(const std::filesystem::path& dir) {
    std::vector<CorpusFile> out;
    for (const auto& row : fvtest::read_manifest(dir)) {
        out.push_back({row.file, row.check == "0" && row.encrypted == "plain" && row.pages != "-1" && row.pages != "0"});
    }
    return out;
}

// Our new signature, the file's last, verifies and covers the whole file:
// its dictionary is found around the gap however the file was laid out.
void verifies_whole(const cos::Bytes& file, const parser::reader::PdfReader& reader) {
    const auto reports = pdf::verify::verify_all(file, reader);
    const auto ours = std::find_if(reports.begin(), reports.end(), [&](const auto& r) {
        return r.byte_range[2] + r.byte_range[3] == file.size();
    });
    ASSERT_NE(ours, reports.end());
    EXPECT_TRUE(ours->digest_valid && ours->signature_valid && ours->covers_whole_document);
}

TEST(SignCorpus, SignedFilesKeepTheirPagesAndVerify) {
    const auto corpus = fvtest::corpus_dir();
    if (!corpus || !std::filesystem::exists(*corpus / "qpdf" / "manifest.tsv")) GTEST_SKIP() << "no corpus";
    if (!fvtest::identities_available()) GTEST_SKIP() << "openssl missing";
    const auto dir = *corpus / "qpdf";
    const auto& id = fvtest::test_identity();
    const auto signer = pdf::sign::Signer::from_pkcs8_der(id.key_der, id.cert_der);
    ASSERT_TRUE(signer.has_value());
    // An xref stream with object streams, a filled form, annotations
    // without a form.
    const std::set<std::string> checked = {"big-ostream.pdf", "form-filled-by-acrobat.pdf",
                                           "annotations-no-acroform.pdf"};
    // A stream whose /Length runs past the end of the file, which poppler
    // reads on to the end, through whatever is appended; unfiltered content
    // ending in an inline image's `ID`, whose samples Ghostscript may read
    // on from the file; a JPEG stream that nothing draws as an image (one
    // no object refers to, one only the catalog names), which some reader
    // may take for content and read on through its decoder: no signature
    // appended there would verify, so none is written.
    const std::map<std::string, std::string> read_to_the_end = {
        {"linearization-bounds-1.pdf", "object 62 at byte 1114"},
        {"good14.pdf", "object 13 at byte 1514"},
        {"indirect-filter.pdf", "object 9 at byte 2788"},
        {"jpeg-qstream.pdf", "object 3 at byte 138"}};
    fvtest::TempDir tmp;

    std::size_t signed_count = 0;
    for (const auto& [file, clean] : corpus_files(dir)) {
        SCOPED_TRACE(file);
        const cos::Bytes data = fvtest::read_file(dir / file);
        pdf::sign::SignOptions options;
        options.visible = pdf::sign::VisibleSignature{{"Signed"}, std::nullopt, 0, {20, 20, 160, 60}};
        const auto result = pdf::sign::sign(data, *signer, options);
        if (const auto refused = read_to_the_end.find(file); refused != read_to_the_end.end()) {
            ASSERT_FALSE(result.has_value());
            EXPECT_NE(result.error().message().find(refused->second + " reaches over where the signature would go"),
                      std::string::npos)
                << result.error().message();
            continue;
        }
        if (!clean) {
            if (result) {
                const auto reopened = parser::reader::PdfReader::parse_with_password(*result, {});
                EXPECT_TRUE(reopened.has_value());
                if (reopened) verifies_whole(*result, *reopened);
            }
            continue;
        }
        const auto before = parser::reader::PdfReader::parse_with_password(data, {});
        ASSERT_TRUE(before.has_value());
        if (!result) {
            // Only a file whose page tree holds no page objects is refused.
            EXPECT_EQ(result.error().message(), "sign structure error: no pages");
            continue;
        }
        ++signed_count;
        ASSERT_TRUE(std::equal(data.begin(), data.end(), result->begin()));
        EXPECT_TRUE(pdf::sign::find_placeholder(*result).has_value());
        const auto after = parser::reader::PdfReader::parse_with_password(*result, {});
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->pages().size(), before->pages().size());
        verifies_whole(*result, *after);

        if (!checked.contains(file)) continue;
        const auto path = tmp.file(file);
        fvtest::write_file(path, *result);
        if (fvtest::have_tool("pdfsig")) {
            const std::string report = fvtest::pdfsig(path);
            EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
            EXPECT_NE(report.find("Total document signed"), std::string::npos) << report;
        }
        if (fvtest::have_tool("qpdf")) {
            const auto check = fvtest::run("qpdf --check " + fvtest::quote(path.string()));
            EXPECT_EQ(check.exit_code, 0) << check.out;
        }
    }
    EXPECT_GT(signed_count, 200u);
}

}  // namespace
