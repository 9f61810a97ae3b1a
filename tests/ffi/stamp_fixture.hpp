/*
 * Wraps the library's document handle so it is freed on scope exit, builds one-page test files,
 * and reads saved documents back through outside tools. A test opens bytes into a Handle and calls
 * stamping functions. Then save writes the serialized bytes into a TempDir and returns the path
 * that words and Raster read. Helper failures are reported with EXPECT rather than ASSERT, so a
 * broken step lets the test go on and yields a null handle, an empty word list or pixels of -1.
 */
#pragma once
// Editable documents for the stamping tests, saved and read back by
// independent tools: qpdf, pdftotext, pdffonts and pdftoppm.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "folivant.h"
#include "support/raw_pdf.hpp"
#include "support/tools.hpp"

namespace stamptest {

// Deleter for Handle; unique_ptr never calls it for a null pointer, so a failed load frees
// nothing.
struct Free {
    void operator()(PdfEditable* d) const { pdf_editable_free(d); }
};
using Handle = std::unique_ptr<PdfEditable, Free>;

// Building a std::string from a null pointer is undefined, hence the placeholder when no error is
// recorded.
inline std::string last() {
    const char* m = pdf_last_error_message();
    return m ? m : "<none>";
}

// One page with the given extra page entries and a content stream that
// draws nothing visible.
inline std::string one_page(const std::string& page_entries) {
    fvtest::RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R " + page_entries + " /Contents 4 0 R >>");
    // Length 8 covers "0 0 m S" and its newline, a stroke of a zero-length path; with objects 1 to
    // 4 taken, anything a stamp adds starts at object 5.
    pdf.obj(4, "<< /Length 8 >>\nstream\n0 0 m S\n\nendstream");
    pdf.table("<< /Root 1 0 R /Size 5 >>");
    return pdf.bytes;
}

inline Handle open(const std::string& file) {
    Handle h(pdf_editable_load(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    // A null handle still comes back, so the test goes on with it.
    EXPECT_NE(h, nullptr) << last();
    return h;
}

// Saves the document into the folder and checks the file with qpdf.
inline std::filesystem::path save(PdfEditable* doc, const fvtest::TempDir& dir, const std::string& name) {
    uint8_t* out = nullptr;
    size_t len = 0;
    EXPECT_EQ(pdf_editable_to_bytes(doc, &out, &len), 0) << last();
    const auto path = dir.file(name);
    fvtest::write_file(path, folivant::cos::ByteView(out, len));
    // The buffer belongs to the library and is released with the same length once written; qpdf
    // runs only where it is installed.
    pdf_buffer_free(out, len);
    if (fvtest::have_tool("qpdf")) {
        const auto check = fvtest::run("qpdf --check " + fvtest::quote(path.string()));
        EXPECT_EQ(check.exit_code, 0) << check.out;
    }
    return path;
}

struct Word {
    std::string text;
    double x_min, y_min, x_max, y_max;
};

inline std::vector<Word> words(const std::filesystem::path& pdf) {
    // -cropbox measures from the crop box's top-left corner, so y grows downward; group 5 is the
    // word text, groups 1 to 4 its box.
    const auto html = fvtest::run("pdftotext -cropbox -bbox " + fvtest::quote(pdf.string()) + " -");
    static const std::regex word(
        R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    std::vector<Word> found;
    for (auto it = std::sregex_iterator(html.out.begin(), html.out.end(), word); it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        found.push_back({m[5], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
    }
    return found;
}

struct Pixel {
    // -1 marks a read outside the image, which no colour check in the tests accepts.
    int r = -1, g = -1, b = -1;
};

// The page rendered at 72 dpi: one pixel a point, from the top-left corner
// of the displayed page.
class Raster {
public:
    Raster(const std::filesystem::path& pdf, const fvtest::TempDir& dir) {
        const auto base = dir.file(pdf.stem().string() + "-r");
        // -singlefile renders only the first page and names the output as the base plus ".ppm",
        // with no page number.
        const auto r = fvtest::run("pdftoppm -r 72 -singlefile " + fvtest::quote(pdf.string()) + " " +
                                   fvtest::quote(base.string()));
        EXPECT_EQ(r.exit_code, 0) << r.out;
        const auto data = fvtest::read_file(base.string() + ".ppm");
        const std::string text(data.begin(), data.end());
        int max = 0;
        int consumed = 0;
        // %n gives the offset just past the maximum value, and one more byte skips the single
        // whitespace before the binary samples; when the header doesn't parse, pixels stay empty
        // and every read gives the default Pixel.
        if (std::sscanf(text.c_str(), "P6 %d %d %d%n", &width_, &height_, &max, &consumed) == 3) {
            pixels_ = text.substr(static_cast<std::size_t>(consumed) + 1);
        }
    }
    int width() const { return width_; }
    int height() const { return height_; }
    Pixel at(int x, int y) const {
        // Three bytes a pixel, row after row: on a 600-wide page, (125, 290) starts at (290 × 600
        // + 125) × 3 = 522375.
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + x) * 3;
        if (x < 0 || y < 0 || x >= width_ || y >= height_ || i + 2 >= pixels_.size()) return {};
        return {static_cast<unsigned char>(pixels_[i]), static_cast<unsigned char>(pixels_[i + 1]),
                static_cast<unsigned char>(pixels_[i + 2])};
    }

private:
    int width_ = 0;
    int height_ = 0;
    std::string pixels_;
};

}  // namespace stamptest
