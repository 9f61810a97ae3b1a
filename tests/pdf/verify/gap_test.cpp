// Where the signature dictionary stands. A file may have its cross-reference
// table place the dictionary inside a page's content stream, in a string the
// page shows or on a comment line: the gap is then page content as well.
// Signed honestly and altered in the gap afterwards, the page readers show
// changes; no such signature verifies, altered or not.

#include <gtest/gtest.h>

#include <string>

#include "support/pki_test.hpp"
#include "support/raw_pdf.hpp"
#include "support/signed_pdf.hpp"
#include "support/tools.hpp"

namespace {

using namespace fvtest;

class SignatureGap : public PkiTest {};

// One page whose content is `before`, then the signature dictionary as
// object 5 (header, dictionary, endobj on one line), then `after`; the
// cross-reference table places object 5 where it stands in the content.
// Without `before` and `after` the dictionary is an object of its own.
SignaturePlaceholder dictionary_in_content(const std::string& before, const std::string& after,
                                           const std::string& page_content) {
    const std::string dictionary = signature_dictionary("adbe.pkcs7.detached", "Sig", 2048);
    const bool inside = !before.empty();
    const std::string content = inside ? before + "5 0 obj " + dictionary + " endobj" + after : page_content;
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Annots [4 0 R] "
               "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >> >>");
    pdf.obj(4, "<< /FT /Sig /T (Signature1) /V 5 0 R /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /F 132 /P 3 0 R >>");
    pdf.obj(6, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    if (inside) {
        pdf.offsets[5] = pdf.bytes.find("5 0 obj <<");
    } else {
        pdf.obj(5, dictionary);
    }
    pdf.table("<< /Size 7 /Root 1 0 R >>");
    return placeholder_in(pdf.bytes);
}

// The dictionary in a string shown in Courier 8 (4.8 points a character),
// placed so that the string ends on the page: the last digits of the gap
// are visible text.
std::string shown_string_start() {
    const std::size_t shown = ("5 0 obj " + signature_dictionary("adbe.pkcs7.detached", "Sig", 2048) + " endobj").size();
    const std::string x = std::to_string(500 - static_cast<long>(shown * 48 / 10));
    return "BT /F1 8 Tf " + x + " 700 Td (";
}

// The file with the last digits of its gap's zero padding replaced.
std::string altered(const SignaturePlaceholder& p, const std::string& file, const std::string& digits) {
    std::string out = file;
    out.replace(p.contents_at + p.contents_len - digits.size(), digits.size(), digits);
    return out;
}

// What pdftotext reads on the page.
std::string page_text(const TempDir& dir, const std::string& file) {
    const auto path = dir.file("shown.pdf");
    write_file(path, file);
    return run(with_timeout("pdftotext " + quote(path.string()) + " -")).out;
}

// The gray level pdftoppm paints at the middle of the page (0 black, 255 white).
int middle_gray(const TempDir& dir, const std::string& file) {
    const auto path = dir.file("painted.pdf");
    write_file(path, file);
    const auto out = dir.file("painted");
    if (run(with_timeout("pdftoppm -r 10 -gray -singlefile " + quote(path.string()) + " " + quote(out.string())))
            .exit_code != 0) {
        return -1;
    }
    const std::string pgm = text(read_file(dir.file("painted.pgm")));
    // "P5\n<w> <h>\n255\n", then rows of bytes.
    std::size_t width = 0, height = 0;
    if (std::sscanf(pgm.c_str(), "P5 %zu %zu 255", &width, &height) != 2) return -1;
    std::size_t header = 0;
    for (int lines = 0; lines < 3; ++lines) header = pgm.find('\n', header) + 1;
    return static_cast<unsigned char>(pgm.at(header + (height / 2) * width + width / 2));
}

TEST_F(SignatureGap, DictionaryInsidePageContentNeverVerifies) {
    FV_REQUIRE_TOOL("pdftotext");
    FV_REQUIRE_TOOL("pdftoppm");
    const std::string page = "BT /F1 24 Tf 72 700 Td (Signed page) Tj ET";
    const auto own = dictionary_in_content("", "", page);
    const auto in_string = dictionary_in_content(shown_string_start(), ") Tj ET", "");
    // A current point, then the comment; the path is ended unpainted.
    const auto on_comment = dictionary_in_content("0 0 m\n% ", "\nn\n" + page, "");
    const auto signed_file = [&](const SignaturePlaceholder& p) {
        return p.with_contents(cms_sign(*pki_, p.covered(), pki_->signer_cert));
    };

    // Signed as it is, the dictionary standing apart verifies.
    const auto alone = verify(signed_file(own));
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_TRUE(alone[0].digest_valid && alone[0].signature_valid && alone[0].covers_whole_document);

    const std::string string_signed = signed_file(in_string);
    const std::string comment_signed = signed_file(on_comment);
    // Hexadecimal digits and white space only, as the gap allows: new text,
    // or a line end that closes the comment and a curve painted over the
    // page from the current point.
    const std::string string_forged = altered(in_string, string_signed, "FEEDFACE");
    const std::string comment_forged = altered(on_comment, comment_signed, "\n0 792 612 792 612 0 c f\n");
    EXPECT_EQ(page_text(*dir_, string_signed).find("FEEDFACE"), std::string::npos);
    EXPECT_NE(page_text(*dir_, string_forged).find("FEEDFACE"), std::string::npos);
    EXPECT_EQ(middle_gray(*dir_, comment_signed), 255);
    EXPECT_EQ(middle_gray(*dir_, comment_forged), 0);

    struct Case {
        std::string name;
        std::string file;
    };
    const std::vector<Case> cases{
        {"in a shown string", string_signed},
        {"in a shown string, altered", string_forged},
        {"on a comment line", comment_signed},
        {"on a comment line, altered", comment_forged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reports = verify(c.file);
        ASSERT_EQ(reports.size(), 1u);
        const auto& r = reports[0];
        EXPECT_FALSE(r.digest_valid || r.signature_valid || r.covers_whole_document);
        // The container is still read and reported.
        EXPECT_EQ(r.field_name, "Signature1");
        EXPECT_EQ(r.algorithm, "SHA256withRSA");
        EXPECT_TRUE(r.signer.has_value());
    }
}

}  // namespace
