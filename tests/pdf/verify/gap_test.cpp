// Where the signature dictionary stands. A file may have its cross-reference
// table place the dictionary inside a page's content stream, in a string the
// page shows or on a comment line; a stream that readers take by its
// /Length (however it is given, and wherever it ends), or find by scanning
// the file under a header however spelt, may wrap it; a page dictionary
// left open may read on into it; a cross-reference stream may take the gap
// for its data; the dictionary may double as an annotation. Signed honestly
// and altered in the gap's padding, or only in the case of its digits,
// afterwards, the page readers show changes; no such signature verifies,
// altered or not. Bytes after the container in /Contents, and anything in
// the gap but hexadecimal digits, are signed by no one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <optional>
#include <filesystem>
#include <regex>
#include <string>
#include <tuple>

#include "folivant.h"
#include "render/image_fixture.hpp"
#include "support/hex.hpp"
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
// `length` writes the content's /Length entry given the data's size, and
// `more` the objects from 7 on.
SignaturePlaceholder dictionary_in_content(
    const std::string& before, const std::string& after, const std::string& page_content,
    const std::function<std::string(std::size_t)>& length =
        [](std::size_t size) { return "/Length " + std::to_string(size); },
    const std::function<std::vector<std::string>(std::size_t)>& more = {}) {
    const std::string dictionary = signature_dictionary("adbe.pkcs7.detached", "Sig", 2048);
    const bool inside = !before.empty();
    const std::string content = inside ? before + "5 0 obj " + dictionary + " endobj" + after : page_content;
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Annots [4 0 R] "
               "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >> >>");
    pdf.obj(4, "<< /FT /Sig /T (Signature1) /V 5 0 R /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /F 132 /P 3 0 R >>");
    pdf.obj(6, "<< " + length(content.size()) + " >>\nstream\n" + content + "\nendstream");
    if (inside) {
        pdf.offsets[5] = pdf.bytes.find("5 0 obj <<");
    } else {
        pdf.obj(5, dictionary);
    }
    const std::vector<std::string> objects = more ? more(content.size()) : std::vector<std::string>{};
    for (std::size_t i = 0; i < objects.size(); ++i) pdf.obj(static_cast<std::uint32_t>(7 + i), objects[i]);
    pdf.table("<< /Size " + std::to_string(7 + objects.size()) + " /Root 1 0 R >>");
    return placeholder_in(pdf.bytes);
}

// The page shows a string that holds `endstream endobj` and then the
// signature dictionary (object 5, where the table places it), the gap's
// first digits on the page. A reader that ends the content at the first
// `endstream` bytes stops before the dictionary; readers that find no
// `endstream` where the length ends look for one their own way
// (Ghostscript lexes the data and skips the one in the string), and MuPDF
// follows references to the true length: they read on and show the gap's
// digits. `length` and `more` as for dictionary_in_content.
SignaturePlaceholder string_over_dictionary(
    const std::function<std::string(std::size_t)>& length,
    const std::function<std::vector<std::string>(std::size_t)>& more = {}) {
    const std::string shown = " x endstream endobj 5 0 obj " + signature_dictionary("adbe.pkcs7.detached", "Sig", 2048);
    // Courier 8 is 4.8 points a character: the first digit at x = 20.
    const auto before_digits = static_cast<long>(shown.find("/Contents <") + 11);
    const std::string x = std::to_string(20 - before_digits * 48 / 10);
    return dictionary_in_content("BT /F1 8 Tf " + x + " 400 Td ( x endstream endobj ", " ) Tj ET", "", length, more);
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

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return text;
}

// The file with its gap's digits in upper case (hex() writes lower case):
// the container's bytes stay the same.
std::string in_upper_case(const SignaturePlaceholder& p, const std::string& file) {
    std::string out = file;
    out.replace(p.contents_at, p.contents_len, upper(file.substr(p.contents_at, p.contents_len)));
    return out;
}

// The text a checker draws on the page: MuPDF (what falls on the page) or
// Ghostscript (every glyph shown).
std::string drawn_text(const TempDir& dir, const std::string& file, bool mupdf) {
    const auto path = dir.file("drawn.pdf");
    write_file(path, file);
    const std::string command = mupdf ? "mutool draw -q -F txt -o - " + quote(path.string()) + " 1"
                                      : "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- " +
                                            quote(path.string());
    return run(with_timeout(command + " 2>/dev/null")).out;
}

// The page as Ghostscript paints it, in gray.
std::string gs_page(const TempDir& dir, const std::string& file) {
    const auto path = dir.file("gs.pdf");
    write_file(path, file);
    const auto out = dir.file("gs.pgm");
    std::filesystem::remove(out);
    run(with_timeout("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r20 -sOutputFile=" + quote(out.string()) + " " +
                     quote(path.string())));
    return std::filesystem::exists(out) ? text(read_file(out)) : std::string();
}

// What pdftotext reads on the page.
std::string page_text(const TempDir& dir, const std::string& file) {
    const auto path = dir.file("shown.pdf");
    write_file(path, file);
    return run(with_timeout("pdftotext " + quote(path.string()) + " -")).out;
}

