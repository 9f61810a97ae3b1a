// A document that claims PDF/A stays PDF/A through the calls that change
// it: the builder's document of every level through chains of edits,
// complete and incremental saves, signatures and a security store, every
// output checked by veraPDF in one run; what a call would break instead is
// refused with the document unchanged. Converting again keeps the metadata
// it does not own, and a merged document's attachments stay behind.

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>

#include "folivant.h"
#include "images/png_decode.hpp"
#include "loaded.hpp"
#include "pdf/redact/redact.hpp"
#include "pdf/sign/cms.hpp"
#include "pdf/sign/signer.hpp"
#include "support/png_fixture.hpp"
#include "support/signing.hpp"
#include "support/test_fonts.hpp"
#include "support/tools.hpp"

using namespace folivant;
using fvtest::edit::EditableDoc;
using fvtest::edit::load;

namespace {

using Bytes = cos::Bytes;

// 4 x 2 RGBA pixels, the left half half transparent.
Bytes rgba_png() {
    // The pixels go in row by row as raw RGBA, four bytes each, so the two rows of four pixels
    // come to 32 bytes.
    Bytes rows;
    for (int y = 0; y < 2; ++y) {
        // Pixels at x 0 and 1 take alpha 128 and those at x 2 and 3 take 255, so every picture
        // drawn from this PNG carries partial transparency.
        for (int x = 0; x < 4; ++x) rows.insert(rows.end(), {20, 120, 220, static_cast<std::uint8_t>(x < 2 ? 128 : 255)});
    }
    fvtest::PngSpec spec;
    spec.width = 4;
    spec.height = 2;
    // PNG colour type 6 is truecolour with alpha, matching the four bytes laid down for each
    // pixel.
    spec.color_type = 6;
    spec.rows = rows;
    return fvtest::make_png(spec);
}

// The header of a 2 x 2 CMYK JPEG (what is read of it when it is placed).
Bytes cmyk_jpeg() {
    return {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x14, 0x08, 0x00, 0x02, 0x00, 0x02, 0x04, 0x01, 0x11, 0x00,
            0x02, 0x11, 0x00, 0x03, 0x11, 0x00, 0x04, 0x11, 0x00, 0xFF, 0xD9};
}

// Turns library bytes into a std::string, the form in which every chain step passes its file
// along.
std::string text(const Bytes& bytes) { return fvtest::text(bytes); }

// The invoice XML is handed to pdf_document_facturx verbatim, so the Factur-X metadata check
// expects it to be embedded as factur-x.xml.
const std::string invoice_xml = "<rsm:CrossIndustryInvoice>INV-74</rsm:CrossIndustryInvoice>";

// What a level's documents are built as and converted to.
struct Level {
    std::string name;
    // Values 0 to 7 are passed straight to pdf_document_pdfa_level; the level constants below use
    // 0 for 1b through 7 for 4f, and 8 skips that call.
    std::uint32_t host = 0;  // pdf_document_pdfa_level; 8 claims nothing
    // The level the converted step asks convert_to_pdfa for; a value of A4 or above also makes the
    // chain test expect a %PDF-2.0 header.
    PdfaLevel convert = PdfaLevel::A2b;
    // When set, pdf_document_facturx replaces the pdfa_level call; host still decides whether
    // notes.txt is attached.
    bool facturx = false;
    bool form = false;  // a text field and a check box that is on
    // An empty value passes nullptr to the text field call, so the field starts with no value of
    // its own.
    std::string value = "";  // its value, drawn in the registered font
};

// One page of text in an embedded font and a picture with alpha; an
// embedded file where the level takes any (PDF/A-3, 4f); a Factur-X
// invoice's XML and metadata.
std::string built(const Level& level, const Bytes& font, const Bytes& png) {
    // EXPECT rather than ASSERT lets a failing call be reported while the function still frees the
    // document and returns a file.
    PdfDocument* doc = pdf_document_new();
    int32_t font_id = -1;
    int32_t image_id = -1;
    // The title "Chains" is what the metadata test later reads back as dc:title of the Factur-X
    // invoice.
    EXPECT_EQ(pdf_document_set_info(doc, "Chains", "Ann", nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(pdf_document_add_page_sized(doc, 300, 200), 0);
    EXPECT_EQ(pdf_document_add_font(doc, font.data(), font.size(), &font_id), 0);
    // The text starts at (20, 150) in size 14; the redacted step's rectangle {15, 145, 60, 170}
    // covers its beginning.
    EXPECT_EQ(pdf_page_show_text(doc, font_id, "Archived words", 0, 14, 20, 150), 0);
    EXPECT_EQ(pdf_document_add_image_png(doc, png.data(), png.size(), &image_id), 0);
    EXPECT_EQ(pdf_page_draw_image(doc, image_id, 20, 20, 80, 40), 0);
    if (level.form) {
        // The field is named "name", which the filled and refilled steps fill and the refusal
        // cases target.
        EXPECT_EQ(pdf_document_text_field(doc, "name", 0, level.value.empty() ? nullptr : level.value.c_str(), 150, 100,
                                          290, 125, 11),
                  0);
        // The check box "agree" is created on, so flattening has a check mark to draw.
        EXPECT_EQ(pdf_document_checkbox(doc, "agree", 0, 1, 260, 60, 280, 80), 0);
    }
    if (level.facturx) {
        // Factur-X takes priority over host, so the facturx level never reaches the pdfa_level
        // call.
        EXPECT_EQ(pdf_document_facturx(doc, reinterpret_cast<const uint8_t*>(invoice_xml.data()), invoice_xml.size(), 3),
                  0);
    } else if (level.host <= 7) {
        EXPECT_EQ(pdf_document_pdfa_level(doc, level.host), 0);
    }
    // Hosts 3, 4 and 7 are 3b, 3a and 4f; the facturx level has host 3 and so also gets notes.txt,
    // and the merged-attachments test relies on l3b carrying it.
    if (level.host == 3 || level.host == 4 || level.host == 7) {
        const std::string notes = "notes of the archived document";
        EXPECT_EQ(pdf_document_attach_file(doc, "notes.txt", "text/plain", reinterpret_cast<const uint8_t*>(notes.data()),
                                           notes.size(), 3, "Notes"),
                  0);
    }
    uint8_t* out = nullptr;
    size_t len = 0;
    // On a failed write the returned string is empty, which the chain test's emptiness assertion
    // then catches.
    EXPECT_EQ(pdf_document_write(doc, &out, &len), 0) << pdf_last_error_message();
    std::string file(reinterpret_cast<char*>(out), len);
    // Buffers from the library go back through pdf_buffer_free with their length instead of being
    // deleted here.
    pdf_buffer_free(out, len);
    pdf_document_free(doc);
    return file;
}

// Writes the whole document anew; on error it records a test failure and returns an empty string
// instead of throwing.
std::string complete(const EditableDoc& doc) {
    const auto bytes = doc.to_bytes();
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message());
    return bytes ? text(*bytes) : std::string();
}

// Appends an update to base, so base must be the exact bytes the document was loaded from, as each
// incremental step ensures.
std::string incremental(const EditableDoc& doc, const std::string& base) {
    const auto bytes = doc.to_bytes_incremental(cos::as_bytes(base));
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message());
    return bytes ? text(*bytes) : std::string();
}

void set_info(EditableDoc& doc) {
    // The title holds characters outside ASCII, and ModDate is a PDF date string, so claimed files
    // must carry both into their metadata.
    for (const auto& [key, value] : {std::pair{"Title", "Nouveau titre – ü"}, {"Author", "Bo"},
                                     {"ModDate", "D:20240102120000Z"}}) {
        const auto set = doc.set_info(key, value);
        // Here the error is streamed as it is, unlike the other results, which go through
        // message().
        EXPECT_TRUE(set) << key << ": " << (set ? "" : set.error());
    }
}

// Signs with the shared test identity's PKCS#8 key and certificate; leaving visible empty gives an
// invisible signature.
std::string signed_file(const std::string& in, std::optional<pdf::sign::VisibleSignature> visible = {}) {
    const auto& id = fvtest::test_identity();
    const auto signer = pdf::sign::Signer::from_pkcs8_der(id.key_der, id.cert_der);
    EXPECT_TRUE(signer);
    // An empty string stands for failure, as in the other helpers, so the chain stops at the
    // assertion that follows each step.
    if (!signer) return {};
    pdf::sign::SignOptions options;
    options.visible = std::move(visible);
    const auto out = pdf::sign::sign(cos::as_bytes(in), *signer, options);
    EXPECT_TRUE(out) << (out ? "" : out.error().message());
    return out ? text(*out) : std::string();
}

// One call of a chain: the file in, the file out, and the text it drew
// (which pdftotext shows).
struct Step {
    std::string name;
    // Takes the previous step's output and the row's level; only converted reads the level.
    std::function<std::string(const std::string&, const Level&)> run;
    // An empty shows skips the pdftotext check for that step.
    std::string shows = "";
};

// Merges the document with a second load of its own bytes, doubling its pages, and saves it whole.
const Step merged{"merged", [](const std::string& in, const Level&) {
                      auto doc = load(in);
                      EXPECT_TRUE(doc.merge(load(in)));
                      return complete(doc);
                  }};
// Sets the same information as info_saved but appends it as an incremental update to the input.
const Step info_updated{"info-updated", [](const std::string& in, const Level&) {
                            auto doc = load(in);
                            set_info(doc);
                            return incremental(doc, in);
                        }};
const Step info_saved{"info-saved", [](const std::string& in, const Level&) {
                          auto doc = load(in);
                          set_info(doc);
                          return complete(doc);
                      }};
const Step converted{"converted", [](const std::string& in, const Level& level) {
                         auto doc = load(in);
                         const auto done = doc.convert_to_pdfa(level.convert);
                         EXPECT_TRUE(done) << (done ? "" : done.error().message());
                         return complete(doc);
                     }};
// Asking for object streams; the PDF/A-1b row swaps this step for optimised, as the refusal cases
// show compact is refused there.
const Step compacted{"compacted", [](const std::string& in, const Level&) {
                         auto doc = load(in);
                         EXPECT_TRUE(doc.set_compact(true));
                         return complete(doc);
                     }};
const Step optimised{"optimised", [](const std::string& in, const Level&) {
                         auto doc = load(in);
                         doc.optimize();
                         return complete(doc);
                     }};
// image_fault must report nothing for the claimed document before the picture goes onto page 0 at
// (150, 20), 80 by 40.
const Step picture{"picture", [](const std::string& in, const Level&) {
                       auto doc = load(in);
                       const auto image = images::png_decode::from_png(rgba_png());
                       EXPECT_TRUE(image);
                       EXPECT_FALSE(doc.image_fault(*image));
                       EXPECT_TRUE(doc.draw_image_anchored(0, *image, false, 150, 20, 80, 40, 0));
                       return complete(doc);
                   }};
const Step redacted{"redacted", [](const std::string& in, const Level&) {
                        auto doc = load(in);
                        // Redacts on page 0 over the start of the drawn text; the call must
                        // succeed and its value be true.
                        const auto done = pdf::redact::redact(doc, 0, {{15, 145, 60, 170}});
                        EXPECT_TRUE(done && *done);
                        return complete(doc);
                    }};
// The trailing underscore is needed because signed is a C++ keyword.
const Step signed_{"signed", [](const std::string& in, const Level&) { return signed_file(in); }};
const Step visibly_signed{"visibly-signed", [](const std::string& in, const Level&) {
                              pdf::sign::VisibleSignature visible;
                              // The signature's picture is the translucent RGBA PNG, so its
                              // appearance brings transparency into the signed update.
                              visible.image = rgba_png();
                              visible.rect = {150, 120, 280, 180};
                              return signed_file(in, visible);
                          }};
const Step dss{"dss", [](const std::string& in, const Level&) {
                   // The one certificate of the test identity goes into the store; the other
                   // arrays passed are null with a count of 0.
                   const auto& cert = fvtest::test_identity().cert_der;
                   const uint8_t* certs[] = {cert.data()};
                   const size_t lens[] = {cert.size()};
                   uint8_t* out = nullptr;
                   size_t len = 0;
                   EXPECT_EQ(pdf_add_dss(reinterpret_cast<const uint8_t*>(in.data()), in.size(), certs, lens, 1, nullptr,
                                         nullptr, 0, &out, &len),
                             0)
                       << pdf_last_error_message();
                   // As in built, a failed call leaves an empty file, which the chain test
                   // rejects.
                   std::string file(reinterpret_cast<char*>(out), len);
                   pdf_buffer_free(out, len);
                   return file;
               }};

// Text drawn on a claimed document: in characters WinAnsi has and one it
// lacks, which Helvetica would show as "?".
const Step filled{"filled",
                  [](const std::string& in, const Level&) {
                      auto doc = load(in);
                      // Å is among the WinAnsi characters and Ł is not, so the value can only be
                      // shown in an embedded font with both.
                      const auto done = doc.fill_text_field("name", "Åsa Łukasz");
                      EXPECT_TRUE(done && *done) << (done ? "" : done.error().text);
                      return complete(doc);
                  },
                  "Åsa Łukasz"};
// The widgets lose their appearances first, so that flattening draws the
// value and the check mark afresh.
const Step flattened{"flattened",
                     [](const std::string& in, const Level&) {
                         auto doc = load(in);
                         // The loop works on references into doc.objects, so removing /AP changes
                         // the loaded document itself; only dictionaries with an /FT key lose it.
                         for (auto& [num, object] : doc.objects) {
                             auto* dict = object.as_dict();
                             if (dict != nullptr && dict->contains_key("FT")) dict->remove("AP");
                         }
                         // Flattening then has to draw each value and check mark itself, which
                         // pdftotext and veraPDF then check.
                         const auto done = doc.flatten_forms();
                         EXPECT_TRUE(done) << (done ? "" : done.error().text);
                         return complete(doc);
                     },
                     "Åsa Łukasz"};
// A value the field's own embedded font shows is drawn in it: no other
// font joins the file.
const Step refilled{"refilled",
                    [](const std::string& in, const Level&) {
                        auto doc = load(in);
                        // The l2b_own row's field already holds "Archived" drawn in the registered
                        // font, and "drove" uses only letters that font can show.
                        const auto done = doc.fill_text_field("name", "drove");
                        EXPECT_TRUE(done && *done) << (done ? "" : done.error().text);
                        const std::string out = complete(doc);
                        fvtest::TempDir dir;
                        const auto path = dir.file("refilled.pdf");
                        fvtest::write_file(path, out);
                        // pdffonts lists the fonts of the saved file; DejaVuSans must be there and
                        // Roboto absent, so filling added no font.
                        const auto fonts = fvtest::run(fvtest::with_timeout("pdffonts " + fvtest::quote(path.string())));
                        EXPECT_NE(fonts.out.find("DejaVuSans "), std::string::npos) << fonts.out;
                        EXPECT_EQ(fonts.out.find("Roboto"), std::string::npos) << fonts.out;
                        return out;
                    },
                    "drove"};
// Reuses flattened's function but expects the refilled value on the page.
const Step flattened_refilled{"flattened", flattened.run, "drove"};
const Step stamped{"stamped",
                   [](const std::string& in, const Level&) {
                       auto doc = load(in);
                       // Text goes onto page 0 at (20, 60) in size 12 against the baseline, then a
                       // watermark with Č, a character WinAnsi lacks, and both go into one
                       // incremental update.
                       EXPECT_TRUE(doc.place_text_anchored(0, "Stamped Ørsted", {0, 0, 0.5}, TextAlign::Left, 20, 60, 12,
                                                           0, pdf::edit::TextAnchor::Baseline));
                       doc.watermark_text("Draft ČR", {30, {0.8, 0.2, 0.2}, 1, 30, false});
                       return incremental(doc, in);
                   },
                   "Stamped Ørsted"};
// The visible signature has no picture here: its two lines of text with ë and ó must come out in
// an embedded font.
const Step signed_with_text{"signed-with-text",
                            [](const std::string& in, const Level&) {
                                pdf::sign::VisibleSignature visible;
                                visible.rect = {150, 130, 290, 180};
                                visible.lines = {"Signed by Zoë", "Kraków"};
                                return signed_file(in, visible);
                            },
                            "Signed by Zoë"};

// l2a and l3a convert to A2b and A3b, so converting again writes the b level of their part.
const Level l1b{"1b", 0, PdfaLevel::A1b};
const Level l2b{"2b", 1, PdfaLevel::A2b};
const Level l2a{"2a", 2, PdfaLevel::A2b};
const Level l3b{"3b", 3, PdfaLevel::A3b};
const Level l3a{"3a", 4, PdfaLevel::A3b};
const Level l4{"4", 5, PdfaLevel::A4};
const Level l4e{"4e", 6, PdfaLevel::A4e};
const Level l4f{"4f", 7, PdfaLevel::A4f};
// The Factur-X level keeps host 3, which also attaches notes.txt next to the invoice.
const Level facturx{"facturx", 3, PdfaLevel::A3b, true};
const Level l1b_form{"1b-form", 0, PdfaLevel::A1b, false, true};
const Level l2b_form{"2b-form", 1, PdfaLevel::A2b, false, true};
const Level l3b_form{"3b-form", 3, PdfaLevel::A3b, false, true};
const Level l4_form{"4-form", 5, PdfaLevel::A4, false, true};
// The form's field starts with "Archived", drawn in the registered font, which the refilled step
// builds on.
const Level l2b_own{"2b-own", 1, PdfaLevel::A2b, false, true, "Archived"};

struct Row {
    // Several rows share a level; its file is built once and every row on that level starts from
    // the same bytes.
    Level level;
    std::vector<Step> chain;
};

}  // namespace

