// libFuzzer target: the document builder driven through the C interface as a
// host drives it. The input is a list of calls with their arguments: texts,
// field names and values, bookmark levels and titles, URIs, attachments,
// coordinates of every kind (NaN, infinities, huge values), ids in and out
// of range, PDF/A levels. Every call must fail cleanly or succeed; an
// internal failure contained at the boundary is a finding. A written file
// must open again with the document's page count.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "folivant.h"

namespace {

// A 2 x 2 RGBA PNG, half transparent.
constexpr std::uint8_t kPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xB6, 0x0D,
    0x24, 0x00, 0x00, 0x00, 0x14, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0xE0, 0x3A, 0x21, 0xD7,
    0xF0, 0x8B, 0x81, 0xE1, 0x3F, 0x03, 0x8C, 0x01, 0x00, 0x3A, 0x89, 0x06, 0xD3, 0xDF, 0xF1, 0x10,
    0xDC, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// Reads the whole file as bytes; if the file cannot be opened the stream yields nothing and the
// vector comes back empty.
std::vector<std::uint8_t> read_font(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The fonts documents register, read once: TrueType and CFF outlines. Empty
// when the package is missing.
const std::vector<std::uint8_t>& font_file(bool cff) {
    // Function-local statics are initialised once, on the first call, so both fonts are read then
    // whichever one is asked for; an empty file reaches pdf_document_add_font with a size of zero.
    static const std::vector<std::uint8_t> truetype =
        read_font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    static const std::vector<std::uint8_t> postscript =
        read_font("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf");
    return cff ? postscript : truetype;
}

// Reads the arguments of the calls; past the end every value is zero or empty.
class Input {
public:
    // Only the pointer is kept, so the fuzzer's buffer must outlive the reader.
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // Once this is true every further read still succeeds and returns zero, so a call may run on
    // zero arguments.
    bool done() const { return pos_ >= size_; }

    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    // Big-endian: bytes 01 02 03 04 give 0x01020304; if the input ends midway, the missing bytes
    // count as zero, so 01 02 gives 0x01020000.
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | byte();
        return v;
    }

    // The bits are reinterpreted, so 0xFFFFFFFF becomes -1 and 0x80000000 the most negative value.
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }

    // Small integers mostly, so that ids and indices often name something;
    // a marker byte brings the whole range in.
    std::int32_t small() {
        const std::uint8_t b = byte();
        // The plain path gives -1 to 6: byte 0 gives -1, byte 9 gives 0. Negative results cast to
        // size_t become huge page numbers, which tests the out-of-range checks.
        return b == 0xFF ? i32() : static_cast<std::int32_t>(b % 8) - 1;
    }

