// Signatures made by the library, read back by its verifier and by pdfsig:
// a signed file, a second signature over it, a later update and a byte
// changed inside the ranges; then files forged from a signed one, which
// readers show with other content while the signed bytes stay as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <regex>
#include <string>

#include "folivant.h"
#include "pdf/sign/signer.hpp"
#include "render/image_fixture.hpp"
#include "support/raw_pdf.hpp"
#include "support/signing.hpp"
#include "support/test_fonts.hpp"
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

// The host's signer for pdf_sign_with: `user` is the signer holding the key.
int32_t host_signs(void* user, const uint8_t* data, size_t data_len, uint8_t* out, size_t out_cap, size_t* out_len) {
    const auto* signer = static_cast<const folivant::pdf::sign::Signer*>(user);
    const auto value = folivant::pdf::sign::rsa_sha256_sign(signer->key.get(), {data, data_len});
    if (!value || value->size() > out_cap) return 1;
    std::copy(value->begin(), value->end(), out);
    *out_len = value->size();
    return 0;
}

// Signed visibly, text and `picture` in a box on the first page, through
// the host's signer.
Bytes sign_visibly(const Bytes& input, const fvtest::TestIdentity& id, const Bytes& picture) {
    const auto signer = folivant::pdf::sign::Signer::from_pkcs8_der(id.key_der, id.cert_der);
    if (!signer) return {};
    pdf_sign_options options{};
    options.visible = 1;
    const double rect[4] = {300, 100, 500, 180};
    std::copy(std::begin(rect), std::end(rect), options.rect);
    options.text = "Signed with a picture";
    options.image = picture.data();
    options.image_len = picture.size();
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(pdf_sign_with(input.data(), input.size(), id.cert_der.data(), id.cert_der.size(), nullptr, nullptr, 0,
                            &options, host_signs, const_cast<folivant::pdf::sign::Signer*>(&*signer), &out, &len),
              0)
        << pdf_last_error_message();
    return out ? take(out, len) : Bytes{};
}

// The library's own PDF/A-2b document with a line in an embedded TrueType
// subset: its output profile and font program are written unfiltered.
Bytes pdfa_document() {
    PdfDocument* doc = pdf_document_new();
    EXPECT_EQ(pdf_document_pdfa_level(doc, 1), 0);
    std::int32_t font = -1;
    EXPECT_EQ(pdf_document_add_font_file(doc, fvtest::fonts::kDejaVuSans.c_str(), &font), 0);
    EXPECT_EQ(pdf_document_add_page(doc), 0);
    EXPECT_EQ(pdf_page_show_text(doc, font, "Signed (in) PDF/A", 0, 14, 72, 700), 0);
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(pdf_document_write(doc, &out, &len), 0) << pdf_last_error_message();
    pdf_document_free(doc);
    return take(out, len);
}

// The file given a security store holding the identity's certificate.
Bytes with_store(const Bytes& file, const fvtest::TestIdentity& id) {
    const std::uint8_t* certs[] = {id.cert_der.data()};
    const std::size_t lens[] = {id.cert_der.size()};
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(pdf_add_dss(file.data(), file.size(), certs, lens, 1, nullptr, nullptr, 0, &out, &len), 0)
        << pdf_last_error_message();
    return out ? take(out, len) : Bytes{};
}

// A line in a registered font stamped on the first page, saved as an
// incremental update: the font program is written unfiltered.
Bytes stamped(const Bytes& file) {
    PdfEditable* doc = pdf_editable_load(file.data(), file.size());
    EXPECT_NE(doc, nullptr);
    if (doc == nullptr) return {};
    std::int32_t font = -1;
    std::int32_t placed = 0;
    EXPECT_EQ(pdf_editable_add_font_file(doc, fvtest::fonts::kDejaVuSerif.c_str(), &font), 0);
    EXPECT_EQ(pdf_editable_place_text_font(doc, 0, "Stamped (after) signing", 0, font, 72, 600, 12, 0, 0, 0, 0,
                                           &placed),
              0)
        << pdf_last_error_message();
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(pdf_editable_to_bytes_incremental(doc, file.data(), file.size(), &out, &len), 0)
        << pdf_last_error_message();
    pdf_editable_free(doc);
    return out ? take(out, len) : Bytes{};
}