// Every output of every chain passes veraPDF at the level it claims. PDF/A-1
// takes no object streams, so its chain optimises (which then writes none)
// rather than asking for them.
TEST(PdfaClaim, ChainsKeepTheClaim) {
    // The test is skipped before any file is built when veraPDF or openssl is absent; missing
    // pdftotext or pdffonts is handled by the macros.
    const auto checker = fvtest::verapdf();
    if (!checker) GTEST_SKIP() << "veraPDF missing";
    if (!fvtest::identities_available()) GTEST_SKIP() << "openssl missing";
    FV_REQUIRE_TOOL("pdftotext");
    FV_REQUIRE_TOOL("pdffonts");
    // The DejaVuSans bytes become the embedded font in every built file.
    const auto font = fvtest::fonts::font_file(fvtest::fonts::kDejaVuSans);
    ASSERT_TRUE(font) << fvtest::fonts::kDejaVuSans << " missing";
    const Bytes png = rgba_png();

    // full exercises saving, conversion and signing; drawn adds a picture, a redaction and a
    // visible signature before the save and sign steps.
    const std::vector<Step> full = {merged, info_updated, converted, compacted, signed_, dss};
    const std::vector<Step> drawn = {picture, redacted, info_saved, optimised, visibly_signed};
    // The first row repeats full with optimised instead of compacted, since PDF/A-1b refuses
    // object streams.
    const std::vector<Row> rows = {
        {l1b, {merged, info_updated, converted, optimised, signed_, dss}},
        {l1b, drawn},
        {l2b, full},
        {l2b, drawn},
        {l2a, full},
        {l3b, full},
        {l3b, drawn},
        {l3a, full},
        {l4, full},
        {l4, drawn},
        {l4e, full},
        {l4f, full},
        {facturx, full},
        // Text drawn in an embedded font, which converting again takes.
        {l1b_form, {filled, stamped, converted, signed_with_text}},
        {l2b_form, {filled, flattened, converted, signed_with_text}},
        {l3b_form, {stamped, filled, converted}},
        {l4_form, {filled, stamped, flattened, converted, signed_with_text}},
        {l2b_own, {refilled, converted, flattened_refilled}},
    };

    fvtest::TempDir dir;
    std::vector<std::string> paths;
    // Keyed by level name; operator[] inserts an empty string, so an empty entry means that level
    // has not been built yet.
    std::map<std::string, std::string> built_files;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        auto& file = built_files[row.level.name];
        if (file.empty()) {
            file = built(row.level, *font, png);
            // The built file itself is checked by veraPDF too, once for each level.
            paths.push_back(dir.file(row.level.name + "-built.pdf").string());
            fvtest::write_file(paths.back(), file);
        }
        // Each step runs on the previous step's output, so a later step's failure can come from
        // any earlier one.
        std::string current = file;
        for (std::size_t s = 0; s < row.chain.size(); ++s) {
            // The trace names level, row and step, so a failed expectation inside a step's lambda
            // points at the chain that reached it.
            SCOPED_TRACE(row.level.name + " row " + std::to_string(r) + " " + row.chain[s].name);
            current = row.chain[s].run(current, row.level);
            // ASSERT ends the whole test on an empty output, so veraPDF never runs after any step
            // fails.
            ASSERT_FALSE(current.empty());
            // PDF/A-4 is PDF 2.0 whatever wrote it; incremental updates keep
            // the header they follow.
            if (row.level.convert >= PdfaLevel::A4) {
                // The first eight bytes must be the 2.0 header, for complete and incremental saves
                // alike.
                EXPECT_EQ(current.substr(0, 8), "%PDF-2.0");
            }
            // Row and step numbers keep each name unique when two rows share a level and a step
            // name.
            paths.push_back(dir.file(row.level.name + "-" + std::to_string(r) + "-" + std::to_string(s) + "-" +
                                     row.chain[s].name + ".pdf")
                                .string());
            fvtest::write_file(paths.back(), current);
            if (!row.chain[s].shows.empty()) {
                const auto shown =
                    fvtest::run(fvtest::with_timeout("pdftotext -enc UTF-8 " + fvtest::quote(paths.back()) + " -"));
                EXPECT_NE(shown.out.find(row.chain[s].shows), std::string::npos) << shown.out;
            }
        }
    }

    // One veraPDF run checks every built and chained file together.
    const auto result = fvtest::run_verapdf(*checker, paths);
    std::set<std::string> passed;
    // Each line that begins with PASS yields the path after it; this needs paths without
    // whitespace, which TempDir names are assumed to be.
    static const std::regex pass("^PASS (\\S+)", std::regex::multiline);
    for (auto it = std::sregex_iterator(result.out.begin(), result.out.end(), pass); it != std::sregex_iterator();
         ++it) {
        passed.insert((*it)[1]);
    }
    // Every written path must appear as passed; a file veraPDF did not report counts as a failure.
    for (const auto& path : paths) EXPECT_TRUE(passed.contains(path)) << path << " fails veraPDF";
    // The exit code catches failures that the PASS lines do not show.
    EXPECT_EQ(result.exit_code, 0) << result.out;
}