// The gray level pdftoppm (or MuPDF) paints at the middle of the page (0
// black, 255 white).
int middle_gray(const TempDir& dir, const std::string& file, bool mupdf = false) {
    const auto path = dir.file("painted.pdf");
    write_file(path, file);
    const auto out = dir.file("painted");
    std::filesystem::remove(dir.file("painted.pgm"));
    if (mupdf) {
        // MuPDF draws what it can read and still reports the errors it met.
        run(with_timeout("mutool draw -q -r 10 -c gray -o " + quote(out.string() + ".pgm") + " " +
                         quote(path.string()) + " 1"));
        if (!std::filesystem::exists(dir.file("painted.pgm"))) return -1;
    } else if (run(with_timeout("pdftoppm -r 10 -gray -singlefile " + quote(path.string()) + " " +
                                quote(out.string())))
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


// The placeholder of a file whose signature dictionary holds the one run
// of zeros: its byte range written in to cover the whole file but the
// zeros' hex string, wherever that stands, into the 48 bytes after
// `range_at` (the first "/ByteRange ").
SignaturePlaceholder zeros_placeholder(std::string bytes, std::size_t range_at = std::string::npos) {
    SignaturePlaceholder out;
    const std::size_t open = bytes.find("<" + std::string(64, '0'));
    out.contents_at = open + 1;
    out.contents_len = bytes.find('>', open) - out.contents_at;
    const std::size_t after = out.contents_at + out.contents_len + 1;
    out.range = {0, open, after, bytes.size() - after};
    std::string range = "[0 " + std::to_string(open) + " " + std::to_string(after) + " " +
                        std::to_string(out.range[3]) + "]";
    range.resize(48, ' ');
    bytes.replace(range_at != std::string::npos ? range_at : bytes.find("/ByteRange ") + 11, 48, range);
    out.bytes = std::move(bytes);
    return out;
}

const std::string alice = "BT /F1 24 Tf 72 700 Td (PAY ALICE 100 EUR) Tj ET\n";

// The page, showing object 6 with `annots` for annotations.
std::string page_dictionary(const std::string& annots) {
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Annots " + annots +
           " /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>";
}

const std::string signature_field =
    "<< /FT /Sig /T (Signature1) /V 5 0 R /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /F 132 /P 3 0 R >>";

// Catalog, page tree, a page showing `content` (object 6 unless the caller
// writes it), the signature field (4) whose value is object 5.
RawPdf document(const std::string& catalog_extra = "", const std::string& annots = "[4 0 R]") {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> " + catalog_extra + ">>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, page_dictionary(annots));
    pdf.obj(4, signature_field);
    return pdf;
}

std::string content_stream(const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// The signature dictionary as an object of its own after the page content,
// `dictionary` in place of the usual one when given.
SignaturePlaceholder plain(const std::string& catalog_extra = "", const std::string& annots = "[4 0 R]",
                           const std::string& dictionary = "") {
    RawPdf pdf = document(catalog_extra, annots);
    pdf.obj(6, content_stream(alice));
    pdf.obj(5, dictionary.empty() ? signature_dictionary("adbe.pkcs7.detached", "Sig", 2048) : dictionary);
    pdf.table("<< /Size 7 /Root 1 0 R >>");
    return zeros_placeholder(pdf.bytes);
}

// The page content runs over the signature dictionary by its /Length; an
// `endstream` in a comment ends it early for a reader that looks for the
// keyword, and the dictionary stands on that comment line. `listed` says
// whether the table lists the content stream.
SignaturePlaceholder wrapped(bool listed) {
    RawPdf pdf = document();
    const std::string line = listed ? "0 0 m\n%endstream " : "0 0 m\n% ";
    const std::string data =
        alice + line + "5 0 obj " + signature_dictionary("adbe.pkcs7.detached", "Sig", 2048) + " endobj\nn\n";
    const std::size_t at = pdf.bytes.size();
    pdf.bytes += "6 0 obj\n" + content_stream(data) + "\nendobj\n";
    if (listed) pdf.offsets[6] = at;
    pdf.offsets[5] = pdf.bytes.find("5 0 obj <<");
    pdf.table("<< /Size 7 /Root 1 0 R >>");
    return zeros_placeholder(pdf.bytes);
}

// The page content's /Length runs into the gap's padding, where no
// `endstream` follows; an `endstream` in a comment ends it early for a
// reader that looks for the keyword, and the signature dictionary stands
// on that comment line. A reader that takes the length takes the padding
// up to the gap's last digit for page content. The length is written as
// `length` gives it the number of bytes: a real, which MuPDF cuts to its
// integer part, or one that MuPDF cuts to 32 bits.
SignaturePlaceholder length_into_gap(
    const std::function<std::string(long long)>& length_of = [](long long n) { return std::to_string(n); }) {
    RawPdf pdf = document();
    const std::string head = "6 0 obj\n<< /Length " + std::string(12, ' ') + " >>\nstream\n";
    const std::size_t at = pdf.bytes.size();
    pdf.bytes += head + alice + "0 0 m\n%endstream endobj 5 0 obj " +
                 signature_dictionary("adbe.pkcs7.detached", "Sig", 2048) + " endobj\n";
    pdf.offsets[6] = at;
    pdf.offsets[5] = pdf.bytes.find("5 0 obj <<");
    pdf.table("<< /Size 7 /Root 1 0 R >>");
    SignaturePlaceholder p = zeros_placeholder(pdf.bytes);
    std::string length = length_of(static_cast<long long>(p.contents_at + p.contents_len - (at + head.size())));
    length.resize(12, ' ');
    p.bytes.replace(at + head.find("/Length ") + 8, length.size(), length);
    return p;
}

// The page content ends where its `endstream` stands, but its /Length
// runs past the end of the file: poppler then reads to the file's end. The
// signature dictionary after it stands on a comment line of its own.
SignaturePlaceholder length_past_the_file() {
    RawPdf pdf = document();
    pdf.obj(6, "<< /Length 99999999 >>\nstream\n" + alice + "0 0 m\n\nendstream");
    pdf.offsets[5] = pdf.bytes.size() + 1;
    pdf.bytes += "%5 0 obj " + signature_dictionary("adbe.pkcs7.detached", "Sig", 2048) + " endobj\n";
    pdf.table("<< /Size 7 /Root 1 0 R >>");
    return zeros_placeholder(pdf.bytes);
}

// How the table treats a copy of an object: it lists the first, and
// `startxref` names it or nothing (readers rebuild the table); or it lists
// the copy.
enum class Copy { Rebuilt, Unlisted, Listed };

// A copy of the page content under `header` takes the signature dictionary
// (on a comment line) into its data by its /Length. When readers rebuild
// the table, MuPDF reads the header by tokens (a comment between its
// numbers, a number cut to 32 bits, signs) and takes the later copy of
// object 6; some readers take other spellings where the table lists them.
SignaturePlaceholder copy_under(const std::string& header, Copy copy = Copy::Rebuilt) {
    RawPdf pdf = document();
    pdf.obj(6, content_stream(alice));
    if (copy == Copy::Listed) pdf.offsets[6] = pdf.bytes.size();
    pdf.bytes += header + "\n" +
                 content_stream(alice + "0 0 m\n% 5 0 obj " +
                                signature_dictionary("adbe.pkcs7.detached", "Sig", 2048) + " endobj\nn\n") +
                 "\nendobj\n";
    pdf.offsets[5] = pdf.bytes.find("5 0 obj <<");
    pdf.table("<< /Size 7 /Root 1 0 R >>");
    if (copy == Copy::Rebuilt) {
        const std::size_t at = pdf.bytes.rfind("startxref\n") + 10;
        const std::size_t end = pdf.bytes.find('\n', at);
        pdf.bytes.replace(at, end - at, std::string(end - at, '9'));
    }
    return zeros_placeholder(pdf.bytes);
}

// A copy of the page content under `header` shows a string holding the
// signature dictionary (object 5, where the table places it), the gap's
// first digits on the page. The page tree's table row points 3 bytes late:
// Ghostscript then rebuilds the table by tokens, takes the later copy of
// object 6, and draws the digits.
SignaturePlaceholder shown_copy_under(const std::string& header) {
    RawPdf pdf = document();
    pdf.obj(6, content_stream(alice));
    pdf.bytes += header + "\n" +
                 content_stream("BT /F1 8 Tf 20 400 Td ( x endstream endobj 5 0 obj " +
                                signature_dictionary("adbe.pkcs7.detached", "Sig", 2048) + " endobj ) Tj ET") +
                 "\nendobj\n";
    pdf.offsets[5] = pdf.bytes.find("5 0 obj <<");
    pdf.offsets[2] += 3;
    pdf.table("<< /Size 7 /Root 1 0 R >>");
    return zeros_placeholder(pdf.bytes);
}

// The page content, unfiltered and by a length that lands on its
// `endstream`, is `data`; the signature dictionary follows it, then
// `after`. Where the data end inside a string or an inline image's
// samples, Ghostscript reads on from the file over the dictionary.
SignaturePlaceholder raw_content(const std::string& data, const std::string& after) {
    RawPdf pdf = document();
    pdf.obj(6, content_stream(data));
    pdf.obj(5, signature_dictionary("adbe.pkcs7.detached", "Sig", 2048));
    pdf.bytes += after;
    pdf.table("<< /Size 7 /Root 1 0 R >>");
    return zeros_placeholder(pdf.bytes);
}

// The page content is a Flate stream whose length lands on its
// `endstream`, but whose stored block runs on over the signature
// dictionary after it to `) Tj ET`: Ghostscript takes content through its
// filters from the file, without holding them to the length, and shows the
// gap's digits in the string the data open.
SignaturePlaceholder flate_over_dictionary() {
    RawPdf pdf = document();
    const std::string shown = "BT /F1 8 Tf 20 400 Td ( x ";
    // A zlib header, then the last block, stored: its length and that
    // length's complement come once the block's end is known.
    const std::string block = std::string("\x78\x01\x01", 3) + "LLNN";
    pdf.offsets[6] = pdf.bytes.size();
    pdf.bytes += "6 0 obj\n<< /Length " + std::to_string(block.size() + shown.size()) +
                 " /Filter /FlateDecode >>\nstream\n";
    const std::size_t stored = pdf.bytes.size() + block.size();
    pdf.bytes += block + shown + "\nendstream\nendobj\n";
    pdf.obj(5, signature_dictionary("adbe.pkcs7.detached", "Sig", 2048));
    pdf.bytes += ") Tj ET\n";
    const std::size_t length = pdf.bytes.size() - stored;
    for (std::size_t i = 0; i < 2; ++i) {
        pdf.bytes[stored - 4 + i] = static_cast<char>(length >> (8 * i));
        pdf.bytes[stored - 2 + i] = static_cast<char>(~length >> (8 * i));
    }
    pdf.table("<< /Size 7 /Root 1 0 R >>");
    return zeros_placeholder(pdf.bytes);
}

// A grey JPEG of 8 by `height` pixels, as libjpeg writes one.
std::string grey_jpeg(int height) {
    const Bytes jpeg =
        encode_jpeg(8, height, 1, false, [](int, int y, int) { return static_cast<std::uint8_t>(y * 7); });
    return std::string(jpeg.begin(), jpeg.end());
}

// A stream of `data` under the dictionary entries `entries`.
std::string stream_of(const std::string& entries, const std::string& data) {
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

const std::string grey_image = "/Type /XObject /Subtype /Image /Width 8 /Height 16 /ColorSpace /DeviceGray "
                               "/BitsPerComponent 8 /Filter /DCTDecode";

// The page with `page_entries` (its /Contents and /Resources), object 6
// unfiltered content of `content` and object 7 `seven`; then the signature
// dictionary.
SignaturePlaceholder drawing(const std::string& page_entries, const std::string& content, const std::string& seven) {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] " + page_entries + " >>");
    pdf.obj(4, signature_field);
    pdf.obj(6, content_stream(content));
    pdf.obj(7, seven);
    pdf.obj(5, signature_dictionary("adbe.pkcs7.detached", "Sig", 2048));
    pdf.table("<< /Size 8 /Root 1 0 R >>");
    return zeros_placeholder(pdf.bytes);
}

// Unfiltered content drawing an inline JPEG whose comment segment holds an
// end-of-image mark and `EI Q`, and whose scan breaks off after a few
// blocks, without its own end mark: a reader that ends the data at the
// first mark goes on after `EI` to the end of the content, while a JPEG
// decoder passes the comment and reads the scan on from the file, over the
// signature dictionary that follows.
SignaturePlaceholder inline_jpeg_read_on() {
    std::string jpeg = grey_jpeg(2048);
    const std::size_t scan = jpeg.find("\xFF\xDA");
    const auto byte = [&](std::size_t at) { return static_cast<std::size_t>(static_cast<unsigned char>(jpeg[at])); };
    const std::size_t header = byte(scan + 2) << 8 | byte(scan + 3);
    jpeg.resize(scan + 2 + header + 16);
    jpeg.insert(2, std::string("\xFF\xFE\x00\x0A\xFF\xD9\nEI Q\n", 12));
    return raw_content("q 200 0 0 400 100 100 cm BI /W 8 /H 2048 /CS /G /BPC 8 /F /DCT ID " + jpeg + "\nEI Q\n", "");
}

// Unfiltered data that leave a string open, as the bytes of an ICC
// profile, a font program or a certificate may: a reader that runs them as
// content reads on from the file until the string closes, showing what it
// passes, then up to an `endstream`.
const std::string left_open = "BT /F1 8 Tf 20 400 Td ( x ";

// Object 7 holds data left open; the catalog (with `catalog_extra`), the
// page (its /Contents `contents`, its /Resources with `resources`) and the
// objects from 8 on (`more`) name it; then the signature dictionary.
SignaturePlaceholder open_data(const std::string& catalog_extra, const std::string& contents = "6 0 R",
                               const std::string& resources = "", const std::vector<std::string>& more = {}) {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> " + catalog_extra + " >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + contents +
                   " /Annots [4 0 R] /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                   ">> >> " +
                   resources + " >> >>");
    pdf.obj(4, signature_field);
    pdf.obj(6, content_stream(alice));
    pdf.obj(7, stream_of("/N 3", left_open));
    for (std::size_t i = 0; i < more.size(); ++i) pdf.obj(static_cast<std::uint32_t>(8 + i), more[i]);
    pdf.obj(5, signature_dictionary("adbe.pkcs7.detached", "Sig", 2048));
    pdf.table("<< /Size " + std::to_string(8 + more.size()) + " /Root 1 0 R >>");
    return zeros_placeholder(pdf.bytes);
}

// Two revisions, each with an unfiltered cross-reference stream that
// lists itself; the first (object 7), before the signature dictionary,
// lists last a free number whose generation's first byte, after a line
// end, is `(`: its data, run as content, end inside a string.
SignaturePlaceholder open_cross_reference_stream() {
    RawPdf pdf = document();
    pdf.obj(6, content_stream(alice));
    std::string rows = RawPdf::row(0, 0, 65535);
    for (std::uint32_t n = 1; n <= 4; ++n) rows += RawPdf::row(1, pdf.offsets.at(n), 0);
    rows += RawPdf::row(0, 0, 0) + RawPdf::row(1, pdf.offsets.at(6), 0) + RawPdf::row(1, pdf.bytes.size(), 0) +
            RawPdf::row(0, '\n', '(' << 8);
    const std::size_t first = pdf.xref_stream(7, rows, "/Size 9 /Root 1 0 R /W [1 4 2]");
    pdf.obj(5, signature_dictionary("adbe.pkcs7.detached", "Sig", 2048));
    const std::string update = RawPdf::row(1, pdf.offsets.at(5), 0) + RawPdf::row(1, pdf.bytes.size(), 0);
    pdf.xref_stream(9, update, "/Size 10 /Root 1 0 R /W [1 4 2] /Index [5 1 9 1] /Prev " + std::to_string(first));
    return zeros_placeholder(pdf.bytes);
}

// The signed file given a security store whose certificate and revocation
// list close the strings data before the signature leave open, and after
// that show them, as the next update of a PAdES signer does by chance.
std::string with_store(const std::string& file) {
    const std::string cert = ") Tj ET\n";
    const std::string crl = "))))";
    const auto* cert_data = reinterpret_cast<const std::uint8_t*>(cert.data());
    const auto* crl_data = reinterpret_cast<const std::uint8_t*>(crl.data());
    const std::size_t cert_len = cert.size();
    const std::size_t crl_len = crl.size();
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(pdf_add_dss(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), &cert_data, &cert_len, 1,
                          &crl_data, &crl_len, 1, &out, &len),
              0);
    std::string stored(reinterpret_cast<const char*>(out), len);
    pdf_buffer_free(out, len);
    return stored;
}

