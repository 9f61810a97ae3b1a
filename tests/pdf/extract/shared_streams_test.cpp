// Streams that pages read again, through the text exports: a form that
// every page of a long document draws costs each page one reading, a page
// that alone reads one too often fails, and so does a small file that names
// one large stream on page after page.

#include <gtest/gtest.h>

#include <string>

#include "folivant.h"
#include "parser/reader/stream_reads.hpp"
#include "support/raw_pdf.hpp"
#include "support/squeeze.hpp"
#include "support/tools.hpp"
#include "writer/flate.hpp"

namespace {

using fvtest::RawPdf;
using folivant::parser::reader::StreamReads;
namespace cos = folivant::cos;

// A status with the export's output (released) or its message.
struct Answer {
    std::int32_t status = -1;
    std::string text;
};

Answer answer(std::int32_t status, std::uint8_t* out, std::size_t len) {
    if (status != 0) {
        const char* message = pdf_last_error_message();
        return {status, message != nullptr ? message : "<none>"};
    }
    Answer a{status, std::string(reinterpret_cast<const char*>(out), len)};
    pdf_buffer_free(out, len);
    return a;
}

const std::uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

Answer extract(const std::string& file) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    const std::int32_t status = pdf_extract_text(bytes_of(file), file.size(), &out, &len);
    return answer(status, out, len);
}

Answer find(const std::string& file, const char* needle) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    const std::int32_t status = pdf_find_text_json(bytes_of(file), file.size(), needle, 1, &out, &len);
    return answer(status, out, len);
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

std::string stream(const std::string& entries, const std::string& data) {
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string flate(const std::string& data) {
    return std::string(cos::as_text(folivant::writer::flate_encode(cos::as_bytes(data))));
}

const std::string kFormText = "BT /F1 8 Tf 20 760 Td (Underlay) Tj ET BI /W 1 /H 1 /BPC 8 /CS /G ID ";
const std::string kFormEnd = " EI";

// `pages` pages, the i-th (from 1) showing "Page i" after drawing form Fx1
// (object 4) `draws(i)` times. The form shows "Underlay" and then draws an
// inline image of `filler` bytes (which readers step over quickly),
// compressed.
template <typename Draws>
std::string underlay_pdf(int pages, std::size_t filler, Draws&& draws) {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    pdf.obj(4, stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Filter /FlateDecode",
                      flate(kFormText + std::string(filler, '\0') + kFormEnd)));
    std::string kids;
    for (int i = 1; i <= pages; ++i) {
        const auto page = static_cast<std::uint32_t>(10 + 2 * i);
        std::string content;
        for (int d = 0; d < draws(i); ++d) content += "q /Fx1 Do Q ";
        content += "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(i) + ") Tj ET";
        pdf.obj(page + 1, stream("", content));
        pdf.obj(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
                      "/XObject << /Fx1 4 0 R >> >> /Contents " + std::to_string(page + 1) + " 0 R >>");
        kids += std::to_string(page) + " 0 R ";
    }
    pdf.obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    pdf.table("<< /Size " + std::to_string(12 + 2 * pages) + " /Root 1 0 R >>");
    return pdf.bytes;
}

}  // namespace

// 300 pages each drawing one form of about 500 KB: together the pages read
// it for far more than one page may read again, and all of them are read,
// as pdftotext reads them.
TEST(SharedStreams, AFormEveryPageDrawsIsReadForEachPage) {
    FV_REQUIRE_TOOL("pdftotext");
    constexpr std::size_t filler = 500'000;
    const std::string file = underlay_pdf(300, filler, [](int) { return 1; });
    ASSERT_GT(300 * filler, StreamReads::page_allowance(file.size()));

    const Answer text = extract(file);
    ASSERT_EQ(text.status, 0) << text.text;
    EXPECT_EQ(count(text.text, "Underlay"), 300u);
    EXPECT_NE(text.text.find("Underlay\nPage 300"), std::string::npos);
    fvtest::TempDir dir;
    fvtest::write_file(dir.file("underlay.pdf"), file);
    const auto poppler =
        fvtest::run(fvtest::with_timeout("pdftotext -q " + fvtest::quote(dir.file("underlay.pdf").string()) + " -"));
    ASSERT_EQ(poppler.exit_code, 0) << poppler.out;
    EXPECT_EQ(fvtest::squeezed(text.text), fvtest::squeezed(poppler.out));

    const Answer last = find(file, "Page 300");
    ASSERT_EQ(last.status, 0) << last.text;
    EXPECT_EQ(count(last.text, "\"page\":"), 1u) << last.text;
    EXPECT_NE(last.text.find("{\"page\":299,\"text\":\"Page 300\""), std::string::npos) << last.text;
    const Answer every = find(file, "Underlay");
    ASSERT_EQ(every.status, 0) << every.text;
    EXPECT_EQ(count(every.text, "\"text\":\"Underlay\""), 300u);
}