namespace {

struct EditableFree {
    // Lets Handle free the editable document through the C API when it goes out of scope.
    void operator()(PdfEditable* doc) const { pdf_editable_free(doc); }
};
using Handle = std::unique_ptr<PdfEditable, EditableFree>;

Handle open(const std::string& file) {
    // A null handle from a failed load is reported here; the caller then calls through it
    // regardless.
    Handle doc(pdf_editable_load(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    EXPECT_TRUE(doc) << pdf_last_error_message();
    return doc;
}

// Saves the whole document through the C API; the refusal cases compare this before and after a
// call.
std::string saved(PdfEditable* doc) {
    uint8_t* out = nullptr;
    size_t len = 0;
    EXPECT_EQ(pdf_editable_to_bytes(doc, &out, &len), 0) << pdf_last_error_message();
    std::string file(reinterpret_cast<char*>(out), len);
    pdf_buffer_free(out, len);
    return file;
}

}  // namespace

// What would leave a file that claims a level it does not meet is refused,
// naming what the level forbids, and the document saves as before. The
// same calls on a document that claims nothing succeed.
TEST(PdfaClaim, CallsThatWouldBreakTheClaimAreRefused) {
    const auto font = fvtest::fonts::font_file(fvtest::fonts::kDejaVuSans);
    ASSERT_TRUE(font) << fvtest::fonts::kDejaVuSans << " missing";
    const Bytes png = rgba_png();
    const Bytes jpeg = cmyk_jpeg();
    // Metadata with no pdfaid entries, so setting it leaves the document claiming nothing.
    const std::string plain_packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    // Elements left open, so the packet cannot be parsed at all.
    const std::string broken_packet = "<x:xmpmeta><pdfaid:part>2</pdfaid:part><pdfaid:conformance>B";
    // Every node relies on one long namespace: kept in step, each would take
    // its declaration along, a thousand times the packet.
    std::string swollen_packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/"
                                 "02/22-rdf-syntax-ns#\" xmlns:a=\"urn:" + std::string(1 << 20, 'a') + "\">"
                                 "<rdf:Description xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" pdfaid:part=\"2\" "
                                 "pdfaid:conformance=\"B\"/>";
    for (int i = 0; i < 1000; ++i) swollen_packet += "<rdf:Description><a:p>1</a:p></rdf:Description>";
    swollen_packet += "</rdf:RDF></x:xmpmeta>";
    // The host's packet first, then the call.
    const auto after_packet = [](const std::string& packet, std::function<int32_t(PdfEditable*)> then) {
        return [&packet, then](PdfEditable* d) {
            // The packet must be accepted before the call under test runs against it.
            EXPECT_EQ(pdf_editable_set_xmp(d, reinterpret_cast<const uint8_t*>(packet.data()), packet.size()), 0);
            return then(d);
        };
    };
    // Setting the title makes the library update the XMP to keep it in step, which the broken and
    // swollen packets prevent.
    const auto set_title = [](PdfEditable* d) { return pdf_editable_set_info(d, "Title", "x"); };
    const struct {
        std::string name;
        const Level* level;  // none: the plain document
        std::function<int32_t(PdfEditable*)> call;
        // Zero means the call must succeed; the message and the unchanged save are then not
        // checked.
        int32_t status;
        std::string message;
    } cases[] = {
        {"CMYK picture", &l2b,
         [&](PdfEditable* d) { return pdf_editable_draw_image(d, 0, jpeg.data(), jpeg.size(), 10, 10, 20, 20, 0, nullptr); },
         PDF_STATUS_UNSUPPORTED,
         "draw_image: a CMYK image (DeviceCMYK), which PDF/A-2b allows only with a CMYK output intent: the output "
         "intent is RGB (sRGB)"},
        {"CMYK picture, no claim", nullptr,
         [&](PdfEditable* d) { return pdf_editable_draw_image(d, 0, jpeg.data(), jpeg.size(), 10, 10, 20, 20, 0, nullptr); },
         0, ""},
        {"translucent rectangle", &l1b,
         [](PdfEditable* d) { return pdf_editable_fill_rect(d, 0, 10, 10, 20, 20, 1, 0, 0, 0.5, nullptr); },
         PDF_STATUS_UNSUPPORTED, "fill_rect: an opacity below 1 (transparency), which PDF/A-1b forbids"},
        {"translucent watermark", &l1b,
         [](PdfEditable* d) { return pdf_editable_watermark_text(d, "Draft", 0, 20, 1, 0, 0, 0.5, 45); },
         PDF_STATUS_UNSUPPORTED, "watermark_text: an opacity below 1 (transparency), which PDF/A-1b forbids"},
        {"translucent rectangle, 2b", &l2b,
         [](PdfEditable* d) { return pdf_editable_fill_rect(d, 0, 10, 10, 20, 20, 1, 0, 0, 0.5, nullptr); }, 0, ""},
        {"object streams", &l1b, [](PdfEditable* d) { return pdf_editable_compact(d, 1); }, PDF_STATUS_UNSUPPORTED,
         "compact: object streams, which PDF/A-1b forbids"},
        {"encryption", &l2b, [](PdfEditable* d) { return pdf_editable_encrypt(d, 1, "u", "o", 0); },
         PDF_STATUS_UNSUPPORTED, "encrypt: encryption, which PDF/A-2b forbids"},
        {"PDF 1.7 for PDF/A-4", &l4, [](PdfEditable* d) { return pdf_editable_set_version(d, 2); },
         PDF_STATUS_UNSUPPORTED, "set_version: a PDF 1.x header, which PDF/A-4 forbids"},
        {"PDF 2.0 for PDF/A-2", &l2b, [](PdfEditable* d) { return pdf_editable_set_version(d, 3); },
         PDF_STATUS_UNSUPPORTED, "set_version: PDF 2.0, which PDF/A-2b forbids"},
        {"information PDF/A-4 has no place for", &l4f,
         [](PdfEditable* d) { return pdf_editable_set_info(d, "Custom", "x"); }, PDF_STATUS_UNSUPPORTED,
         "set_info: an information dictionary, which PDF/A-4f forbids, and its metadata has no property for Custom"},
        {"metadata that cannot be kept in step", &l2b,
         after_packet(broken_packet, set_title),
         PDF_STATUS_UNSUPPORTED,
         "set_info: the document's XMP metadata cannot be read to keep it in step with the information, as PDF/A-2b "
         "asks"},
        {"metadata that would swell", &l2b,
         after_packet(swollen_packet, set_title),
         PDF_STATUS_UNSUPPORTED,
         "set_info: the document's XMP metadata cannot be read to keep it in step with the information, as PDF/A-2b "
         "asks"},
        {"Helvetica stamp no embedded font shows", &l2b,
         [](PdfEditable* d) { return pdf_editable_place_text(d, 0, "漢字", 10, 10, 12, 0, 0, 0, 0, nullptr); },
         PDF_STATUS_UNSUPPORTED,
         "place_text: the text has characters no embedded font shows (no registered font, nor the library's "
         "fallback font, has them all), and text in a font not embedded, which PDF/A-2b forbids"},
        {"fill no embedded font shows", &l4_form,
         [](PdfEditable* d) { return pdf_editable_fill_text_field(d, "name", "漢字", nullptr); },
         PDF_STATUS_UNSUPPORTED,
         "fill_text_field: field 'name' has characters no embedded font shows (no registered font, nor the "
         "library's fallback font, has them all), and text in a font not embedded, which PDF/A-4 forbids"},
        {"metadata the host made claims nothing", &l2b,
         after_packet(plain_packet, [](PdfEditable* d) { return pdf_editable_set_version(d, 3); }),
         0, ""},
    };
    // Host 8 skips the claim, and the plain document has no form.
    const Level plain{"plain", 8};
    std::map<std::string, std::string> files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Level& level = c.level != nullptr ? *c.level : plain;
        // Each level's file is built once and reused, including by the signing check below.
        auto& file = files[level.name];
        if (file.empty()) file = built(level, *font, png);
        // A fresh load for each case keeps one case's edit from reaching the next.
        const Handle doc = open(file);
        const std::string before = saved(doc.get());
        EXPECT_EQ(c.call(doc.get()), c.status);
        // A successful case checks no message and no unchanged save.
        if (c.status == 0) continue;
        EXPECT_EQ(pdf_last_error_message(), c.message);
        // Nothing changed (a host's packet set first is part of the case).
        if (!c.name.starts_with("metadata")) {
            EXPECT_EQ(saved(doc.get()), before);
        }
    }

    // A new document is refused when it is written, naming the image; a
    // visible signature's picture when the update would be made.
    PdfDocument* doc = pdf_document_new();
    int32_t id = -1;
    ASSERT_EQ(pdf_document_add_page(doc), 0);
    ASSERT_EQ(pdf_document_add_image_jpeg(doc, jpeg.data(), jpeg.size(), &id), 0);
    ASSERT_EQ(pdf_page_draw_image(doc, id, 10, 10, 20, 20), 0);
    ASSERT_EQ(pdf_document_pdfa_level(doc, 3), 0);
    uint8_t* out = nullptr;
    size_t len = 0;
    // PDF_STATUS_BUILD rather than UNSUPPORTED marks this refusal as coming from the write.
    EXPECT_EQ(pdf_document_write(doc, &out, &len), PDF_STATUS_BUILD);
    EXPECT_EQ(std::string(pdf_last_error_message()),
              "serialize failed: image 0 is a CMYK image (DeviceCMYK), which PDF/A-3b allows only with a CMYK output "
              "intent: the output intent is RGB (sRGB)");
    pdf_document_free(doc);

    // files holds "2b" only when a case above used that level; otherwise the document is built
    // here.
    const std::string archived = files.count("2b") ? files["2b"] : built(l2b, *font, png);
    // Zero-initialised options leave the rectangle's origin at 0, so the picture box runs from (0,
    // 0) to (100, 50).
    pdf_sign_options options{};
    options.visible = 1;
    options.rect[2] = 100;
    options.rect[3] = 50;
    options.image = jpeg.data();
    options.image_len = jpeg.size();
    uint8_t* prepared = nullptr;
    size_t prepared_len = 0;
    uint8_t* to_sign = nullptr;
    size_t to_sign_len = 0;
    // Preparing the signature must already refuse the CMYK picture, before any bytes to sign come
    // out.
    EXPECT_EQ(pdf_sign_begin(reinterpret_cast<const uint8_t*>(archived.data()), archived.size(), &options, &prepared,
                             &prepared_len, &to_sign, &to_sign_len),
              PDF_STATUS_SIGN);
    EXPECT_EQ(std::string(pdf_last_error_message()),
              "sign prepare failed: sign structure error: the signature's picture is a CMYK image (DeviceCMYK), which PDF/A-2b allows only "
              "with a CMYK output intent: the output intent is RGB (sRGB)");
}

// Converting again keeps what the conversion does not write: a Factur-X
// invoice stays one (its entries and the extension schema that declares
// them), and another writer's packet keeps its other schemas' properties,
// in attribute form or relying on declarations around them, about the
// subject it names, while a property PDF/A-2 knows nothing of goes. Setting
// information on a file that claims PDF/A (no conversion in the session)
// changes that property alone. Read back by pikepdf.
TEST(PdfaClaim, ConvertingAgainKeepsTheMetadataItDoesNotOwn) {
    FV_REQUIRE_TOOL("qpdf");
    const auto font = fvtest::fonts::font_file(fvtest::fonts::kDejaVuSans);
    ASSERT_TRUE(font) << fvtest::fonts::kDejaVuSans << " missing";
    fvtest::TempDir dir;

    // A built Factur-X document converted to 3b, which must keep its invoice entries and one
    // extension schema.
    auto invoice = load(built(facturx, *font, rgba_png()));
    ASSERT_TRUE(invoice.convert_to_pdfa(PdfaLevel::A3b));
    fvtest::write_file(dir.file("invoice.pdf"), complete(invoice));

    // Two descriptions about the same subject: the first in attribute form, the second holding
    // elements, an XML comment between them, an escaped ampersand and a CDATA section.
    const std::string packet =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\">"
        "<rdf:Description rdf:about=\"uuid:74\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" pdfaid:part=\"2\" "
        "pdfaid:conformance=\"B\" xmpMM:DocumentID=\"uuid:doc-74\"/>\n"
        "<!-- written by hand -->"
        "<rdf:Description rdf:about=\"uuid:74\" xmlns:my=\"http://example.com/my/\"><my:Thing>undeclared</my:Thing>"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Old &amp; title</rdf:li></rdf:Alt></dc:title>"
        "<dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\"><![CDATA[Kept <rights>]]></rdf:li></rdf:Alt></dc:rights>"
        "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
    // A minimal file whose catalog points to the packet; the stream length is taken from the
    // packet, so it matches exactly.
    const std::string file = fvtest::edit::file_of(
        {{1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>"},
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
         {4, "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(packet.size()) + " >>\nstream\n" + packet +
                 "\nendstream"}});
    auto edited = load(file);
    // The claim is read from the packet's pdfaid attributes, part 2 and conformance B.
    EXPECT_EQ(edited.pdfa, PdfaLevel::A2b);
    // The title's angle brackets must be escaped in XMP, and the read-back expects them back as
    // written.
    ASSERT_TRUE(edited.set_info("Title", "New <title>"));
    fvtest::write_file(dir.file("edited.pdf"), complete(edited));
    // Converting in the same session after set_info is what drops my:Thing while rights and
    // DocumentID stay.
    ASSERT_TRUE(edited.convert_to_pdfa(PdfaLevel::A2b));
    fvtest::write_file(dir.file("converted.pdf"), complete(edited));

    // lxml reads the packets: pikepdf reads descriptions about "" only.
    const auto read = fvtest::run_python(R"py(
import pikepdf, re, sys
from lxml import etree
RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
FX = "urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#"
NS = {"pdfaid": "http://www.aiim.org/pdfa/ns/id/", "dc": "http://purl.org/dc/elements/1.1/",
      "xmpMM": "http://ns.adobe.com/xap/1.0/mm/", "my": "http://example.com/my/", "fx": FX}
def values(root, name):
    prefix, local = name.split(":")
    key = "{%s}%s" % (NS[prefix], local)
    found = []
    for d in root.iter("{%s}Description" % RDF):
        if d.get(key) is not None:
            found.append(d.get(key))
        for e in d.findall(key):
            found.append("".join(t.strip() for t in e.itertext()))
    return found
for name in ("invoice", "edited", "converted"):
    with pikepdf.open(sys.argv[1] + "/" + name + ".pdf") as pdf:
        raw = pdf.Root.Metadata.read_bytes()
        root = etree.fromstring(raw)
        print(name, *[values(root, key) for key in ("pdfaid:part", "pdfaid:conformance", "dc:title", "dc:rights",
                                                     "xmpMM:DocumentID", "my:Thing", "fx:DocumentType",
                                                     "fx:DocumentFileName", "fx:Version", "fx:ConformanceLevel")],
              raw.decode().count("Factur-X PDFA Extension Schema"),
              sorted(set(d.get("{%s}about" % RDF) for d in root.iter("{%s}Description" % RDF))))
)py",
                                         {dir.path().string()});
    // Only the invoice has the extension schema and the empty subject; my:Thing survives setting
    // information but not conversion.
    EXPECT_EQ(read.out,
              "invoice ['3'] ['B'] ['Chains'] [] [] [] ['INVOICE'] ['factur-x.xml'] ['1.0'] ['EN 16931'] 1 ['']\n"
              "edited ['2'] ['B'] ['New <title>'] ['Kept <rights>'] ['uuid:doc-74'] ['undeclared'] [] [] [] [] 0 "
              "['uuid:74']\n"
              "converted ['2'] ['B'] ['New <title>'] ['Kept <rights>'] ['uuid:doc-74'] [] [] [] [] [] 0 ['uuid:74']\n")
        << read.out;
}

// A merged document's attachments, information dictionary and catalog stay
// behind: no save writes them, complete or incremental.
TEST(PdfaClaim, MergedAttachmentsStayBehind) {
    FV_REQUIRE_TOOL("qpdf");
    const auto font = fvtest::fonts::font_file(fvtest::fonts::kDejaVuSans);
    ASSERT_TRUE(font) << fvtest::fonts::kDejaVuSans << " missing";
    // The receiver claims 2b and has no attachment; the other document, at 3b, carries notes.txt.
    const std::string receiver = built(l2b, *font, rgba_png());
    const std::string other = built(l3b, *font, rgba_png());
    const std::string secret = "notes of the archived document";
    // This finds the attachment's text in the other file's raw bytes, so a literal search on the
    // outputs can tell whether it was written.
    ASSERT_NE(other.find(secret), std::string::npos);

    auto doc = load(receiver);
    ASSERT_TRUE(doc.merge(load(other)));
    fvtest::TempDir dir;
    // The incremental save is based on receiver, the bytes doc was loaded from.
    const std::string outputs[] = {complete(doc), incremental(doc, receiver)};
    for (std::size_t i = 0; i < std::size(outputs); ++i) {
        EXPECT_EQ(outputs[i].find(secret), std::string::npos) << i;
        const auto path = dir.file("merged" + std::to_string(i) + ".pdf");
        fvtest::write_file(path, outputs[i]);
        // Standard error is merged into the output, and the output must mention the PDF version
        // for the check to count as having run.
        const auto check = fvtest::run("qpdf --check " + fvtest::quote(path.string()) + " 2>&1");
        EXPECT_EQ(check.exit_code, 0) << check.out;
        EXPECT_NE(check.out.find("PDF Version"), std::string::npos);
    }
    // Two pages, and the receiver's metadata.
    EXPECT_EQ(load(outputs[0]).pages.size(), 2u);
    // The claim read from the incremental output is the receiver's 2b, not the 3b of the merged
    // document.
    EXPECT_EQ(load(outputs[1]).pdfa, PdfaLevel::A2b);
}

namespace {

// A text field as LibreOffice writes one: its value, and an appearance
// (empty, or another writer's) that /NeedAppearances asks viewers to
// replace.
std::string libreoffice_field(std::uint32_t num, const std::string& name, const std::string& value, double y) {
    // Each field is 200 wide and 20 tall, its lower edge at y.
    const std::string rect = "[50 " + std::to_string(y) + " 250 " + std::to_string(y + 20) + "]";
    // value is raw PDF syntax, a literal or hex string, and the normal appearance is always object
    // num + 1.
    return "<< /Type /Annot /Subtype /Widget /FT /Tx /T (" + name + ") /V " + value + " /Rect " + rect +
           " /F 4 /P 3 0 R /DA (/Helv 10 Tf 0 g) /AP << /N " + std::to_string(num + 1) + " 0 R >> >>";
}

std::string libreoffice_form(const std::string& third, bool page_text = false) {
    // Length 11 is exactly "/Tx BMC EMC", an appearance that draws nothing.
    const std::string empty = "<< /Type /XObject /Subtype /Form /BBox [0 0 200 20] /Length 11 >>\nstream\n/Tx BMC EMC\nendstream";
    // Another writer's appearance, in Helvetica: drawn afresh, it leaves no
    // font unembedded.
    const std::string drawn = "/Tx BMC BT /Helv 10 Tf 2 5 Td (Bob) Tj ET EMC";
    // Fields 5, 7 and 9 take appearances 6, 8 and 10; object 11 is the unembedded Helvetica that
    // /DR and the page share.
    std::vector<std::pair<std::uint32_t, std::string>> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 7 0 R" + std::string(third.empty() ? "" : " 9 0 R") +
                "] /NeedAppearances true /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 11 0 R >> >> >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [5 0 R 7 0 R" +
                std::string(third.empty() ? "" : " 9 0 R") + "]" +
                (page_text ? " /Contents 12 0 R /Resources << /Font << /F1 11 0 R >> >>" : "") + " >>"},
        {5, libreoffice_field(5, "first", "(Alice)", 200)},
        {6, empty},
        {7, libreoffice_field(7, "second", "(Bob)", 150)},
        {8, "<< /Type /XObject /Subtype /Form /BBox [0 0 200 20] /Resources << /Font << /Helv 11 0 R >> >> /Length " +
                std::to_string(drawn.size()) + " >>\nstream\n" + drawn + "\nendstream"},
        {11, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}};
    if (!third.empty()) {
        objects.emplace_back(9, libreoffice_field(9, "third", third, 100));
        objects.emplace_back(10, empty);
    }
    if (page_text) {
        // Length 31 is exactly the content line, which draws "x" in the unembedded Helvetica.
        objects.emplace_back(12, "<< /Length 31 >>\nstream\nBT /F1 12 Tf 50 50 Td (x) Tj ET\nendstream");
    }
    return fvtest::edit::file_of(objects);
}

}  // namespace

