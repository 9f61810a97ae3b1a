// The signature inspection exports: the listing of signature fields and the
// verification report.

#include <string>

#include "ffi/convert.hpp"
#include "ffi/guard.hpp"
#include "ffi/json.hpp"
#include "ffi/last_error.hpp"
#include "ffi/line_escape.hpp"
#include "folivant.h"
#include "parser/reader/reader.hpp"
#include "pdf/verify/fields.hpp"
#include "pdf/verify/verify.hpp"

namespace {

using namespace folivant;
using pdf_ffi::PdfStatus;

// Writes one signature's report as a JSON object whose keys are in a fixed order. Optional values
// go through optional_string. The only value derived here is is_valid, which is true only when
// both checks pass: digest_valid true with signature_valid false gives false.
// covers_whole_document and has_timestamp play no part in it.
void write_report(pdf_ffi::json::Writer& json, const pdf::verify::SignatureReport& r) {
    json.begin_object();
    json.key("field_name").optional_string(r.field_name);
    json.key("sub_filter").string(r.sub_filter);
    json.key("signer").optional_string(r.signer);
    json.key("issuer").optional_string(r.issuer);
    json.key("serial_number").optional_string(r.serial_number);
    json.key("valid_from").optional_string(r.valid_from);
    json.key("valid_to").optional_string(r.valid_to);
    json.key("algorithm").optional_string(r.algorithm);
    json.key("signing_time").optional_string(r.signing_time);
    json.key("cert_count").unsigned_number(r.cert_count);
    json.key("has_timestamp").boolean(r.has_timestamp);
    json.key("covers_whole_document").boolean(r.covers_whole_document);
    json.key("digest_valid").boolean(r.digest_valid);
    json.key("signature_valid").boolean(r.signature_valid);
    json.key("is_valid").boolean(r.digest_valid && r.signature_valid);
    json.key("byte_range").begin_array();
    // The byte range is written as a flat array of numbers, in the order the report holds them.
    for (const std::uint64_t n : r.byte_range) json.unsigned_number(n);
    json.end_array();
    json.end_object();
}

}  // namespace

extern "C" {

// Lists the signature fields as text, one line per field: "1" for a signed field or "0" for an
// unsigned one, a tab, the field name written through append_line_escaped, then a newline. A
// document with no fields gives empty text.
PDF_API int32_t pdf_list_signatures(const uint8_t* pdf, size_t pdf_len, uint8_t** out, size_t* out_len) noexcept {
    return pdf_ffi::guard([&] {
        // The document is read with an empty password.
        const auto reader = parser::reader::PdfReader::parse_with_password(pdf_ffi::byte_view(pdf, pdf_len), {});
        // A parse failure is reported here with status Sign, while pdf_verify_signatures_json
        // reports the same kind of failure with Parse.
        if (!reader) return pdf_ffi::fail(PdfStatus::Sign, "signature field listing failed: " + reader.error().message());
        std::string text;
        for (const auto& field : pdf::verify::list_signature_fields(*reader)) {
            text += field.is_signed ? "1\t" : "0\t";
            pdf_ffi::append_line_escaped(text, field.name);
            text += '\n';
        }
        return pdf_ffi::emit_buffer(cos::as_bytes(text), out, out_len);
    });
}

// Writes a JSON array with one report object per signature, from verify_all. A document without
// signatures gives an empty array.
PDF_API int32_t pdf_verify_signatures_json(const uint8_t* pdf, size_t pdf_len, uint8_t** out,
                                           size_t* out_len) noexcept {
    return pdf_ffi::guard([&] {
        // The raw file view is kept because verify_all gets the bytes as well as the parsed
        // reader.
        const cos::ByteView file = pdf_ffi::byte_view(pdf, pdf_len);
        const auto reader = parser::reader::PdfReader::parse_with_password(file, {});
        // An unreadable document fails with status Parse before any JSON is started.
        if (!reader) return pdf_ffi::fail(PdfStatus::Parse, "verify_signatures failed: " + reader.error().message());
        pdf_ffi::json::Writer json;
        json.begin_array();
        for (const auto& report : pdf::verify::verify_all(file, *reader)) write_report(json, report);
        json.end_array();
        return pdf_ffi::emit_buffer(cos::as_bytes(json.text()), out, out_len);
    });
}

}  // extern "C"
