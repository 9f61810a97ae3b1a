// Signatures made by the library, read back by its verifier and by pdfsig:
// a signed file, a second signature over it, a later update and a byte
// changed inside the ranges.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "folivant.h"
#include "support/raw_pdf.hpp"
#include "support/signing.hpp"
#include "support/tools.hpp"

namespace {

using folivant::cos::Bytes;

Bytes take(std::uint8_t* data, std::size_t len) {
    Bytes out(data, data + len);
    pdf_buffer_free(data, len);
    return out;
}

Bytes one_page() {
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

Bytes sign(const Bytes& input, const fvtest::TestIdentity& id, int pades) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(pdf_sign(input.data(), input.size(), id.key_der.data(), id.key_der.size(), id.cert_der.data(),
                       id.cert_der.size(), "Approved", nullptr, nullptr, pades, &out, &len),
              0)
        << pdf_last_error_message();
    return out ? take(out, len) : Bytes{};
}

// An incremental update after the last signature: one new object under
// the next free number, the trailer's /Root and /Size carried on.
std::string append_update(const Bytes& signed_file) {
    std::string out(signed_file.begin(), signed_file.end());
    std::smatch size, root;
    const std::string tail = out.substr(out.rfind("trailer"));
    EXPECT_TRUE(std::regex_search(tail, size, std::regex(R"(/Size (\d+))")));
    EXPECT_TRUE(std::regex_search(tail, root, std::regex(R"(/Root (\d+ \d+ R))")));
    const std::size_t mark = out.rfind("startxref");
    const std::string previous = out.substr(mark + 10, out.find('\n', mark + 10) - (mark + 10));
    const std::string number = size[1];
    const std::size_t at = out.size();
    out += number + " 0 obj\n(appended after signing)\nendobj\n";
    const std::size_t xref = out.size();
    out += "xref\n" + number + " 1\n" + fvtest::RawPdf::entry(at, 'n') + "trailer\n<< /Size " +
           std::to_string(std::stoul(number) + 1) + " /Root " + root[1].str() + " /Prev " + previous +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// (is_valid, covers_whole_document) of each signature our verifier reports.
std::vector<std::pair<bool, bool>> verified(const Bytes& file) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(pdf_verify_signatures_json(file.data(), file.size(), &out, &len), 0);
    const std::string json(reinterpret_cast<const char*>(out), len);
    pdf_buffer_free(out, len);
    std::vector<std::pair<bool, bool>> reports;
    const std::regex report(R"re("covers_whole_document":(true|false),.*?"is_valid":(true|false))re");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), report); it != std::sregex_iterator(); ++it) {
        reports.emplace_back((*it)[2] == "true", (*it)[1] == "true");
    }
    return reports;
}

// The same pairs as pdfsig sees them, in its order (the file's order).
std::vector<std::pair<bool, bool>> pdfsig_view(const fvtest::TempDir& dir, const Bytes& file) {
    const auto path = dir.file("checked.pdf");
    fvtest::write_file(path, file);
    const std::string out = fvtest::pdfsig(path);
    std::vector<std::pair<bool, bool>> seen;
    for (std::size_t at = out.find("Signature #"); at != std::string::npos; at = out.find("Signature #", at + 1)) {
        const std::size_t end = std::min(out.find("Signature #", at + 1), out.size());
        const std::string block = out.substr(at, end - at);
        seen.emplace_back(block.find("Signature is Valid.") != std::string::npos,
                          block.find("- Total document signed") != std::string::npos);
    }
    return seen;
}

TEST(SignThenVerify, OurSignaturesAgreeWithPdfsig) {
    if (!fvtest::identities_available()) GTEST_SKIP() << "openssl missing";
    FV_REQUIRE_TOOL("pdfsig");
    fvtest::TempDir dir;
    const Bytes once = sign(one_page(), fvtest::test_identity(0), 0);
    ASSERT_FALSE(once.empty());
    const Bytes twice = sign(once, fvtest::test_identity(1), 1);
    ASSERT_FALSE(twice.empty());
    const std::string later = append_update(twice);
    Bytes flipped = twice;
    const std::string text(twice.begin(), twice.end());
    flipped[text.find("/MediaBox")] ^= 0x01;  // inside both signatures' first range

    using Reports = std::vector<std::pair<bool, bool>>;
    struct Case {
        std::string name;
        Bytes file;
        Reports expected;
    };
    const std::vector<Case> cases{
        {"signed once", once, {{true, true}}},
        {"signed twice", twice, {{true, false}, {true, true}}},
        {"updated after the second", Bytes(later.begin(), later.end()), {{true, false}, {true, false}}},
        {"byte changed inside the ranges", flipped, {{false, false}, {false, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verified(c.file), c.expected);
        EXPECT_EQ(pdfsig_view(dir, c.file), c.expected);
    }
}

}  // namespace
