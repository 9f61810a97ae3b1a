// A new document written through the C interface: into the host's buffer
// and to a path, both made piece by piece as the objects are written. A
// document of many pages spans many pieces; every road must give the same
// file, and a sound one.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "folivant.h"
#include "support/test_fonts.hpp"
#include "support/tools.hpp"

namespace {

std::string words(int page, int paragraph) {
    static const char* const kWords[] = {"memory", "pieces", "written", "office", "final",
                                         "affine", "page",   "of",      "the",    "file"};
    std::string text;
    for (int i = 0; i < 120; ++i) {
        if (!text.empty()) text += ' ';
        text += kWords[(page * 7 + paragraph * 3 + i * i) % 10];
    }
    return text;
}

fvtest::cos::Bytes written(PdfDocument* doc) {
    uint8_t* out = nullptr;
    size_t len = 0;
    EXPECT_EQ(pdf_document_write(doc, &out, &len), 0);
    fvtest::cos::Bytes bytes(out, out + len);
    pdf_buffer_free(out, len);
    return bytes;
}

TEST(DocumentOutput, BufferAndFileGiveTheSameFileOverManyPieces) {
    if (!std::filesystem::exists(fvtest::fonts::kDejaVuSans)) GTEST_SKIP() << "DejaVu Sans missing";
    PdfDocument* doc = pdf_document_new();
    int32_t font = -1;
    ASSERT_EQ(pdf_document_add_font_file(doc, fvtest::fonts::kDejaVuSans.c_str(), &font), 0);
    for (int p = 0; p < 150; ++p) {
        ASSERT_EQ(pdf_document_add_page(doc), 0);
        for (int k = 0; k < 4; ++k) {
            const std::string text = words(p, k);
            const double y = 740 - 180.0 * k;
            ASSERT_EQ(pdf_page_paragraph(doc, font, 3, text.c_str(), 10, 56, y, 483), 0);
        }
    }

    const auto first = written(doc);
    EXPECT_GT(first.size(), std::size_t{3} << 20);  // several of the writer's pieces
    EXPECT_EQ(written(doc), first);                 // the document is left as it was

    const fvtest::TempDir dir;
    const auto path = dir.file("out.pdf");
    ASSERT_EQ(pdf_document_save(doc, path.c_str()), 0);
    EXPECT_EQ(fvtest::read_file(path), first);
    pdf_document_free(doc);

    if (fvtest::have_tool("qpdf")) {
        const auto check = fvtest::run("qpdf --check " + fvtest::quote(path.string()));
        EXPECT_EQ(check.exit_code, 0) << check.out;
    }
}

}  // namespace