// The page dictionary left open before its `endobj`, just ahead of the
// signature dictionary: a reader that ignores `endobj` reads the page on
// into the signature dictionary, up to its `>>`.
SignaturePlaceholder page_left_open() {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(4, signature_field);
    pdf.obj(6, content_stream(alice));
    const std::string page = page_dictionary("[4 0 R]");
    pdf.obj(3, page.substr(0, page.rfind(" >>")));
    pdf.obj(5, signature_dictionary("adbe.pkcs7.detached", "Sig", 2048));
    pdf.table("<< /Size 7 /Root 1 0 R >>");
    return zeros_placeholder(pdf.bytes);
}

// A hidden copy of the page content (object 6 written twice, the table
// listing the first); the /Contents key's comment is the header of a
// cross-reference stream that a second section names by /XRefStm, whose
// data are the gap. Its last row, object 6's, lies in the zero padding;
// `hidden` is where the copy stands.
SignaturePlaceholder cross_reference_in_gap(std::size_t& hidden) {
    RawPdf pdf = document();
    pdf.obj(6, content_stream(alice));
    hidden = pdf.bytes.size();
    pdf.bytes += "6 0 obj\n" + content_stream("BT /F1 24 Tf 72 700 Td (PAY MALLORY 9999 EUR) Tj ET\n") + "\nendobj\n";
    std::string dictionary = signature_dictionary("adbe.pkcs7.detached", "Sig", 2048);
    dictionary.replace(dictionary.find("/Contents <"), 11,
                       "/Contents %12 0 obj << /Type /XRef /W [1 2 1] /Index [100 511 6 1] "
                       "/Filter /ASCIIHexDecode /Length 0 >> stream\n<");
    dictionary.replace(dictionary.rfind("> >>"), 4, "> %endstream\n>>");
    pdf.obj(5, dictionary);
    const std::size_t stream_at = pdf.bytes.find("12 0 obj");
    const std::size_t first = pdf.table("<< /Size 13 /Root 1 0 R >>");
    const std::size_t second = pdf.bytes.size();
    pdf.bytes += "xref\ntrailer\n<< /Size 13 /Root 1 0 R /Prev " + std::to_string(first) + " /XRefStm " +
                 std::to_string(stream_at) + " >>\nstartxref\n" + std::to_string(second) + "\n%%EOF\n";
    return zeros_placeholder(pdf.bytes);
}

