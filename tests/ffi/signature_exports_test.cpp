// The signature inspection exports as the C interface defines them: the
// listing's lines, the report's exact JSON for what cannot be verified,
// statuses and messages.

#include <gtest/gtest.h>

#include "folivant.h"
#include "support/raw_pdf.hpp"

using fvtest::RawPdf;

namespace {

using Export = int32_t (*)(const uint8_t*, size_t, uint8_t**, size_t*);

struct Outcome {
    int32_t status;
    std::string text;
};

// Runs an export over the file's bytes. The out buffer is copied and released with pdf_buffer_free
// only on status 0, the one case where the export hands one back. The error message is read after
// the call, so it belongs to this call.
Outcome call(Export fn, const std::string& file) {
    uint8_t* out = nullptr;
    size_t len = 0;
    const int32_t status = fn(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &out, &len);
    std::string text = status == 0 ? std::string(reinterpret_cast<const char*>(out), len) : "";
    if (status == 0) pdf_buffer_free(out, len);
    const char* message = pdf_last_error_message();
    return {status, status == 0 ? text : (message ? message : "<none>")};
}

}  // namespace

// Each signature field gives one line: "1" or "0" for whether it has a /V value, a tab, then its
// name. The /T literal decodes to a, backslash, b, newline, c, tab, d, carriage return, e; the
// listing escapes those four characters again, so the expected line reads just as the literal was
// written.
TEST(SignatureExports, ListingLines) {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.obj(3, "<< /Fields [4 0 R 5 0 R] >>");
    pdf.obj(4, "<< /T (a\\\\b\\nc\\td\\re) /FT /Sig /V 6 0 R >>");
    pdf.obj(5, "<< /T (Unsigned) /FT /Sig >>");
    pdf.obj(6, "<< /Type /Sig >>");
    pdf.table("<< /Size 7 /Root 1 0 R >>");
    const auto listed = call(pdf_list_signatures, pdf.bytes);
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.text, "1\ta\\\\b\\nc\\td\\re\n0\tUnsigned\n");
    // A successful call leaves no error message behind.
    EXPECT_EQ(pdf_last_error_message(), nullptr);

    // Without signature fields the listing is empty and the JSON report is an empty array, both
    // with status 0.
    RawPdf plain;
    fvtest::add_simple_document(plain);
    plain.table("<< /Size 4 /Root 1 0 R >>");
    EXPECT_EQ(call(pdf_list_signatures, plain.bytes).status, 0);
    EXPECT_EQ(call(pdf_list_signatures, plain.bytes).text, "");
    EXPECT_EQ(call(pdf_verify_signatures_json, plain.bytes).text, "[]");
}

// Dictionaries with a /ByteRange and /Contents are reported whether or not a field points to them,
// but a three-entry range (5), a negative entry (6) and a stream as /Contents (7) are left out,
// leaving two entries in the report.
TEST(SignatureExports, WhatIsReportedAsASignature) {
    RawPdf pdf;
    fvtest::add_simple_document(pdf);
    // The lone non-UTF-8 byte in the name comes out in the JSON as the three bytes of the
    // replacement character.
    pdf.obj(4, "<< /T (Field\xe9) /V 8 0 R >>");
    pdf.obj(5, "<< /ByteRange [0 10 20] /Contents <00> >>");
    pdf.obj(6, "<< /ByteRange [0 -10 20 30] /Contents <00> >>");
    pdf.obj(7, "<< /ByteRange [0 10 20 30] /Contents 10 0 R >>");
    // The /ByteRange is resolved through object 9, so the report shows [0,10,20,5] for this field.
    pdf.obj(8, "<< /ByteRange 9 0 R /Contents <3003020100> /SubFilter /adbe.pkcs7.detached >>");
    pdf.obj(9, "[0 10 20 5]");
    pdf.obj(10, "<< /Length 1 >>\nstream\nx\nendstream");
    // A string /Contents and a /SubFilter that is not a name are still reported, with sub_filter
    // "" and field_name null, since no field points here.
    pdf.obj(11, "<< /ByteRange [0 2 4 6] /Contents (no container) /SubFilter (not a name) >>");
    pdf.table("<< /Size 12 /Root 1 0 R >>");
    const auto report = call(pdf_verify_signatures_json, pdf.bytes);
    EXPECT_EQ(report.status, 0);
    EXPECT_EQ(report.text,
              "[{\"field_name\":\"Field\xEF\xBF\xBD\",\"sub_filter\":\"adbe.pkcs7.detached\",\"signer\":null,"
              "\"issuer\":null,\"serial_number\":null,\"valid_from\":null,\"valid_to\":null,\"algorithm\":null,"
              "\"signing_time\":null,\"cert_count\":0,\"has_timestamp\":false,\"covers_whole_document\":false,"
              "\"digest_valid\":false,\"signature_valid\":false,\"is_valid\":false,\"byte_range\":[0,10,20,5]},"
              "{\"field_name\":null,\"sub_filter\":\"\",\"signer\":null,\"issuer\":null,\"serial_number\":null,"
              "\"valid_from\":null,\"valid_to\":null,\"algorithm\":null,\"signing_time\":null,\"cert_count\":0,"
              "\"has_timestamp\":false,\"covers_whole_document\":false,\"digest_valid\":false,"
              "\"signature_valid\":false,\"is_valid\":false,\"byte_range\":[0,2,4,6]}]");
}

// The same recovery failure gives status 6 from the verifier and 10 from the listing, and each
// message names its operation before the underlying error.
TEST(SignatureExports, Failures) {
    const std::string broken = "%PDF-1.7\nno objects at all";
    EXPECT_EQ(call(pdf_verify_signatures_json, broken).status, 6);
    EXPECT_EQ(call(pdf_verify_signatures_json, broken).text,
              "verify_signatures failed: xref error: recovery found no objects");
    EXPECT_EQ(call(pdf_list_signatures, broken).status, 10);
    EXPECT_EQ(call(pdf_list_signatures, broken).text,
              "signature field listing failed: xref error: recovery found no objects");
    // Empty input already fails the header check, before any object recovery.
    EXPECT_EQ(call(pdf_list_signatures, "").text, "signature field listing failed: not a PDF (missing %PDF- header)");

    size_t len = 0;
    // Here the parse runs before the out-parameter check, so the status is the file's 6 rather
    // than 1.
    EXPECT_EQ(pdf_verify_signatures_json(nullptr, 0, nullptr, &len), 6);  // the file fails first
    RawPdf plain;
    fvtest::add_simple_document(plain);
    plain.table("<< /Size 4 /Root 1 0 R >>");
    const auto* data = reinterpret_cast<const uint8_t*>(plain.bytes.data());
    // Once the file parses, a null out pointer gives status 1.
    EXPECT_EQ(pdf_verify_signatures_json(data, plain.bytes.size(), nullptr, &len), 1);
    EXPECT_STREQ(pdf_last_error_message(), "null out parameter");
    uint8_t* out = nullptr;
    // The listing checks out_len as well as out.
    EXPECT_EQ(pdf_list_signatures(data, plain.bytes.size(), &out, nullptr), 1);
    EXPECT_STREQ(pdf_last_error_message(), "null out parameter");
}
