// Signature fields: the listing's walk of the field tree and the lookup of
// the field that holds a signature dictionary.

#include <gtest/gtest.h>

#include "parser/reader/reader.hpp"
#include "pdf/verify/fields.hpp"
#include "support/raw_pdf.hpp"

namespace {

using folivant::parser::reader::PdfReader;
using folivant::pdf::verify::SignatureField;
using fvtest::RawPdf;

PdfReader open(const RawPdf& pdf) {
    auto reader = PdfReader::parse_with_password(folivant::cos::as_bytes(pdf.bytes), {});
    EXPECT_TRUE(reader.has_value());
    return std::move(*reader);
}

std::string listing(const RawPdf& pdf) {
    std::string out;
    for (const SignatureField& f : folivant::pdf::verify::list_signature_fields(open(pdf))) {
        out += (f.is_signed ? "1 " : "0 ") + f.name + "\n";
    }
    return out;
}

RawPdf form(const std::string& fields) {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields " + fields + " >> >>");
    pdf.obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    return pdf;
}

TEST(SignatureFields, TreeWalk) {
    RawPdf pdf = form("[4 0 R 8 0 R]");
    pdf.obj(4, "<< /T (Form) /Kids [5 0 R 9 0 R] >>");
    // A signature field with a value and two kids: a widget with its own
    // /FT /Sig and no name, and one that inherits nothing.
    pdf.obj(5, "<< /T (Sig1) /FT /Sig /V 6 0 R /Kids [<< /FT /Sig /Subtype /Widget >> << /Subtype /Widget >>] >>");
    pdf.obj(6, "<< /Type /Sig >>");
    pdf.obj(7, "(Indirect)");
    pdf.obj(8, "<< /T 7 0 R /FT /Sig >>");
    pdf.obj(9, "<< /T (Text) /FT /Tx /V (x) >>");
    pdf.table("<< /Size 10 /Root 1 0 R >>");
    EXPECT_EQ(listing(pdf), "1 Form.Sig1\n0 Form.Sig1\n0 Indirect\n");

    RawPdf none = form("5");
    none.table("<< /Size 3 /Root 1 0 R >>");
    EXPECT_EQ(listing(none), "");
}

TEST(SignatureFields, LoopsEndWhereTheyMeetThemselves) {
    RawPdf pdf = form("[4 0 R 4 0 R]");
    pdf.obj(4, "<< /T (A) /FT /Sig /Kids [5 0 R] >>");
    pdf.obj(5, "<< /T (B) /FT /Sig /Kids 6 0 R >>");
    // A shared kids array holding a direct field that points back at it.
    pdf.obj(6, "[4 0 R << /T (C) /FT /Sig /Kids 6 0 R >>]");
    pdf.table("<< /Size 7 /Root 1 0 R >>");
    EXPECT_EQ(listing(pdf), "0 A\n0 A.B\n0 A.B.C\n");
}

TEST(SignatureFields, NamesBuiltAreBounded) {
    // Every field names itself with one long shared string, a hundred deep.
    RawPdf pdf = form("[10 0 R]");
    pdf.obj(3, "(" + std::string(1 << 20, 'x') + ")");
    for (std::uint32_t n = 10; n < 110; ++n) {
        pdf.obj(n, "<< /T 3 0 R /FT /Sig /Kids [" + std::to_string(n + 1) + " 0 R] >>");
    }
    pdf.table("<< /Size 111 /Root 1 0 R >>");
    const auto fields = folivant::pdf::verify::list_signature_fields(open(pdf));
    std::size_t total = 0;
    for (const auto& f : fields) total += f.name.size();
    EXPECT_LT(fields.size(), 100u);
    EXPECT_LE(total, std::size_t{64} << 20);
}

TEST(SignatureFields, FieldHoldingASignature) {
    RawPdf pdf = form("[]");
    pdf.obj(3, "<< /V 20 0 R >>");                    // no name: passed over
    pdf.obj(4, "<< /V 20 0 R /T 9 0 R >>");           // an indirect name does not count
    pdf.obj(5, "<< /V 20 3 R /T (First \xff) >>");    // another generation still names it
    pdf.obj(6, "<< /V 20 0 R /T (Second) >>");
    pdf.obj(7, "<< /V 21 0 R /T (Other) >>");
    pdf.obj(9, "(Indirect)");
    pdf.obj(20, "<< /Type /Sig >>");
    pdf.table("<< /Size 21 /Root 1 0 R >>");
    const auto names = folivant::pdf::verify::field_names_by_value(open(pdf));
    EXPECT_EQ(names.at(20), (std::vector<std::string>{"First \xEF\xBF\xBD", "Second"}));
    EXPECT_EQ(names.at(21), std::vector<std::string>{"Other"});
    EXPECT_EQ(names.size(), 2u);
}

}  // namespace