// A form that asks viewers to draw its values keeps showing them once
// converted (PDF/A forbids the flag): each text field gets the appearance
// its value calls for, in the library's fallback font, embedded, and the
// appearance it replaces (in a font not embedded) is no fault. A value
// that font cannot show refuses the conversion by the field's name, the
// document unchanged, as does any other refusal. A document that claims nothing fills in Helvetica,
// not embedded, as before.
TEST(PdfaClaim, ConversionDrawsWhatTheFormAskedViewersToDraw) {
    const auto checker = fvtest::verapdf();
    if (!checker) GTEST_SKIP() << "veraPDF missing";
    FV_REQUIRE_TOOL("pdftotext");
    FV_REQUIRE_TOOL("pdffonts");
    fvtest::TempDir dir;
    std::vector<std::string> paths;
    // Each level converts a fresh load of the same form.
    for (const auto& [level, name] : {std::pair{PdfaLevel::A2b, "2b"}, {PdfaLevel::A1b, "1b"}}) {
        auto doc = load(libreoffice_form(""));
        const auto done = doc.convert_to_pdfa(level);
        ASSERT_TRUE(done) << done.error().message();
        paths.push_back(dir.file(std::string("form-") + name + ".pdf").string());
        fvtest::write_file(paths.back(), complete(doc));
        // Both values must appear as text, which only drawn appearances give, since object 6 draws
        // nothing.
        const auto shown = fvtest::run(fvtest::with_timeout("pdftotext " + fvtest::quote(paths.back()) + " -"));
        EXPECT_NE(shown.out.find("Alice"), std::string::npos) << shown.out;
        EXPECT_NE(shown.out.find("Bob"), std::string::npos) << shown.out;
    }
    const auto result = fvtest::run_verapdf(*checker, paths);
    // Each converted form must be reported as passing veraPDF.
    for (const auto& path : paths) EXPECT_NE(result.out.find("PASS " + path), std::string::npos) << result.out;

    // The third field's UTF-16 hex value holds a character the fallback font cannot show, as the
    // expected message says.
    auto refused = load(libreoffice_form("<FEFF6F22>"));
    const std::string before = complete(refused);
    const auto done = refused.convert_to_pdfa(PdfaLevel::A2b);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message(),
              "cannot convert: field 'third' has characters no embedded font shows (no registered font, nor the "
              "library's fallback font, has them all), and text in a font not embedded, which PDF/A-2b forbids");
    // The refused conversion must leave the save byte-identical to the one before it.
    EXPECT_EQ(complete(refused), before);
    // Refused for the page's font, the fields' new appearances go again.
    auto unembedded = load(libreoffice_form("", true));
    const std::string as_loaded = complete(unembedded);
    const auto font_refused = unembedded.convert_to_pdfa(PdfaLevel::A2b);
    ASSERT_FALSE(font_refused);
    EXPECT_EQ(font_refused.error().message(), "cannot convert: fonts not embedded: Helvetica");
    EXPECT_EQ(complete(unembedded), as_loaded);

    // Host 8 with a form: a field but no claim.
    const Level plain{"plain", 8, PdfaLevel::A2b, false, true};
    const auto font = fvtest::fonts::font_file(fvtest::fonts::kDejaVuSans);
    ASSERT_TRUE(font);
    auto filled = load(built(plain, *font, rgba_png()));
    ASSERT_TRUE(filled.fill_text_field("name", "Plain"));
    const auto path = dir.file("plain.pdf");
    fvtest::write_file(path, complete(filled));
    const auto fonts = fvtest::run(fvtest::with_timeout("pdffonts " + fvtest::quote(path.string())));
    // Matches the pdffonts row for Helvetica whose embedded column reads no.
    EXPECT_TRUE(std::regex_search(fonts.out, std::regex("\\nHelvetica +Type 1 +WinAnsi +no ")))
        << fonts.out;
}
