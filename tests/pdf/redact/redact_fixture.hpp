#pragma once
// A one-page file for the redaction tests: Helvetica text with its widths,
// an image, a form, a link and a text field, under an inherited /Resources;
// and what a saved file still holds, read by pikepdf.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pdf/helvetica.hpp"
#include "pdf/redact/rewriter.hpp"
#include "support/raw_pdf.hpp"
#include "support/tools.hpp"

namespace fvtest::redact {

inline std::string stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

inline std::string helvetica_widths() {
    std::string out = "[";
    for (int c = 32; c < 256; ++c) out += std::to_string(folivant::pdf::helvetica::WIDTHS[c]) + " ";
    return out + "]";
}

// The x of a string's start and end when "prefix" precedes it at 20 pt
// from x 50.
inline std::pair<double, double> word_span(const std::string& prefix, const std::string& word) {
    const double start = 50 + folivant::pdf::helvetica::text_width(prefix, 20);
    return {start, start + folivant::pdf::helvetica::text_width(word, 20)};
}

inline const std::string text_content =
    "BT /F1 20 Tf 50 200 Td (Visible ) Tj /Span << /ActualText (SECRET) >> BDC /Span /MC0 BDC (SECRET) Tj EMC EMC "
    "( words) Tj ET\n"
    "BT /F1 20 Tf 50 150 Td 30 TL q 0 TL Q T* (Public line) Tj ET\n";

inline const std::string drawing_content =
    "q 60 0 0 40 250 50 cm /Im1 Do Q\nq 1 0 0 1 250 120 cm /Fm1 Do Q\n";

// `first_dict` is added to the first content stream's dictionary.
inline std::string fixture(const std::string& first_dict = "", const std::string& first_data = text_content) {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [9 0 R] >> >>");
    pdf.obj(2,
            "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F1 5 0 R >> "
            "/XObject << /Im1 6 0 R /Fm1 7 0 R >> /Properties << /MC0 << /Alt (SECRETALT) >> >> >> >>");
    pdf.obj(3,
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents [4 0 R 10 0 R] "
            "/Annots [8 0 R 9 0 R] /Thumb 11 0 R >>");
    pdf.obj(4, stream(first_dict, first_data));
    pdf.obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 32 "
               "/LastChar 255 /Widths " + helvetica_widths() + " >>");
    pdf.obj(6, stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                      "/BitsPerComponent 8",
                      "IMAGEDATAXY1"));
    pdf.obj(7, stream("/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << /Font << /F1 5 0 R >> >>",
                      "BT /F1 10 Tf 0 5 Td (FORMTEXT) Tj ET"));
    pdf.obj(8, "<< /Type /Annot /Subtype /Link /Rect [250 50 310 90] /Border [0 0 0] >>");
    pdf.obj(9, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (WIDGETVALUE) /Rect [50 20 150 40] "
               "/P 3 0 R >>");
    pdf.obj(10, stream("", drawing_content));
    pdf.obj(11, stream("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "THUMBDATA"));
    pdf.table("<< /Root 1 0 R /Size 12 >>");
    return pdf.bytes;
}

// Over the word SECRET only, the image, the form's box (away from its
// origin) and the text field.
inline std::vector<folivant::pdf::redact::Rect> all_rects() {
    const auto [x0, x1] = word_span("Visible ", "SECRET");
    return {{x0 + 1, 195, x1 - 1, 215}, {260, 60, 270, 70}, {320, 135, 300, 125}, {60, 25, 70, 35}};
}

// Every object of the file, referenced or not, streams decoded: which of
// the needles it still holds.
inline std::string scan(const std::filesystem::path& pdf, const std::vector<std::string>& needles) {
    static const char* code = R"py(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
needles = [n.encode() for n in sys.argv[2:]]
blobs = []
for obj in pdf.objects:
    blobs.append(repr(obj).encode())
    if isinstance(obj, pikepdf.Stream):
        try:
            blobs.append(obj.read_bytes())
        except Exception:
            blobs.append(obj.read_raw_bytes())
    if isinstance(obj, pikepdf.Dictionary) or isinstance(obj, pikepdf.Stream):
        for key in obj.keys():
            value = obj.get(key)
            if isinstance(value, pikepdf.String):
                blobs.append(bytes(value))
raw = open(sys.argv[1], 'rb').read()
blobs.append(raw)
for n in needles:
    if any(n in b for b in blobs):
        print(n.decode())
)py";
    std::vector<std::string> args{pdf.string()};
    args.insert(args.end(), needles.begin(), needles.end());
    const RunResult r = run_python(code, args);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return r.out;
}

}  // namespace fvtest::redact
