// pdf_extract_images_to_dir: its statuses and messages, and its files set
// against what pdfimages extracts from the same documents, ours and real
// ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "folivant.h"
#include "images/flate.hpp"
#include "parser/reader/reader.hpp"
#include "support/png_fixture.hpp"
#include "support/raw_pdf.hpp"
#include "support/tools.hpp"

namespace {

namespace fs = std::filesystem;
namespace cos = folivant::cos;

std::string last() {
    const char* m = pdf_last_error_message();
    return m ? m : "<none>";
}

int32_t extract(const std::string& file, const fs::path& dir, size_t* count) {
    return pdf_extract_images_to_dir(reinterpret_cast<const uint8_t*>(file.data()), file.size(), dir.c_str(), count);
}

std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One page listing `xobjects`; objects 4 to 8 are 1x1 gray images of the
// values 0x11, 0x22, ... 0x55, and `form` becomes object 9.
std::string one_page(const std::string& xobjects, const std::string& form = {}) {
    fvtest::RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /Resources << /XObject << " + xobjects + " >> >> >>");
    for (std::uint32_t i = 0; i < 5; ++i) {
        pdf.obj(4 + i, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /Length 1 >>\n"
                       "stream\n" + std::string(1, static_cast<char>(0x11 * (i + 1))) + "\nendstream");
    }
    if (!form.empty()) pdf.obj(9, form);
    pdf.table("<< /Size 10 /Root 1 0 R >>");
    return pdf.bytes;
}

// Compares the files we wrote into `ours` with what pdfimages writes for
// the same file, page by page: each image object once per page (soft masks
// and inline images left aside), JPEG files byte for byte, PNG files by
// size and, when `pixels` is set, by their RGB samples as PIL decodes them.
// Prints "same" or the differences.
std::string compare_with_pdfimages(const fs::path& pdf, const fs::path& ours, bool pixels) {
    fvtest::TempDir theirs;
    const auto r = fvtest::run_python(
        R"(import collections, hashlib, os, subprocess, sys
from PIL import Image
pdf, ours, theirs, pixels = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4] == '1'
def key(path):
    if path.endswith('.jpg'):
        return ('jpg', hashlib.sha256(open(path, 'rb').read()).hexdigest())
    im = Image.open(path)
    return ('png', im.size, hashlib.sha256(im.convert('RGB').tobytes()).hexdigest() if pixels else '')
mine = collections.Counter()
for f in os.listdir(ours):
    mine[(int(f[4:f.index('_')]),) + key(os.path.join(ours, f))] += 1
rows = subprocess.run(['pdfimages', '-list', pdf], capture_output=True, text=True).stdout.splitlines()[2:]
subprocess.run(['pdfimages', '-j', '-png', '-p', pdf, os.path.join(theirs, 'x')], capture_output=True)
files = {int(f.rsplit('-', 1)[1].split('.')[0]): f for f in os.listdir(theirs)}
expected, seen = collections.Counter(), set()
for row in rows:
    c = row.split()
    page, num, kind, obj = int(c[0]), int(c[1]), c[2], c[10]
    if kind == 'smask' or '[inline]' in row or (page, obj) in seen:
        continue
    seen.add((page, obj))
    expected[(page,) + key(os.path.join(theirs, files[num]))] += 1
print('same' if mine == expected else 'ours %s theirs %s' % (sorted(mine - expected), sorted(expected - mine)))
)",
        {pdf.string(), ours.string(), theirs.path().string(), pixels ? "1" : "0"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return r.out.substr(0, r.out.find('\n'));
}


// One page per image, page i drawing xobjects[i] (name, object) as
// object 10 + i over the whole page.
std::string one_image_per_page(const std::vector<std::pair<std::string, std::string>>& xobjects) {
    fvtest::RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < xobjects.size(); ++i) {
        const auto page = static_cast<std::uint32_t>(100 + 2 * i);
        const std::string& name = xobjects[i].first;
        const std::string content = "q 595 0 0 842 0 0 cm /" + name + " Do Q";
        kids += std::to_string(page) + " 0 R ";
        pdf.obj(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /" + name +
                          " " + std::to_string(10 + i) + " 0 R >> >> /Contents " + std::to_string(page + 1) +
                          " 0 R >>");
        pdf.obj(page + 1, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
        pdf.obj(static_cast<std::uint32_t>(10 + i), xobjects[i].second);
    }
    pdf.obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(xobjects.size()) + " >>");
    pdf.table("<< /Size " + std::to_string(100 + 2 * xobjects.size()) + " /Root 1 0 R >>");
    return pdf.bytes;
}