// The signature's /ByteRange is a reference to an array, object 9.
SignaturePlaceholder indirect_range() {
    std::string dictionary = signature_dictionary("adbe.pkcs7.detached", "Sig", 2048);
    dictionary.replace(dictionary.find("/ByteRange ") + 11, 48, "9 0 R");
    RawPdf pdf = document();
    pdf.obj(6, content_stream(alice));
    pdf.obj(5, dictionary);
    const std::size_t range_at = pdf.obj(9, std::string(48, ' ')) + 8;
    pdf.table("<< /Size 10 /Root 1 0 R >>");
    return zeros_placeholder(pdf.bytes, range_at);
}

// The signature dictionary is also a FreeText annotation of the page, over
// all of it, with no appearance: viewers write its /Contents as its text.
SignaturePlaceholder annotation() {
    std::string dictionary = signature_dictionary("adbe.pkcs7.detached", "Sig", 2048);
    dictionary.insert(3, "/Subtype /FreeText /Rect [0 0 612 792] /DA (/Helv 4 Tf 0 g) /F 4 ");
    return plain("", "[4 0 R 5 0 R]", dictionary);
}

// Key, then value, of each report pdf_verify_signatures_json gives.
std::vector<std::string> json_reports(const std::string& file) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(pdf_verify_signatures_json(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), &out, &len),
              0);
    const std::string json(reinterpret_cast<const char*>(out), len);
    pdf_buffer_free(out, len);
    std::vector<std::string> reports;
    for (std::size_t at = json.find('{'); at != std::string::npos; at = json.find('{', at + 1)) {
        reports.push_back(json.substr(at, json.find('}', at) - at));
    }
    return reports;
}