    // Ordinary coordinates mostly; a marker byte gives any double at all.
    double number() {
        const std::uint8_t b = byte();
        // Bytes below 0xF0 give multiples of 4 from 0 to 956; the sixteen marker bytes take the
        // next eight bytes as raw IEEE bits, big-endian, which can spell NaN, infinities or
        // subnormals.
        if (b < 0xF0) return static_cast<double>(b) * 4.0;
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | byte();
        double v = 0;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    // Up to 63 bytes, not necessarily UTF-8, without interior NULs.
    std::string text() {
        // The length byte counts the bytes consumed, and NULs are dropped, so a length of 5 over
        // "a\0b\0c" yields "abc"; the loop also stops at the end of the input.
        const std::size_t n = byte() % 64;
        std::string s;
        for (std::size_t i = 0; i < n && pos_ < size_; ++i) {
            const char c = static_cast<char>(byte());
            if (c != '\0') s.push_back(c);
        }
        return s;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// A contained internal failure is what this target looks for.
void check(std::int32_t status) {
    // Ordinary error statuses are expected answers to bad arguments and pass; only a contained
    // internal failure stops the run.
    if (status == PDF_STATUS_PANIC) std::abort();
}

void radio_group(PdfDocument* doc, Input& in) {
    // Zero to four buttons, each with four rectangle coordinates and one export name, stored in
    // parallel so that button i uses rects[4i..4i+3] and names[i].
    const std::size_t count = in.byte() % 5;
    std::vector<double> rects;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        for (int k = 0; k < 4; ++k) rects.push_back(in.number());
        names.push_back(in.text());
    }
    // The pointers are taken only after names is complete, because growing the vector would move
    // short strings and leave earlier pointers dangling.
    std::vector<const char*> exports;
    for (const std::string& n : names) exports.push_back(n.c_str());
    const std::string name = in.text();
    // Read into a local before the call, as every argument here is: the order in which a compiler
    // evaluates call arguments is unspecified, so reading inside the argument list would let one
    // input mean different calls.
    const auto page = static_cast<std::size_t>(in.small());
    check(pdf_document_radio_group(doc, name.c_str(), page, count, rects.data(), exports.data(),
                                   in.small()));
}

void bookmarks(PdfDocument* doc, Input& in) {
    // Zero to eight entries in five parallel arrays; levels come from small(), so jumps, negatives
    // and repeats in the outline nesting all occur.
    const std::size_t count = in.byte() % 9;
    std::vector<std::int32_t> levels;
    std::vector<std::string> titles;
    std::vector<std::size_t> pages;
    std::vector<double> ys;
    std::vector<std::int32_t> has_y;
    for (std::size_t i = 0; i < count; ++i) {
        levels.push_back(in.small());
        titles.push_back(in.text());
        pages.push_back(static_cast<std::size_t>(in.small()));
        ys.push_back(in.number());
        // One bit per entry decides whether its y value counts.
        has_y.push_back(in.byte() & 1);
    }
    std::vector<const char*> title_ptrs;
    for (const std::string& t : titles) title_ptrs.push_back(t.c_str());
    // When the bit is clear both y arrays go in as null, covering the path where no entry has a
    // position.
    const bool with_y = in.byte() & 1;
    check(pdf_document_add_bookmarks(doc, count, levels.data(), title_ptrs.data(), pages.data(),
                                     with_y ? ys.data() : nullptr, with_y ? has_y.data() : nullptr));
}

void call(PdfDocument* doc, Input& in) {
    // Byte values 0 to 255 modulo 26 reach cases 0 to 21 ten times each and 22 to 25 nine times;
    // the default branch is case 25.
    switch (in.byte() % 26) {
        case 0: check(pdf_document_add_page(doc)); break;
        case 1: {
            const double w = in.number();
            check(pdf_document_add_page_sized(doc, w, in.number()));
            break;
        }
        case 2: {
            const double w = in.number();
            check(pdf_document_set_default_size(doc, w, in.number()));
            break;
        }
        // Modulo 5 and, below, modulo 10 pass small values just past the likely valid range as
        // well as inside it.
        case 3: check(pdf_document_set_version(doc, in.byte() % 5)); break;
        case 4: check(pdf_document_tagged(doc)); break;
        case 5: check(pdf_document_pdfa_level(doc, in.byte() % 10)); break;
        case 6: {
            std::string info[5];
            for (std::string& s : info) s = in.text();
            // Bit i of this byte, for i from 0 to 4, replaces field i with null; 0b00101 nulls
            // fields 0 and 2, and bits 5 to 7 are ignored.
            const std::uint8_t nulls = in.byte();
            const auto arg = [&](int i) { return nulls >> i & 1 ? nullptr : info[i].c_str(); };
            check(pdf_document_set_info(doc, arg(0), arg(1), arg(2), arg(3), arg(4)));
            break;
        }
        case 7: {
            // The returned id is discarded; later image and font calls pick ids with small(),
            // which often lands on 0 to 6 and so on a registered resource.
            std::int32_t id = -1;
            const auto& font = font_file(in.byte() & 1);
            check(pdf_document_add_font(doc, font.data(), font.size(), &id));
            break;
        }
        case 8: {
            std::int32_t id = -1;
            // Always the same valid PNG, so image drawing is reached without the input having to
            // spell an image.
            check(pdf_document_add_image_png(doc, kPng, sizeof kPng, &id));
            break;
        }
        case 9: {
            const std::string name = in.text();
            const std::string mime = in.text();
            const std::string data = in.text();
            const std::string description = in.text();
            check(pdf_document_attach_file(doc, name.c_str(), mime.c_str(),
                                           reinterpret_cast<const std::uint8_t*>(data.data()),
                                           data.size(), in.small(), description.c_str()));
            break;
        }
        case 10: {
            // The input text goes inside the element unescaped, so the XML is well-formed only
            // when the text happens to be.
            const std::string xml = "<?xml version='1.0'?><x>" + in.text() + "</x>";
            check(pdf_document_facturx(doc, reinterpret_cast<const std::uint8_t*>(xml.data()),
                                       xml.size(), in.small()));
            break;
        }
        case 11: {
            const std::string name = in.text();
            const std::string value = in.text();
            const auto page = static_cast<std::size_t>(in.small());
            const double x0 = in.number(), y0 = in.number(), x1 = in.number(), y1 = in.number();
            check(pdf_document_text_field(doc, name.c_str(), page, value.c_str(), x0, y0, x1, y1,
                                          in.number()));
            break;
        }
        case 12: {
            const std::string name = in.text();
            const auto page = static_cast<std::size_t>(in.small());
            const std::int32_t checked = in.small();
            const double x0 = in.number(), y0 = in.number(), x1 = in.number();
            check(pdf_document_checkbox(doc, name.c_str(), page, checked, x0, y0, x1, in.number()));
            break;
        }
        case 13: radio_group(doc, in); break;
        case 14: {
            const std::string name = in.text();
            const std::string options = in.text();
            const auto page = static_cast<std::size_t>(in.small());
            const std::int32_t selected = in.small();
            const double x0 = in.number(), y0 = in.number(), x1 = in.number(), y1 = in.number();
            check(pdf_document_dropdown(doc, name.c_str(), page, options.c_str(), selected, x0, y0,
                                        x1, y1, in.number()));
            break;
        }
        case 15: bookmarks(doc, in); break;
        case 16: {
            const double x = in.number(), y = in.number(), w = in.number();
            check(pdf_page_rect(doc, x, y, w, in.number()));
            break;
        }
        case 17: check(pdf_page_fill(doc)); break;
        case 18: check(pdf_page_stroke(doc)); break;
        case 19: {
            // Plain numbers divided by 1020 fall between 0 and about 0.94; marker values give
            // components far outside 0 to 1 or NaN.
            const double r = in.number() / 1020, g = in.number() / 1020;
            check(pdf_page_set_fill_rgb(doc, r, g, in.number() / 1020));
            break;
        }
        case 20: check(pdf_page_set_line_width(doc, in.number())); break;
        case 21: {
            const std::int32_t id = in.small();
            const double x = in.number(), y = in.number(), w = in.number();
            check(pdf_page_draw_image(doc, id, x, y, w, in.number()));
            break;
        }
        case 22: {
            const std::int32_t font = in.small();
            const std::string text = in.text();
            // Eight levels, the same modulo as the bookmark levels.
            const std::uint32_t level = in.byte() % 8;
            const double size = in.number(), x = in.number();
            check(pdf_page_show_text(doc, font, text.c_str(), level, size, x, in.number()));
            break;
        }
        case 23: {
            const std::int32_t font = in.small();
            const std::int32_t align = in.small();
            const std::string text = in.text();
            const double size = in.number(), x = in.number(), y = in.number();
            check(pdf_page_paragraph(doc, font, align, text.c_str(), size, x, y, in.number()));
            break;
        }
        case 24: {
            const std::string uri = in.text();
            const double x0 = in.number(), y0 = in.number(), x1 = in.number();
            check(pdf_page_link_uri(doc, uri.c_str(), x0, y0, x1, in.number()));
            break;
        }
        default: {
            const auto page = static_cast<std::size_t>(in.small());
            // The low bit chooses whether the link carries a target y; the y value itself is read
            // either way, keeping the input layout fixed.
            const std::int32_t has_y = in.byte() & 1;
            const double x0 = in.number(), y0 = in.number(), x1 = in.number(), y1 = in.number();
            check(pdf_page_link_to_page(doc, page, has_y, x0, y0, x1, y1, in.number()));
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    // Each input gets a fresh document, so no state carries over between runs.
    PdfDocument* doc = pdf_document_new();
    // Without a document none of the calls can be exercised, so a failed creation is treated as a
    // crash.
    if (doc == nullptr) std::abort();
    // A bounded number of calls keeps each input quick.
    for (int calls = 0; calls < 64 && !in.done(); ++calls) call(doc, in);

    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    // Writing happens however the calls fared; a document left half built by failed calls must
    // still write or fail cleanly.
    const std::int32_t status = pdf_document_write(doc, &out, &len);
    check(status);
    if (status == PDF_STATUS_OK) {
        std::size_t pages = 0;
        // Reading the written bytes back through the reader's page count must succeed and agree
        // with the builder's own count, or the written file is treated as broken.
        if (pdf_page_count(out, len, &pages) != PDF_STATUS_OK) std::abort();
        if (pages != static_cast<std::size_t>(pdf_document_page_count(doc))) std::abort();
        // The buffer exists only when the write succeeded, so it is freed only on this path.
        pdf_buffer_free(out, len);
    }
    // The document is freed on every path that reaches here, whether or not the write succeeded.
    pdf_document_free(doc);
    return 0;
}