// A flat gray image of side x side pixels, compressed with Flate.
std::string flat_gray(std::uint32_t side) {
    const std::string data = std::string(cos::as_text(
        folivant::images::flate_encode(cos::as_bytes(std::string(std::size_t{side} * side, '\x40')))));
    return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " + std::to_string(side) +
           " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode /Length " +
           std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

}  // namespace

TEST(ExtractImagesExport, Failures) {
    fvtest::TempDir tmp;
    const std::string file = one_page("/Im1 4 0 R");
    size_t count = 99;
    EXPECT_EQ(pdf_extract_images_to_dir(nullptr, 0, nullptr, &count), 1);
    EXPECT_EQ(last(), "pdf_extract_images_to_dir: null string");
    EXPECT_EQ(pdf_extract_images_to_dir(nullptr, 0, "\xC3(", &count), 2);
    EXPECT_EQ(last(), "pdf_extract_images_to_dir: not valid UTF-8");
    EXPECT_EQ(extract("", tmp.file("out"), &count), 6);
    EXPECT_EQ(last(), "extract_images failed: not a PDF (missing %PDF- header)");
    // A file where the folder should be.
    fvtest::write_file(tmp.file("taken"), std::string("x"));
    EXPECT_EQ(extract(file, tmp.file("taken"), &count), 3);
    EXPECT_EQ(last().rfind("extract_images write failed: ", 0), 0u) << last();
    EXPECT_EQ(extract(file, tmp.file("taken") / "below", &count), 3);
    EXPECT_EQ(count, 99u);

    // No images: nothing is created.
    EXPECT_EQ(extract(one_page(""), tmp.file("none"), &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(fs::exists(tmp.file("none")));
    EXPECT_EQ(pdf_last_error_message(), nullptr);
}

TEST(ExtractImagesExport, NamesThatWouldCollideGetSuffixes) {
    FV_REQUIRE_TOOL("python3");
    fvtest::TempDir tmp;
    // Im1 on the page and another Im1 inside a form; Im-1 and Im_1 map to
    // one name; a name that tries to climb out of the folder.
    const std::string file = one_page(
        "/Im1 4 0 R /Fm 9 0 R /Im-1 6 0 R /Im_1 7 0 R /#2E#2E#2Fescape 8 0 R /Again 4 0 R",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Im1 5 0 R >> >> /Length 0 >>\n"
        "stream\n\nendstream");
    const fs::path dir = tmp.file("a") / "b";
    size_t count = 0;
    ASSERT_EQ(extract(file, dir, &count), 0) << last();
    EXPECT_EQ(count, 5u);
    const std::vector<std::string> names = {"page1_Im1.png", "page1_Im1_2.png", "page1_Im_1.png", "page1_Im_1_2.png",
                                            "page1____escape.png"};
    auto sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(listing(dir), sorted);
    EXPECT_EQ(listing(tmp.path()), (std::vector<std::string>{"a"}));
    const auto r = fvtest::run_python(
        "import sys\nfrom PIL import Image\n"
        "print(*[Image.open(sys.argv[1] + '/' + n).getpixel((0, 0)) for n in sys.argv[2:]])\n",
        {dir.string(), names[0], names[1], names[2], names[3], names[4]});
    EXPECT_EQ(r.out, "17 34 51 68 85\n");  // in resource order, the form's Im1 where the form stands
}

TEST(ExtractImagesExport, BuilderDocumentAgainstPdfimages) {
    FV_REQUIRE_TOOL("pdfimages");
    FV_REQUIRE_TOOL("python3");
    fvtest::TempDir tmp;
    const auto made = fvtest::run_python(
        "from PIL import Image\nimport sys\n"
        "im = Image.new('RGB', (24, 16))\n"
        "im.putdata([(x * 10, y * 15, 128) for y in range(16) for x in range(24)])\n"
        "im.save(sys.argv[1], quality=90)\n",
        {tmp.file("in.jpg").string()});
    ASSERT_EQ(made.exit_code, 0) << made.out;
    const cos::Bytes jpeg = fvtest::read_file(tmp.file("in.jpg"));
    // RGBA 3x2, and a 2-bit palette image 4x1.
    const cos::Bytes rgba = fvtest::make_png({3, 2, 8, 6, false,
                                              {0, 255, 0, 0, 255, 0, 0, 255, 10, 0, 255, 128, 0, 0, 0, 0,
                                               20, 40, 60, 80, 255, 255, 255, 255},
                                              {}, {}});
    const cos::Bytes palette = fvtest::make_png({4, 1, 2, 3, false, {0x1B}, {200, 0, 0, 0, 200, 0, 0, 0, 200, 9, 9, 9}, {}});

    PdfDocument* doc = pdf_document_new();
    int32_t ids[3] = {-1, -1, -1};
    ASSERT_EQ(pdf_document_add_image_jpeg(doc, jpeg.data(), jpeg.size(), &ids[0]), 0) << last();
    ASSERT_EQ(pdf_document_add_image_png(doc, rgba.data(), rgba.size(), &ids[1]), 0) << last();
    ASSERT_EQ(pdf_document_add_image_png(doc, palette.data(), palette.size(), &ids[2]), 0) << last();
    ASSERT_EQ(pdf_document_add_page(doc), 0);
    for (const int32_t id : ids) ASSERT_EQ(pdf_page_draw_image(doc, id, 10.0 + 100 * id, 10, 90, 60), 0);
    ASSERT_EQ(pdf_document_add_page(doc), 0);
    ASSERT_EQ(pdf_page_draw_image(doc, ids[0], 10, 10, 90, 60), 0);
    uint8_t* out = nullptr;
    size_t len = 0;
    ASSERT_EQ(pdf_document_write(doc, &out, &len), 0) << last();
    const std::string file(reinterpret_cast<const char*>(out), len);
    pdf_buffer_free(out, len);
    pdf_document_free(doc);
    fvtest::write_file(tmp.file("doc.pdf"), file);

    size_t count = 0;
    ASSERT_EQ(extract(file, tmp.file("out"), &count), 0) << last();
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(listing(tmp.file("out")),
              (std::vector<std::string>{"page1_Im0.jpg", "page1_Im1.png", "page1_Im2.png", "page2_Im0.jpg"}));
    EXPECT_EQ(fvtest::read_file(tmp.file("out") / "page1_Im0.jpg"), jpeg);
    EXPECT_EQ(compare_with_pdfimages(tmp.file("doc.pdf"), tmp.file("out"), true), "same");

    // The soft mask comes back as the PNG's alpha.
    const auto r = fvtest::run_python(
        "import sys\nfrom PIL import Image\n"
        "for n in sys.argv[2:]:\n"
        "    im = Image.open(sys.argv[1] + '/' + n)\n"
        "    print(im.mode, list(im.convert(im.mode.replace('P', 'RGB')).getdata()))\n",
        {tmp.file("out").string(), "page1_Im1.png", "page1_Im2.png"});
    EXPECT_EQ(r.out,
              "RGBA [(0, 255, 0, 0), (255, 0, 0, 255), (10, 0, 255, 128), (0, 0, 0, 0), (20, 40, 60, 80), "
              "(255, 255, 255, 255)]\n"
              "P [(200, 0, 0), (0, 200, 0), (0, 0, 200), (9, 9, 9)]\n");
}


// Pages of one large flat image each, together more than the reader may
// decode for the whole file: every image comes out, as many as pdfimages
// lists.
TEST(ExtractImagesExport, EveryLargeImageOfALongDocument) {
    FV_REQUIRE_TOOL("pdfimages");
    FV_REQUIRE_TOOL("python3");
    constexpr std::uint32_t side = 5000;  // 25,000,000 bytes each
    const std::string image = flat_gray(side);
    const std::string file = one_image_per_page({{"Im0", image}, {"Im0", image}, {"Im0", image}});
    ASSERT_GT(3u * side * side, folivant::parser::reader::DecodeBudget::for_input(file.size()));
    fvtest::TempDir tmp;
    fvtest::write_file(tmp.file("flat.pdf"), file);
    size_t count = 0;
    ASSERT_EQ(extract(file, tmp.file("out"), &count), 0) << last();
    EXPECT_EQ(count, 3u);
    const auto listed = fvtest::run(fvtest::with_timeout("pdfimages -list " + fvtest::quote(tmp.file("flat.pdf"))));
    ASSERT_EQ(listed.exit_code, 0) << listed.out;
    EXPECT_EQ(static_cast<std::size_t>(std::count(listed.out.begin(), listed.out.end(), '\n')) - 2, count);
    const auto r = fvtest::run_python(
        "import os, sys\nfrom PIL import Image\n"
        "for f in sorted(os.listdir(sys.argv[1])):\n"
        "    im = Image.open(os.path.join(sys.argv[1], f))\n"
        "    print(f, im.mode, im.size)\n",
        {tmp.file("out").string()});
    EXPECT_EQ(r.out, "page1_Im0.png L (5000, 5000)\npage2_Im0.png L (5000, 5000)\npage3_Im0.png L (5000, 5000)\n");
}

// An image that cannot be extracted fails the call with its name; the
// others are written and counted. Images of kinds left out by design do
// not.
TEST(ExtractImagesExport, ImagesNotExtractedFailTheCallByName) {
    const auto image = [](const std::string& entries, const std::string& data) {
        return "<< /Type /XObject /Subtype /Image " + entries + " /Length " + std::to_string(data.size()) +
               " >>\nstream\n" + data + "\nendstream";
    };
    const std::string bomb = std::string(cos::as_text(folivant::images::flate_encode(
        folivant::images::flate_encode(cos::as_bytes(std::string(16'000'000, '\0'))))));
    const std::string good = image("/Width 1 /Height 1 /ColorSpace /DeviceGray", "\x10");
    const std::string huge = image("/Width 100000 /Height 100000 /ColorSpace /DeviceRGB", "x");
    const std::string jpx = image("/Width 1 /Height 1 /ColorSpace /DeviceGray /Filter /JPXDecode", "x");
    fvtest::TempDir tmp;
    size_t count = 99;

    const std::string three = one_image_per_page(
        {{"Im0", good},
         {"Bomb", image("/Width 8000 /Height 2000 /ColorSpace /DeviceGray /Filter [/FlateDecode /FlateDecode]", bomb)},
         {"Huge", huge},
         {"Im0", good}});
    EXPECT_EQ(extract(three, tmp.file("three"), &count), 8);
    EXPECT_EQ(last().rfind("extract_images failed: 2 images not extracted; the first, image Bomb on page 2 "
                           "(object 11): its data cannot be decoded within ",
                           0),
              0u)
        << last();
    EXPECT_NE(last().find("(filter error: flate output exceeds size limit)"), std::string::npos) << last();
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(listing(tmp.file("three")), (std::vector<std::string>{"page1_Im0.png", "page4_Im0.png"}));

    EXPECT_EQ(extract(one_image_per_page({{"Jpx", jpx}, {"Huge", huge}}), tmp.file("one"), &count), 8);
    EXPECT_EQ(last(), "extract_images failed: image Huge on page 2 (object 11) not extracted: its size calls for "
                      "more than the 1073741824 bytes of samples one image may hold");
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(fs::exists(tmp.file("one")));

    EXPECT_EQ(extract(one_image_per_page({{"Jpx", jpx}}), tmp.file("none"), &count), 0) << last();
    EXPECT_EQ(count, 0u);
}

TEST(ExtractImagesExport, CorpusAgainstPdfimages) {
    const auto corpus = fvtest::corpus_dir();
    if (!corpus) GTEST_SKIP() << "no corpus";
    FV_REQUIRE_TOOL("pdfimages");
    FV_REQUIRE_TOOL("python3");
    // Files whose pages list only the images they draw. JPEG (encrypted, one
    // image on two pages), soft masks, nested forms, indirect filters;
    // predictors, 16-bit samples and data cut short, which poppler pads
    // unlike other readers, are compared by size only.
    const std::vector<std::pair<std::string, bool>> files = {
        {"encrypted-with-images.pdf", true},  {"nested-images.pdf", true},
        {"nested-form-xobjects.pdf", true},   {"indirect-filter.pdf", true},
        {"shared-images-pages-out.pdf", true}, {"form-xobjects-no-resources-out.pdf", true},
        {"png-filters-no-columns-decoded.pdf", false},
    };
    for (const auto& [name, pixels] : files) {
        const fs::path path = *corpus / "qpdf" / name;
        fvtest::TempDir out;
        const cos::Bytes data = fvtest::read_file(path);
        size_t count = 0;
        ASSERT_EQ(pdf_extract_images_to_dir(data.data(), data.size(), (out.path() / "x").c_str(), &count), 0)
            << name << ": " << last();
        EXPECT_GT(count, 0u) << name;
        EXPECT_EQ(compare_with_pdfimages(path, out.path() / "x", pixels), "same") << name;
    }
}