bool json_flag(const std::string& report, const std::string& key) {
    return report.find("\"" + key + "\":true") != std::string::npos;
}

bool pdfsig_total(const TempDir& dir, const std::string& file) {
    const auto path = dir.file("judged.pdf");
    write_file(path, file);
    const std::string out = run(with_timeout("pdfsig " + quote(path.string()) + " 2>/dev/null")).out;
    EXPECT_NE(out.find("Signature is Valid."), std::string::npos) << out;
    return out.find("- Total document signed") != std::string::npos;
}

std::string extracted_text(const std::string& file) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    if (pdf_extract_text(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), &out, &len) != 0) return {};
    std::string text(reinterpret_cast<const char*>(out), len);
    pdf_buffer_free(out, len);
    return text;
}

// Each layout signed honestly, then edited in the gap's zero padding alone:
// what readers show changes, the signature still verifies for pdfsig (which
// no longer calls the document whole), and we refuse both files.
TEST_F(SignatureGap, NoReadingFindsTheGapElsewhere) {
    FV_REQUIRE_TOOL("pdftoppm");
    FV_REQUIRE_TOOL("pdftotext");
    FV_REQUIRE_TOOL("mutool");
    FV_REQUIRE_TOOL("gs");
    FV_REQUIRE_TOOL("qpdf");
    const auto signed_file = [&](const SignaturePlaceholder& p) {
        return p.with_contents(cms_sign(*pki_, p.covered(), pki_->signer_cert));
    };
    const auto padding = [](const SignaturePlaceholder& p, const std::string& file, const std::string& bytes) {
        return altered(p, file, bytes);
    };
    const std::string paint = "\n0 792 612 792 612 0 c f\n";

    const auto by_length = wrapped(true);
    const auto unlisted = wrapped(false);
    const auto into_gap = length_into_gap();
    const auto past_the_file = length_past_the_file();
    const auto real = length_into_gap([](long long n) { return std::to_string(n) + ".5"; });
    const auto wrapping = length_into_gap([](long long n) { return std::to_string(n - (1LL << 32)); });
    const auto commented = copy_under("6%\n0 obj");
    std::size_t hidden = 0;
    const auto in_xref = cross_reference_in_gap(hidden);
    const auto freetext = annotation();
    const std::string by_length_signed = signed_file(by_length);
    const std::string unlisted_signed = signed_file(unlisted);
    const std::string into_gap_signed = signed_file(into_gap);
    const std::string past_the_file_signed = signed_file(past_the_file);
    const std::string real_signed = signed_file(real);
    const std::string wrapping_signed = signed_file(wrapping);
    const std::string commented_signed = signed_file(commented);
    const std::string in_xref_signed = signed_file(in_xref);
    const std::string freetext_signed = signed_file(freetext);
    char row[9];
    std::snprintf(row, sizeof row, "01%04zX00", hidden);
    const std::string by_length_forged = padding(by_length, by_length_signed, paint);
    const std::string unlisted_forged = padding(unlisted, unlisted_signed, paint);
    const std::string into_gap_forged = padding(into_gap, into_gap_signed, paint);
    const std::string past_the_file_forged = padding(past_the_file, past_the_file_signed, paint);
    const std::string real_forged = padding(real, real_signed, paint);
    const std::string wrapping_forged = padding(wrapping, wrapping_signed, paint);
    const std::string commented_forged = padding(commented, commented_signed, paint);
    const std::string in_xref_forged = padding(in_xref, in_xref_signed, row);
    const std::string freetext_forged = padding(freetext, freetext_signed, hex(folivant::cos::as_bytes(
                                                                                 std::string("\nPAID IN FULL"))));

    // What the padding does: poppler takes the stream by its length (into
    // the gap as well, though no endstream follows there), or finds the
    // unlisted one by rebuilding the table, and paints the page black; our
    // own reader takes object 6 from the cross-reference stream.
    // (Viewers write the annotation's /Contents, the container's bytes and
    // then "PAID IN FULL", as its text; poppler takes seconds to lay out
    // the container's bytes, so it is not asked here.)
    EXPECT_EQ(middle_gray(*dir_, by_length_signed), 255);
    EXPECT_EQ(middle_gray(*dir_, by_length_forged), 0);
    EXPECT_EQ(middle_gray(*dir_, unlisted_signed), 255);
    EXPECT_EQ(middle_gray(*dir_, unlisted_forged), 0);
    EXPECT_EQ(middle_gray(*dir_, into_gap_signed), 255);
    EXPECT_EQ(middle_gray(*dir_, into_gap_forged), 0);
    EXPECT_EQ(middle_gray(*dir_, past_the_file_signed), 255);
    EXPECT_EQ(middle_gray(*dir_, past_the_file_forged), 0);
    // MuPDF cuts a real length to its integer part and a large one to 32
    // bits, and rebuilds the table by tokens.
    EXPECT_EQ(middle_gray(*dir_, real_signed, true), 255);
    EXPECT_EQ(middle_gray(*dir_, real_forged, true), 0);
    EXPECT_EQ(middle_gray(*dir_, wrapping_signed, true), 255);
    EXPECT_EQ(middle_gray(*dir_, wrapping_forged, true), 0);
    EXPECT_EQ(middle_gray(*dir_, commented_signed, true), 255);
    EXPECT_EQ(middle_gray(*dir_, commented_forged, true), 0);
    EXPECT_EQ(extracted_text(in_xref_signed), "PAY ALICE 100 EUR");
    EXPECT_EQ(extracted_text(in_xref_forged), "PAY MALLORY 9999 EUR");

    // A string shows the gap's digits where the content's /Length does not
    // end at an endstream; changing their case alone (the container stays
    // the same) changes what Ghostscript, or MuPDF following a reference
    // to a reference to the true length, draws.
    const auto direct = [](const std::string& entry) { return [entry](std::size_t) { return entry; }; };
    const auto short_length = string_over_dictionary(direct("/Length 7"));
    const auto chained = string_over_dictionary([](std::size_t) { return std::string("/Length 8 0 R"); },
                                                [](std::size_t size) {
                                                    return std::vector<std::string>{std::to_string(size), "7 0 R"};
                                                });
    const std::string short_signed = signed_file(short_length);
    const std::string chained_signed = signed_file(chained);
    const std::string short_forged = in_upper_case(short_length, short_signed);
    const std::string chained_forged = in_upper_case(chained, chained_signed);
    const std::string digits = short_signed.substr(short_length.contents_at, 64);
    ASSERT_NE(digits, upper(digits));
    EXPECT_NE(drawn_text(*dir_, short_signed, false).find(digits), std::string::npos);
    EXPECT_NE(drawn_text(*dir_, short_forged, false).find(upper(digits)), std::string::npos);
    const std::string chained_digits = chained_signed.substr(chained.contents_at, 64);
    EXPECT_NE(drawn_text(*dir_, chained_signed, true).find(chained_digits), std::string::npos);
    EXPECT_NE(drawn_text(*dir_, chained_forged, true).find(upper(chained_digits)), std::string::npos);

    // Headers spelt as some reader takes them: with signs MuPDF takes the
    // copy when it rebuilds the table; qpdf takes a vertical tab for a
    // blank even where the table lists the header.
    const auto signed_header = copy_under("6 -0 obj");
    const auto tabbed = copy_under("6 0\vobj", Copy::Listed);
    const std::string signed_header_signed = signed_file(signed_header);
    const std::string tabbed_signed = signed_file(tabbed);
    const std::string signed_header_forged = padding(signed_header, signed_header_signed, paint);
    const std::string tabbed_forged = padding(tabbed, tabbed_signed, paint);
    EXPECT_EQ(middle_gray(*dir_, signed_header_signed, true), 255);
    EXPECT_EQ(middle_gray(*dir_, signed_header_forged, true), 0);
    const auto qpdf_content = [&](const std::string& file) {
        const auto path = dir_->file("qpdf.pdf");
        write_file(path, file);
        return run(with_timeout("qpdf --show-object=6 --filtered-stream-data " + quote(path.string()) + " 2>/dev/null"))
            .out;
    };
    EXPECT_EQ(qpdf_content(tabbed_signed).find(paint), std::string::npos);
    EXPECT_NE(qpdf_content(tabbed_forged).find(paint), std::string::npos);

    // Ghostscript takes content straight from the file: a string left
    // open at the end of unfiltered data, or an inline image whose samples
    // run past it, reads on over the signature dictionary, as does a Flate
    // stream's stored block that runs past the data; so does a copy of the
    // content under a header whose line holds a `%` in a string, when
    // Ghostscript rebuilds the table.
    const auto open_string = raw_content("BT /F1 8 Tf 20 400 Td ( x ", ") Tj ET\nendstream\n");
    const auto open_image = raw_content("q 612 0 0 792 0 0 cm BI /W 1024 /H 1 /CS /G /BPC 8 ID ", " EI Q\nendstream\n");
    const auto percent = shown_copy_under("(%) 6\n0 obj");
    const auto flate = flate_over_dictionary();
    const std::string open_string_signed = signed_file(open_string);
    const std::string open_image_signed = signed_file(open_image);
    const std::string percent_signed = signed_file(percent);
    const std::string open_string_forged = in_upper_case(open_string, open_string_signed);
    const std::string open_image_forged = in_upper_case(open_image, open_image_signed);
    const std::string percent_forged = in_upper_case(percent, percent_signed);
    const std::string flate_signed = signed_file(flate);
    const std::string flate_forged = in_upper_case(flate, flate_signed);
    // Data left open before the signature, closed by a later update: a
    // reader that runs them as content shows the gap's digits.
    const std::string intent = "/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier "
                               "(sRGB) /DestOutputProfile 7 0 R >>]";
    const auto profile_content = open_data(intent, "[6 0 R 7 0 R]");
    const std::string profile_content_stored = with_store(signed_file(profile_content));
    const std::string profile_content_forged = in_upper_case(profile_content, profile_content_stored);

    for (const auto& [p, file, forged] :
         {std::tuple{&open_string, &open_string_signed, &open_string_forged},
          std::tuple{&percent, &percent_signed, &percent_forged}, std::tuple{&flate, &flate_signed, &flate_forged},
          std::tuple{&profile_content, &profile_content_stored, &profile_content_forged}}) {
        const std::string shown = file->substr(p->contents_at, 64);
        ASSERT_NE(shown, upper(shown));
        EXPECT_NE(drawn_text(*dir_, *file, false).find(shown), std::string::npos);
        EXPECT_NE(drawn_text(*dir_, *forged, false).find(upper(shown)), std::string::npos);
    }
    EXPECT_NE(gs_page(*dir_, open_image_signed), gs_page(*dir_, open_image_forged));
    // Samples that the image's dictionary sizes, followed by EI, end where
    // every reader ends them.
    RawPdf with_image = document();
    with_image.obj(6, content_stream(alice + "q 10 0 0 10 0 0 cm BI /W 2 /H 1 /CS /G /BPC 8 ID (( EI Q\n"));
    with_image.obj(5, signature_dictionary("adbe.pkcs7.detached", "Sig", 2048));
    with_image.table("<< /Size 7 /Root 1 0 R >>");

    // Content through an image filter reads on through its decoder
    // wherever its data have not ended: only an image drawn as an image is
    // held to its length. An inline JPEG's data end where a decoder ends
    // them, past an end mark in a comment; one that reads on from the file
    // changes the page with the case of the gap's digits.
    const std::string scan_content = "q 612 0 0 792 0 0 cm /Im0 Do Q\n";
    const std::string image_resources = "/Resources << /XObject << /Im0 7 0 R >> >>";
    const std::string dct_content_signed =
        signed_file(drawing("/Contents [6 0 R 7 0 R]", alice, stream_of("/Filter /DCTDecode", grey_jpeg(16))));
    const std::string jpx_content_signed =
        signed_file(drawing("/Contents [6 0 R 7 0 R]", alice, stream_of("/Filter [/Fl /JPXDecode]", "x")));
    const std::string image_as_content_signed = signed_file(
        drawing("/Contents [6 0 R 7 0 R] " + image_resources, scan_content, stream_of(grey_image, grey_jpeg(16))));
    const std::string scan_signed =
        signed_file(drawing("/Contents 6 0 R " + image_resources, scan_content, stream_of(grey_image, grey_jpeg(16))));
    // A thumbnail is an image whatever its dictionary says (writers often
    // leave out /Subtype); an /XObject resource is one only by its own
    // /Subtype.
    const std::string bare_image = "/Width 8 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode";
    const std::string thumbnail_signed =
        signed_file(drawing("/Contents 6 0 R /Thumb 7 0 R", alice, stream_of(bare_image, grey_jpeg(16))));
    const std::string bare_resource_signed = signed_file(drawing("/Contents 6 0 R /Thumb 7 0 R " + image_resources,
                                                                 scan_content, stream_of(bare_image, grey_jpeg(16))));
    // Ghostscript takes the first of two /Contents entries, other readers
    // the last.
    const std::string first_contents_signed = signed_file(drawing("/Contents 7 0 R /Contents 6 0 R " + image_resources,
                                                                  scan_content, stream_of(grey_image, grey_jpeg(16))));
    // Ghostscript cuts a negative number to 32 bits and takes any
    // generation, where other readers see integers.
    const std::string wrapped_contents_signed = signed_file(drawing(
        "/Contents -4294967289 0 R " + image_resources, scan_content, stream_of(grey_image, grey_jpeg(16))));
    EXPECT_NEAR(middle_gray(*dir_, scan_signed), 56, 4);  // row 8 of 16, 7 a row
    const auto inline_jpeg = inline_jpeg_read_on();
    const std::string inline_jpeg_signed = signed_file(inline_jpeg);
    const std::string inline_jpeg_forged = in_upper_case(inline_jpeg, inline_jpeg_signed);
    EXPECT_NE(gs_page(*dir_, inline_jpeg_signed), gs_page(*dir_, inline_jpeg_forged));

    const auto honest = plain();
    const std::string honest_signed = signed_file(honest);
    // Signed with an odd number of zeros reserved.
    std::string odd_dictionary = signature_dictionary("adbe.pkcs7.detached", "Sig", 2048);
    odd_dictionary.erase(odd_dictionary.find("<0") + 1, 1);
    const std::string odd_signed = signed_file(plain("", "[4 0 R]", odd_dictionary));
    const std::string upper_signed = in_upper_case(honest, honest_signed);
    struct Case {
        std::string name;
        std::string file;
        bool valid, whole;
        std::optional<bool> pdfsig_whole;  // none: poppler finds no signature
    };
    const std::vector<Case> cases{
        {"honest", honest_signed, true, true, true},
        {"stream by its length", by_length_signed, false, false, true},
        {"stream by its length, padding edited", by_length_forged, false, false, false},
        {"unlisted stream", unlisted_signed, false, false, true},
        {"unlisted stream, padding edited", unlisted_forged, false, false, false},
        {"stream by its length into the gap", into_gap_signed, false, false, true},
        {"stream by its length into the gap, padding edited", into_gap_forged, false, false, false},
        {"stream by a real length into the gap", real_signed, false, false, true},
        {"stream by a real length into the gap, padding edited", real_forged, false, false, false},
        {"stream by a length cut to 32 bits into the gap", wrapping_signed, false, false, true},
        {"stream by a length past the file", past_the_file_signed, false, false, true},
        {"stream by a length past the file, padding edited", past_the_file_forged, false, false, false},
        // poppler rebuilds the table line by line and finds no header on
        // the comment line of the signature dictionary.
        {"unlisted copy under a header with a comment", commented_signed, false, false, std::nullopt},
        {"unlisted copy under a header with a comment, padding edited", commented_forged, false, false,
         std::nullopt},
        {"unlisted copy under a header past 32 bits", signed_file(copy_under("4294967302 0 obj")), false, false,
         std::nullopt},
        {"unlisted copy under a header past 64 bits", signed_file(copy_under("18446744073709551622 0 obj")), false,
         false, std::nullopt},
        {"unlisted copy under a header with a signed generation", signed_header_signed, false, false, std::nullopt},
        {"unlisted copy under a header with a signed generation, padding edited", signed_header_forged, false, false,
         std::nullopt},
        {"unlisted copy under a header with signs and leading zeros", signed_file(copy_under("+6 +00 obj")), false,
         false, std::nullopt},
        {"unlisted copy under a header with a signed generation after a line end", signed_file(copy_under("6\n-0 obj")),
         false, false, std::nullopt},
        {"unlisted copy under a header with a vertical tab", signed_file(copy_under("6 0\vobj")), false, false,
         std::nullopt},
        // startxref names the table, which lists the first copy.
        {"copy under a header with a signed generation, not listed", signed_file(copy_under("6 -0 obj", Copy::Unlisted)),
         false, false, true},
        {"copy under a header with a negative generation, listed", signed_file(copy_under("6 -1 obj", Copy::Listed)),
         false, false, true},
        {"copy under a header with a vertical tab, listed", tabbed_signed, false, false, true},
        {"copy under a header with a vertical tab, listed, padding edited", tabbed_forged, false, false, false},
        // The content's /Length, however it fails to end at an endstream,
        // makes the content run to the end of the file.
        {"string over the dictionary, short length", short_signed, false, false, true},
        {"string over the dictionary, short length, case changed", short_forged, false, false, true},
        {"string over the dictionary, zero length", signed_file(string_over_dictionary(direct("/Length 0"))), false,
         false, true},
        {"string over the dictionary, no length", signed_file(string_over_dictionary(direct(""))), false, false, true},
        {"string over the dictionary, a name for a length", signed_file(string_over_dictionary(direct("/Length /L"))),
         false, false, true},
        {"string over the dictionary, an array for a length",
         signed_file(string_over_dictionary([](std::size_t size) { return "/Length [" + std::to_string(size) + "]"; })),
         false, false, true},
        {"string over the dictionary, a length no object holds",
         signed_file(string_over_dictionary(direct("/Length 9 0 R"))), false, false, true},
        {"string over the dictionary, a reference to a reference", chained_signed, false, false, true},
        {"string over the dictionary, a reference to a reference, case changed", chained_forged, false, false, true},
        {"unfiltered content ending inside a string", open_string_signed, false, false, true},
        {"unfiltered content ending inside a string, case changed", open_string_forged, false, false, true},
        {"unfiltered content ending inside an inline image", open_image_signed, false, false, true},
        {"unfiltered content ending inside an inline image, case changed", open_image_forged, false, false, true},
        {"inline image sized by its dictionary in unfiltered content", signed_file(zeros_placeholder(with_image.bytes)),
         true, true, true},
        // Only a stream that some reader may run as content reads on: data
        // that every reference names as such keep their length. After the
        // store no signature is whole.
        {"an output profile left open, then closed by a store", with_store(signed_file(open_data(intent))), true,
         false, false},
        {"an output profile that is also page content, left open, then closed", profile_content_stored, false,
         false, false},
        {"an output profile that is also page content, left open, then closed, case changed", profile_content_forged,
         false, false, false},
        {"the profile of an /ICCBased space of its own, left open, then closed",
         with_store(signed_file(open_data("", "6 0 R", "/ColorSpace << /CS0 8 0 R >>", {"[/ICCBased 7 0 R]"}))),
         true, false, false},
        // The store's list, an object of its own, and the store are left
        // behind by the next store.
        {"a certificate of a store left open, then closed by the next store",
         with_store(signed_file(open_data("/DSS 9 0 R", "6 0 R", "", {"[7 0 R]", "<< /Certs 8 0 R >>"}))), true,
         false, false},
        {"data nothing refers to, left open, then closed", with_store(signed_file(open_data(""))), false, false,
         false},
        {"a cross-reference stream left open, then closed", with_store(signed_file(open_cross_reference_stream())),
         true, false, false},
        {"Flate content whose stored block runs over the dictionary", flate_signed, false, false, true},
        {"Flate content whose stored block runs over the dictionary, case changed", flate_forged, false, false, true},
        {"content through DCT before the dictionary", dct_content_signed, false, false, true},
        {"content through Flate and JPX before the dictionary", jpx_content_signed, false, false, true},
        {"a JPEG image also drawn as content", image_as_content_signed, false, false, true},
        {"a JPEG image drawn as content through the first of two /Contents", first_contents_signed, false, false,
         true},
        {"a JPEG image drawn as content through a negative reference", wrapped_contents_signed, false, false, true},
        {"a scanned page drawn from a JPEG image", scan_signed, true, true, true},
        {"a page with a JPEG thumbnail without /Subtype", thumbnail_signed, true, true, true},
        {"a JPEG thumbnail without /Subtype also drawn through /XObject", bare_resource_signed, false, false, true},
        {"an inline JPEG read on past an end mark in its comment", inline_jpeg_signed, false, false, true},
        {"an inline JPEG read on past an end mark in its comment, case changed", inline_jpeg_forged, false, false,
         true},
        {"copy under a header after a % in a string, rebuilt", percent_signed, false, false, true},
        {"copy under a header after a % in a string, rebuilt, case changed", percent_forged, false, false, true},
        {"page left open before its endobj", signed_file(page_left_open()), false, false, true},
        {"cross-reference stream", in_xref_signed, false, false, true},
        {"cross-reference stream, padding edited", in_xref_forged, false, false, false},
        {"annotation", freetext_signed, false, false, true},
        {"annotation, padding edited", freetext_forged, false, false, false},
        // Nothing signed follows the container: the digest and the
        // signature still verify, the document is not whole.
        {"honest, padding edited", padding(honest, honest_signed, "DEADBEEF"), true, false, false},
        // The gap holds hexadecimal digits alone, an even number of them,
        // in either case: white space or half a byte is signed by no one
        // (pdfsig, which pads the half byte, calls the odd count whole).
        {"honest, white space in the padding", padding(honest, honest_signed, "\n\n"), true, false, false},
        {"honest, an odd number of digits", odd_signed, true, false, true},
        {"honest, in upper case", upper_signed, true, true, true},
        // A comment before the value, a second use of the dictionary, or
        // an annotation type of its own, each alone.
        {"comment before the value",
         signed_file(plain("", "[4 0 R]",
                           std::regex_replace(signature_dictionary("adbe.pkcs7.detached", "Sig", 2048),
                                              std::regex("/Contents <"), "/Contents % value\n<"))),
         false, false, true},
        {"in a name tree", signed_file(plain("/Names << /Dests << /Names [(s) 5 0 R] >> >>")), false, false, true},
        {"with a /Subtype",
         signed_file(plain("", "[4 0 R]",
                           std::regex_replace(signature_dictionary("adbe.pkcs7.detached", "Sig", 2048),
                                              std::regex("^<< "), "<< /Subtype /Widget "))),
         false, false, true},
        {"a permission", signed_file(plain("/Perms << /DocMDP 5 0 R >>")), true, true, true},
        // The byte range resolved, as readers read it.
        {"a byte range through a reference", signed_file(indirect_range()), true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reports = json_reports(c.file);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(json_flag(reports[0], "is_valid"), c.valid) << reports[0];
        EXPECT_EQ(json_flag(reports[0], "digest_valid"), c.valid);
        EXPECT_EQ(json_flag(reports[0], "covers_whole_document"), c.whole);
        EXPECT_NE(reports[0].find("\"signer\":\"CN=Test Signer"), std::string::npos);
        if (c.pdfsig_whole) {
            EXPECT_EQ(pdfsig_total(*dir_, c.file), *c.pdfsig_whole);
        }
    }
}

}  // namespace