// A page that alone reads the form again past its allowance (64 MiB and 64
// times the file's size) fails, naming the page and the form, however
// little the pages before it read. A small file naming one large form on
// page after page stops once the pages together read it again for more
// than the call may: 64 MiB and 4,096 times the file's size.
TEST(SharedStreams, AllowancesOfThePageAndOfTheCall) {
    struct Case {
        bool call;  // the call's allowance runs out, else the page's
        int pages;
        std::size_t filler;
        int (*draws)(int page);
    };
    const Case cases[] = {
        {false, 3, std::size_t{4} << 20, [](int page) { return page < 3 ? 2 : 20; }},
        {true, 30, std::size_t{16} << 20, [](int) { return 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call ? "call" : "page");
        const std::string file = underlay_pdf(c.pages, c.filler, c.draws);
        // A page's first reading of the form draws on the call's allowance
        // alone, each later one on the page's too; every reading after the
        // first of the call costs the form's size and 512 bytes.
        const std::size_t reading = kFormText.size() + c.filler + kFormEnd.size() + StreamReads::cost_per_reading;
        const std::size_t allowance = c.call ? StreamReads::call_allowance(file.size())
                                             : StreamReads::page_allowance(file.size());
        const std::size_t failing = c.call ? allowance / reading + 2 : 3;
        ASSERT_LT(failing, static_cast<std::size_t>(c.pages) + 1);
        if (!c.call) {
            ASSERT_GT(std::size_t{19} * reading, allowance);
        }
        const std::string refused = "page " + std::to_string(failing) +
                                    ": form XObject Fx1 (object 4) not read: reading it once more passes the " +
                                    std::to_string(allowance) + " bytes " + (c.call ? "one call" : "one page") +
                                    " may read again";
        const Answer text = extract(file);
        EXPECT_EQ(text.status, PDF_STATUS_PARSE);
        EXPECT_EQ(text.text.rfind("extract_text failed: " + refused, 0), 0u) << text.text;
        const Answer found = find(file, "Page");
        EXPECT_EQ(found.status, PDF_STATUS_PARSE);
        EXPECT_EQ(found.text.rfind("find_text failed: " + refused, 0), 0u) << found.text;
    }
}

// A page naming one stream again and again, the stream decoding to nothing
// but through far more than it hands back: white space in hexadecimal,
// stored as it is or compressed. Each reading decodes it all again, so it
// costs the page what it stores or what its decompression produces, and
// the page stops within its allowance instead of decoding it thousands of
// times.
TEST(SharedStreams, AStreamReadAgainCostsWhatItsFiltersGoThrough) {
    constexpr std::size_t spaces = 256u << 10;
    constexpr int listed = 600;
    const std::string white = std::string(spaces, ' ') + ">";
    const struct {
        const char* name;
        std::string stream;
    } cases[] = {
        {"stored", stream("/Filter /ASCIIHexDecode", white)},
        {"compressed", stream("/Filter [/FlateDecode /ASCIIHexDecode]", flate(white))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawPdf pdf;
        pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        std::string contents = "6 0 R";
        for (int i = 0; i < listed; ++i) contents += " 5 0 R";
        pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
                   "/Contents [" + contents + "] >>");
        pdf.obj(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        pdf.obj(5, c.stream);
        pdf.obj(6, stream("", "BT /F1 12 Tf 72 720 Td (Spaced) Tj ET"));
        pdf.table("<< /Size 7 /Root 1 0 R >>");
        const std::size_t allowance = StreamReads::page_allowance(pdf.bytes.size());
        ASSERT_GT(listed * spaces, allowance);

        const std::string refused = "page 1: content stream (object 5) not read: reading it once more passes the " +
                                    std::to_string(allowance) + " bytes one page may read again";
        const Answer text = extract(pdf.bytes);
        EXPECT_EQ(text.status, PDF_STATUS_PARSE);
        EXPECT_EQ(text.text.rfind("extract_text failed: " + refused, 0), 0u) << text.text;
        const Answer found = find(pdf.bytes, "Spaced");
        EXPECT_EQ(found.status, PDF_STATUS_PARSE);
        EXPECT_EQ(found.text.rfind("find_text failed: " + refused, 0), 0u) << found.text;
        std::uint8_t* out = nullptr;
        std::size_t len = 0;
        const Answer drawn = answer(pdf_render_page_to_png(bytes_of(pdf.bytes), pdf.bytes.size(), 0, 9, &out, &len),
                                    out, len);
        EXPECT_EQ(drawn.status, PDF_STATUS_PARSE);
        EXPECT_EQ(drawn.text.rfind("render_page_to_png failed: " + refused, 0), 0u) << drawn.text;
    }
}