// A document timestamp, issued by the identity itself.
Bytes timestamped(const Bytes& file, const fvtest::TestIdentity& id) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(pdf_timestamp(file.data(), file.size(), id.key_der.data(), id.key_der.size(), id.cert_der.data(),
                            id.cert_der.size(), nullptr, &out, &len),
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
    const Bytes jpeg = fvtest::encode_jpeg(64, 48, 3, false, [](int x, int y, int c) {
        return static_cast<std::uint8_t>(c == 0 ? x * 4 : c == 1 ? y * 5 : 90);
    });

    // One PDF/A document of our own through every road that appends to a
    // signed file, in turn: its unfiltered profile and font programs are
    // data, which the bytes of later updates do not make reach over a gap.
    const Bytes pdfa_signed = sign(pdfa_document(), fvtest::test_identity(0), 1);
    const Bytes pdfa_stored = with_store(pdfa_signed, fvtest::test_identity(0));
    const Bytes pdfa_stamped = stamped(pdfa_stored);
    const Bytes pdfa_again = sign_visibly(pdfa_stamped, fvtest::test_identity(1), jpeg);
    const Bytes pdfa_timestamped = timestamped(pdfa_again, fvtest::test_identity(1));

    using Reports = std::vector<std::pair<bool, bool>>;
    struct Case {
        std::string name;
        Bytes file;
        Reports expected;
        std::optional<Reports> pdfsig = {};  // none: as expected
    };
    const std::vector<Case> cases{
        {"signed once", once, {{true, true}}},
        {"signed twice", twice, {{true, false}, {true, true}}},
        {"updated after the second", Bytes(later.begin(), later.end()), {{true, false}, {true, false}}},
        {"byte changed inside the ranges", flipped, {{false, false}, {false, true}}},
        {"signed visibly with a JPEG picture", sign_visibly(one_page(), fvtest::test_identity(0), jpeg),
         {{true, true}}},
        {"PDF/A signed", pdfa_signed, {{true, true}}},
        {"PDF/A signed, given a security store", pdfa_stored, {{true, false}}},
        {"PDF/A signed, given a store, stamped", pdfa_stamped, {{true, false}}},
        {"PDF/A signed, given a store, stamped, signed with a JPEG picture", pdfa_again,
         {{true, false}, {true, true}}},
        // pdfsig lists a document timestamp but does not check it.
        {"PDF/A signed, given a store, stamped, signed with a JPEG picture, timestamped", pdfa_timestamped,
         {{true, false}, {true, false}, {true, true}},
         Reports{{true, false}, {true, false}, {false, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verified(c.file), c.expected);
        EXPECT_EQ(pdfsig_view(dir, c.file), c.pdfsig.value_or(c.expected));
    }
}

// The pieces of the last signature of a file signed by the library.
struct Signed {
    std::string file;
    std::size_t b = 0, c = 0, d = 0;  // its byte range [0 b c d]
    std::uint32_t number = 0;         // the signature dictionary's object
    std::size_t dict_begin = 0, dict_end = 0;  // its header to the end of endobj
    std::string content;              // the page's content stream, "q 0 R"
    std::size_t startxref = 0;
    std::string root;

    explicit Signed(const Bytes& bytes) : file(bytes.begin(), bytes.end()) {
        std::smatch m;
        const std::size_t range_at = file.rfind("/ByteRange [");
        const std::string range_text = file.substr(range_at);
        EXPECT_TRUE(std::regex_search(range_text, m, std::regex(R"(/ByteRange \[0 (\d+) (\d+) (\d+))")));
        b = std::stoul(m[1]);
        c = std::stoul(m[2]);
        d = std::stoul(m[3]);
        const std::size_t header = file.rfind(" 0 obj", range_at);
        dict_begin = file.rfind('\n', header) + 1;
        number = static_cast<std::uint32_t>(std::stoul(file.substr(dict_begin, header - dict_begin)));
        dict_end = file.find("endobj", range_at) + 6;
        EXPECT_TRUE(std::regex_search(file, m, std::regex(R"(/Contents (\d+ 0) R)")));
        content = m[1];
        startxref = std::stoul(file.substr(file.rfind("startxref") + 10));
        const std::string tail = file.substr(file.rfind("trailer"));
        EXPECT_TRUE(std::regex_search(tail, m, std::regex(R"(/Root (\d+ 0 R))")));
        root = m[1];
    }
};

// A content stream of its own under the page's content number: a blue
// square where the signed page has a black one.
std::string new_content(const Signed& s) {
    const std::string ops = "0 0 1 rg 300 300 200 200 re f\n";
    return s.content + " obj\n<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops +
           "endstream\nendobj\n";
}

// Signature wrapping: the second range moves to the end of the file behind
// new bytes. Where the signed startxref points, a new cross-reference
// section now stands; it lists the new page content and a copy of the
// signature dictionary whose byte range names the moved range. Every byte
// the signature covers is still there, in order.
std::string wrapped(const Signed& s) {
    // The objects in front of the gap, each at its last header.
    std::map<std::uint32_t, std::size_t> offsets;
    const std::string first = s.file.substr(0, s.b);
    const std::regex header(R"((\d+) 0 obj)");
    for (auto it = std::sregex_iterator(first.begin(), first.end(), header); it != std::sregex_iterator(); ++it) {
        offsets[static_cast<std::uint32_t>(std::stoul((*it)[1]))] = static_cast<std::size_t>(it->position());
    }
    const std::uint32_t size = offsets.rbegin()->first + 1;
    const std::uint32_t content_number = static_cast<std::uint32_t>(std::stoul(s.content));
    // The old gap, then blanks up to where the signed startxref points.
    const std::string lead = s.file.substr(s.b, s.c - s.b) + std::string(s.startxref - s.c, ' ');
    const std::size_t xref_size = ("xref\n0 " + std::to_string(size) + "\n").size() + 20 * std::size_t{size};
    const std::string trailer = "trailer\n<< /Size " + std::to_string(size) + " /Root " + s.root + " >>\n";
    const std::string content = new_content(s);
    const auto build = [&](std::size_t moved_c) {
        auto at = offsets;
        at[content_number] = s.b + lead.size() + xref_size + trailer.size();
        at[s.number] = at[content_number] + content.size();
        std::string xref = "xref\n0 " + std::to_string(size) + "\n";
        for (std::uint32_t n = 0; n < size; ++n) {
            xref += at.contains(n) && n != 0 ? fvtest::RawPdf::entry(at[n], 'n') : "0000000000 65535 f\r\n";
        }
        std::string copy = s.file.substr(s.dict_begin, s.dict_end - s.dict_begin);
        const std::size_t range_at = copy.find("/ByteRange [");
        std::string range = "/ByteRange [0 " + std::to_string(s.b) + " " + std::to_string(moved_c) + " " +
                            std::to_string(s.d) + "]";
        range.resize(copy.find(']', range_at) + 1 - range_at, ' ');
        copy.replace(range_at, range.size(), range);
        return lead + xref + trailer + content + copy + "\n";
    };
    const std::size_t moved_c = s.b + build(0).size();
    const std::string gap = build(moved_c);
    EXPECT_EQ(s.b + gap.size(), moved_c);
    return first + gap + s.file.substr(s.c);
}

// Written into the unsigned gap, after the container and within the same
// length: the dictionary closes there and the page's content follows. A
// reader that rebuilds the cross-reference data takes the later object.
std::string injected(const Signed& s) {
    std::string gap = s.file.substr(s.b, s.c - s.b);
    std::size_t container_end = gap.find_last_not_of("0>") + 1;
    container_end += container_end % 2;
    const std::string text = "> >>\nendobj\n" + new_content(s) + "%";
    gap.replace(container_end, text.size(), text);
    return s.file.substr(0, s.b) + gap + s.file.substr(s.c);
}

// A file whose startxref points nowhere: readers rebuild its
// cross-reference data from the objects they find.
Bytes damaged(Bytes file) {
    const std::string text(file.begin(), file.end());
    for (std::size_t at = text.rfind("startxref") + 10; at < text.size() && text[at] != '\n'; ++at) file[at] = '1';
    return file;
}

// What pikepdf (qpdf) reads as the page's content.
std::string page_content(const fvtest::TempDir& dir, const std::string& file) {
    const auto path = dir.file("forged.pdf");
    fvtest::write_file(path, file);
    const auto r = fvtest::run_python(R"(
import pikepdf, sys
with pikepdf.open(sys.argv[1]) as pdf:
    print(pdf.pages[0].Contents.read_bytes().decode().strip())
)",
                                      {path.string()});
    return r.out;
}

TEST(SignThenVerify, ForgeriesAroundTheSignedBytesNeverVerify) {
    if (!fvtest::identities_available()) GTEST_SKIP() << "openssl missing";
    FV_REQUIRE_TOOL("pdfsig");
    fvtest::TempDir dir;
    const Signed plain(sign(one_page(), fvtest::test_identity(0), 0));
    const Bytes damaged_signed = sign(damaged(one_page()), fvtest::test_identity(0), 0);
    ASSERT_FALSE(damaged_signed.empty());
    const Signed repaired(damaged_signed);
    // Signed as they are, both verify.
    EXPECT_EQ(verified(Bytes(plain.file.begin(), plain.file.end())), (std::vector<std::pair<bool, bool>>{{true, true}}));
    EXPECT_EQ(verified(damaged_signed), (std::vector<std::pair<bool, bool>>{{true, true}}));

    struct Case {
        std::string name;
        std::string file;
        std::string shown;  // what readers show as the page's content
    };
    const std::vector<Case> cases{
        // The forgery works: readers show the new content.
        {"signature wrapping", wrapped(plain), "0 0 1 rg 300 300 200 200 re f\n"},
        // The signing update of a repaired file lists every object, so
        // readers repair nothing and keep showing the signed content.
        {"content in the gap of a repaired file", injected(repaired), "50 50 100 100 re\nf\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(page_content(dir, c.file), c.shown);
        const Bytes file(c.file.begin(), c.file.end());
        EXPECT_EQ(verified(file), (std::vector<std::pair<bool, bool>>{{false, false}}));
        // pdfsig checks the signature alone, but sees that the document is
        // not covered whole.
        const auto seen = pdfsig_view(dir, file);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_FALSE(seen[0].second);
    }
}

// A page whose content's /Length ends short of its endstream: readers look
// for the end their own way, and some read on over whatever follows, an
// appended signature's gap among it. No signing road writes a signature
// there; once a complete save has rewritten the length, it signs.
TEST(SignThenVerify, NoSignatureWhereAStreamRunsOverTheGap) {
    if (!fvtest::identities_available()) GTEST_SKIP() << "openssl missing";
    fvtest::RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    const std::size_t content_at = pdf.obj(4, "<< /Length 7 >>\nstream\n0 0 1 rg 300 300 200 200 re f\nendstream");
    pdf.table("<< /Size 5 /Root 1 0 R >>");
    const Bytes file = pdf.data();
    const auto& id = fvtest::test_identity(0);
    const std::string named = "object 4 at byte " + std::to_string(content_at) + " reaches over where the signature";
    const auto refused = [&](std::int32_t status) {
        const std::string message = pdf_last_error_message();
        EXPECT_EQ(status, PDF_STATUS_SIGN);
        EXPECT_NE(message.find(named), std::string::npos) << message;
        EXPECT_NE(message.find("save the document completely first"), std::string::npos) << message;
    };
    std::uint8_t* out = nullptr;
    std::uint8_t* to_sign = nullptr;
    std::size_t len = 0;
    std::size_t to_sign_len = 0;
    refused(pdf_sign(file.data(), file.size(), id.key_der.data(), id.key_der.size(), id.cert_der.data(),
                     id.cert_der.size(), nullptr, nullptr, nullptr, 1, &out, &len));
    refused(pdf_sign_begin(file.data(), file.size(), nullptr, &out, &len, &to_sign, &to_sign_len));
    refused(pdf_timestamp_begin(file.data(), file.size(), &out, &len, &to_sign, &to_sign_len));
    EXPECT_EQ(out, nullptr);

    PdfEditable* doc = pdf_editable_load(file.data(), file.size());
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(pdf_editable_to_bytes(doc, &out, &len), 0) << pdf_last_error_message();
    pdf_editable_free(doc);
    const Bytes signed_file = sign(take(out, len), id, 1);
    EXPECT_EQ(verified(signed_file), (std::vector<std::pair<bool, bool>>{{true, true}}));
}

// A page whose second content stream is JPEG data: some readers run what
// that decodes to as content and read on through the decoder, past the
// stream, over whatever follows. No signing road writes a signature after
// it, nor after a complete save, which writes the stream as it stands;
// one that nothing uses is dropped by optimising first, as the message
// says. A page of photos drawn as images signs, twice, and verifies as
// pdfsig sees it.
TEST(SignThenVerify, ContentThroughAnImageFilterIsNotSigned) {
    if (!fvtest::identities_available()) GTEST_SKIP() << "openssl missing";
    FV_REQUIRE_TOOL("pdfsig");
    const Bytes jpeg = fvtest::encode_jpeg(64, 48, 3, false, [](int x, int y, int c) {
        return static_cast<std::uint8_t>(c == 0 ? x * 4 : c == 1 ? y * 5 : 90);
    });
    const auto& id = fvtest::test_identity(0);
    // A page of `contents`, and JPEG data in object 5.
    const auto jpeg_file = [&](const std::string& contents) {
        fvtest::RawPdf pdf;
        pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + contents + " >>");
        pdf.obj(4, "<< /Length 27 >>\nstream\n0 0 1 rg 10 10 100 100 re f\nendstream");
        pdf.obj(5, "<< /Filter /DCTDecode /Length " + std::to_string(jpeg.size()) + " >>\nstream\n" +
                       std::string(jpeg.begin(), jpeg.end()) + "\nendstream");
        pdf.table("<< /Size 6 /Root 1 0 R >>");
        return pdf.data();
    };
    const auto refused = [&](std::int32_t status, const Bytes& file) {
        const std::string text(file.begin(), file.end());
        const std::string named = "object 5 at byte " + std::to_string(text.find("5 0 obj")) + " reaches over";
        const std::string message = pdf_last_error_message();
        EXPECT_EQ(status, PDF_STATUS_SIGN);
        EXPECT_NE(message.find(named), std::string::npos) << message;
        EXPECT_NE(message.find("image filter"), std::string::npos) << message;
        EXPECT_NE(message.find("a complete save writes the stream's data and filters as they are, so it does not make "
                               "the file signable"),
                  std::string::npos)
            << message;
    };
    std::uint8_t* out = nullptr;
    std::uint8_t* to_sign = nullptr;
    std::size_t len = 0;
    std::size_t to_sign_len = 0;
    const Bytes file = jpeg_file("[4 0 R 5 0 R]");
    refused(pdf_sign(file.data(), file.size(), id.key_der.data(), id.key_der.size(), id.cert_der.data(),
                     id.cert_der.size(), nullptr, nullptr, nullptr, 1, &out, &len),
            file);
    refused(pdf_sign_begin(file.data(), file.size(), nullptr, &out, &len, &to_sign, &to_sign_len), file);
    refused(pdf_timestamp_begin(file.data(), file.size(), &out, &len, &to_sign, &to_sign_len), file);
    PdfEditable* doc = pdf_editable_load(file.data(), file.size());
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(pdf_editable_to_bytes(doc, &out, &len), 0) << pdf_last_error_message();
    pdf_editable_free(doc);
    const Bytes saved = take(out, len);
    out = nullptr;
    refused(pdf_sign(saved.data(), saved.size(), id.key_der.data(), id.key_der.size(), id.cert_der.data(),
                     id.cert_der.size(), nullptr, nullptr, nullptr, 1, &out, &len),
            saved);
    EXPECT_EQ(out, nullptr);

    const Bytes unused_file = jpeg_file("4 0 R");
    EXPECT_EQ(pdf_sign(unused_file.data(), unused_file.size(), id.key_der.data(), id.key_der.size(),
                       id.cert_der.data(), id.cert_der.size(), nullptr, nullptr, nullptr, 1, &out, &len),
              PDF_STATUS_SIGN);
    EXPECT_NE(std::string(pdf_last_error_message())
                  .find("nothing the document uses refers to it, so optimising the document (which drops what "
                        "nothing uses) before a complete save makes the file signable"),
              std::string::npos)
        << pdf_last_error_message();
    doc = pdf_editable_load(unused_file.data(), unused_file.size());
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(pdf_editable_optimize(doc), 0);
    ASSERT_EQ(pdf_editable_to_bytes(doc, &out, &len), 0) << pdf_last_error_message();
    pdf_editable_free(doc);
    const Bytes optimised = sign(take(out, len), id, 0);
    fvtest::TempDir dir;
    EXPECT_EQ(verified(optimised), (std::vector<std::pair<bool, bool>>{{true, true}}));
    EXPECT_EQ(pdfsig_view(dir, optimised), verified(optimised));

    PdfDocument* photos = pdf_document_new();
    std::int32_t image = -1;
    ASSERT_EQ(pdf_document_add_image_jpeg(photos, jpeg.data(), jpeg.size(), &image), 0);
    for (int page = 0; page < 2; ++page) {
        ASSERT_EQ(pdf_document_add_page(photos), 0);
        ASSERT_EQ(pdf_page_draw_image(photos, image, 50, 300, 512, 384), 0);
    }
    ASSERT_EQ(pdf_document_write(photos, &out, &len), 0);
    pdf_document_free(photos);
    const Bytes once = sign(take(out, len), id, 0);
    const Bytes twice = sign(once, fvtest::test_identity(1), 1);
    EXPECT_EQ(verified(once), (std::vector<std::pair<bool, bool>>{{true, true}}));
    EXPECT_EQ(verified(twice), (std::vector<std::pair<bool, bool>>{{true, false}, {true, true}}));
    EXPECT_EQ(pdfsig_view(dir, twice), verified(twice));
}

}  // namespace
