/*
 * Tests the building of image XObjects: colour-space objects, stream dictionaries for PNG and JPEG
 * input, and soft masks written as separate streams. Helpers write one-page PDFs that draw images
 * across the page, then render them with pdftoppm into RGB rasters and compare sampled pixels.
 * Other tests run qpdf's structural check and flatten alpha onto white for files that may hold no
 * transparency.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "graphics/content.hpp"
#include "images/flate.hpp"
#include "images/jpeg.hpp"
#include "images/png_decode.hpp"
#include "pdf/edit/color_space.hpp"
#include "pdf/image.hpp"
#include "pdf/image_flatten.hpp"
#include "support/inflate.hpp"
#include "support/png_fixture.hpp"
#include "support/tools.hpp"
#include "writer/document.hpp"

using namespace folivant;
using namespace folivant::cos::object;
using images::ColorSpace;
using images::Image;

namespace {

// Serialises an object and returns its bytes as text, for direct string comparison.
std::string serialised(const Object& o) { return fvtest::text(o.to_bytes()); }

// On a decode failure the test is marked failed and an empty Image comes back, so the calling test
// keeps running instead of stopping.
Image png_image(const fvtest::PngSpec& spec) {
    auto image = images::png_decode::from_png(fvtest::make_png(spec));
    EXPECT_TRUE(image.has_value()) << (image ? "" : image.error().message());
    return image.value_or(Image{});
}

// A one-page file of `size` points square whose content draws each image
// over the whole page, in order.
cos::Bytes page_with_images(const std::vector<Image>& images, double size,
                            std::string_view extra_content = {}) {
    // Catalog and Pages are reserved first so the page can name its parent before the Pages
    // dictionary is assigned.
    writer::Document doc(HeaderVersion::V1_7);
    const Reference catalog = doc.reserve();
    const Reference pages = doc.reserve();
    graphics::Content content;
    Dict xobjects;
    // Images are named Im0, Im1, … and drawn in order, so later images paint over earlier ones.
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::string name = "Im" + std::to_string(i);
        xobjects.set(name, pdf::image::build_image(doc, images[i]));
        content.draw_image(name, 0, 0, size, size);
    }
    // Raw operators come after all the images, so they paint on top.
    content.append_raw(extra_content);
    const Reference stream = doc.add(Stream{Dict(), std::move(content).take()});
    const Reference page = doc.add(Dict()
                                       .with("Type", Name("Page"))
                                       .with("Parent", pages)
                                       .with("MediaBox", Array{0, 0, size, size})
                                       .with("Resources", Dict().with("XObject", std::move(xobjects)))
                                       .with("Contents", stream));
    doc.assign(pages, Dict().with("Type", Name("Pages")).with("Kids", Array{page}).with("Count", 1));
    doc.assign(catalog, Dict().with("Type", Name("Catalog")).with("Pages", pages));
    doc.root = catalog;
    // A failed write yields empty bytes after marking the test failed.
    auto bytes = doc.write();
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(cos::Bytes{});
}

// Packed row-major RGB with 3 bytes per pixel, so at(25, 75) on a 100-wide raster reads from byte
// 3 × 7525 = 22575.
struct Raster {
    int width = 0, height = 0;
    cos::Bytes rgb;
    std::array<int, 3> at(int x, int y) const {
        const std::size_t i = 3 * (static_cast<std::size_t>(y) * width + x);
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// pdftoppm at 72 dpi, read back from its binary PPM.
Raster render(const cos::Bytes& pdf) {
    fvtest::TempDir dir;
    fvtest::write_file(dir.file("in.pdf"), pdf);
    const auto r = fvtest::run("pdftoppm -r 72 -singlefile " + fvtest::quote(dir.file("in.pdf").string()) +
                               " " + fvtest::quote(dir.file("out").string()));
    EXPECT_EQ(r.exit_code, 0) << r.out;
    const cos::Bytes ppm = fvtest::read_file(dir.file("out.ppm"));
    Raster raster;
    // Only the first 40 bytes are parsed, which is enough for the magic, width, height and maxval
    // text.
    std::istringstream header(std::string(ppm.begin(), ppm.begin() + std::min<std::size_t>(ppm.size(), 40)));
    std::string magic;
    int maxval = 0;
    header >> magic >> raster.width >> raster.height >> maxval;
    EXPECT_EQ(magic, "P6");
    // The single whitespace byte after maxval is skipped. The size check below then assumes one
    // byte per sample.
    const auto offset = static_cast<std::size_t>(header.tellg()) + 1;
    raster.rgb.assign(ppm.begin() + static_cast<std::ptrdiff_t>(offset), ppm.end());
    EXPECT_EQ(raster.rgb.size(), static_cast<std::size_t>(raster.width) * raster.height * 3);
    return raster;
}

void expect_near(std::array<int, 3> got, std::array<int, 3> want, int tolerance, const char* where) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << where << " channel " << i;
}

}  // namespace

TEST(ImageXObject, ColorSpaceObjects) {
    // Device spaces serialise as bare names.
    EXPECT_EQ(serialised(pdf::edit::color_space_object(ColorSpace::gray())), "/DeviceGray");
    EXPECT_EQ(serialised(pdf::edit::color_space_object(ColorSpace::rgb())), "/DeviceRGB");
    EXPECT_EQ(serialised(pdf::edit::color_space_object(ColorSpace::cmyk())), "/DeviceCMYK");
    // A palette with hival 1 serialises as a literal string: bytes outside the printable range
    // become octal escapes and parentheses are backslash-escaped.
    const ColorSpace indexed = ColorSpace::indexed({'A', 0, 0xFF, '(', 'b', 'c'}, ColorSpace::rgb(), 1);
    EXPECT_EQ(serialised(pdf::edit::color_space_object(indexed)), "[/Indexed /DeviceRGB 1 (A\\000\\377\\(bc)]");
}

TEST(ImageXObject, Dictionaries) {
    writer::Document doc(HeaderVersion::V1_7);
    // RGB without alpha: one stream.
    const Image rgb = png_image({2, 2, 8, 2, false, cos::Bytes(12, 7), {}, {}});
    const Reference one = pdf::image::build_image(doc, rgb);
    // The first object in a fresh document is number 1.
    EXPECT_EQ(one.num, 1u);
    const Stream& s = *doc.objects[1]->as_stream();
    EXPECT_EQ(serialised(s.dict),
              "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
              "/ColorSpace /DeviceRGB /Filter /FlateDecode >>");
    // The stream holds the image's data unchanged under /FlateDecode, so Image data must already
    // be in deflated form.
    EXPECT_EQ(s.data, rgb.data);

    // RGBA: the mask first, then the image ending with SMask.
    const Image rgba = png_image({2, 1, 16, 6, false, cos::Bytes(16, 9), {}, {}});
    const Reference image = pdf::image::build_image(doc, rgba);
    // The mask is added first as object 2, so the colour image, which refers to it, becomes object
    // 3.
    EXPECT_EQ(image.num, 3u);
    // In the mask dictionary ColorSpace comes before BitsPerComponent, unlike in the colour
    // image's dictionary.
    EXPECT_EQ(serialised(doc.objects[2]->as_stream()->dict),
              "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
              "/BitsPerComponent 16 /Filter /FlateDecode >>");
    EXPECT_EQ(doc.objects[2]->as_stream()->data, rgba.alpha->data);
    EXPECT_EQ(serialised(doc.objects[3]->as_stream()->dict),
              "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 16 "
              "/ColorSpace /DeviceRGB /Filter /FlateDecode /SMask 2 0 R >>");
    // Length comes last, from the serialiser.
    EXPECT_NE(serialised(*doc.objects[3]).find("/SMask 2 0 R /Length "), std::string::npos);

    // Indexed: the palette as a literal string.
    const Image indexed = png_image({1, 1, 8, 3, false, {0}, {10, 20, 30, 40, 50, 60}, {}});
    EXPECT_EQ(serialised(pdf::image::image_xobject_dict(indexed)),
              "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
              "/ColorSpace [/Indexed /DeviceRGB 1 (\\n\\024\\036\\(2<)] /Filter /FlateDecode >>");

    // CMYK JPEG with Adobe's marker; 12-bit JPEG.
    const cos::Bytes cmyk_jpeg = {0xFF, 0xD8, 0xFF, 0xEE, 0x00, 0x07, 'A', 'd', 'o', 'b', 'e',
                                  0xFF, 0xC0, 0x00, 0x14, 8, 0, 3, 0, 4, 4,
                                  1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0, 4, 0x11, 0};
    const auto jpeg = images::jpeg::from_jpeg(cmyk_jpeg);
    ASSERT_TRUE(jpeg.has_value()) << jpeg.error().message();
    EXPECT_EQ(serialised(pdf::image::image_xobject_dict(*jpeg)),
              "<< /Type /XObject /Subtype /Image /Width 4 /Height 3 /BitsPerComponent 8 "
              "/ColorSpace /DeviceCMYK /Filter /DCTDecode /Decode [1 0 1 0 1 0 1 0] >>");
    const Reference j = pdf::image::build_image(doc, *jpeg);
    // JPEG bytes pass through under /DCTDecode without re-encoding.
    EXPECT_EQ(doc.objects[j.num]->as_stream()->data, cmyk_jpeg);
    // The frame header's precision of 12 must carry into BitsPerComponent.
    Image twelve = *images::jpeg::from_jpeg({0xFF, 0xD8, 0xFF, 0xC1, 0x00, 0x0B, 12, 0, 1, 0, 1, 1, 1, 0x11, 0});
    EXPECT_NE(serialised(pdf::image::image_xobject_dict(twelve)).find("/BitsPerComponent 12 "),
              std::string::npos);
    twelve.decode = std::vector<float>{0.25f, 0.1f};
    // The float 0.1f prints as 0.1, not its longer double expansion.
    EXPECT_NE(serialised(pdf::image::image_xobject_dict(twelve)).find("/Decode [0.25 0.1]"),
              std::string::npos);
}

TEST(ImageXObject, RendersWithExpectedPixels) {
    FV_REQUIRE_TOOL("pdftoppm");
    // 2x2 RGB: red, green / blue, white, on a 100-point page.
    const Image rgb = png_image({2, 2, 8, 2, false, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}, {}, {}});
    // At 72 dpi a 100-point page renders 100×100 pixels, so each source pixel covers 50×50.
    // Sampling at 25 and 75 hits the centres, with row 0 at the top.
    Raster r = render(page_with_images({rgb}, 100));
    ASSERT_EQ(r.width, 100);
    ASSERT_EQ(r.height, 100);
    expect_near(r.at(25, 25), {255, 0, 0}, 2, "top left");
    expect_near(r.at(75, 25), {0, 255, 0}, 2, "top right");
    expect_near(r.at(25, 75), {0, 0, 255}, 2, "bottom left");
    expect_near(r.at(75, 75), {255, 255, 255}, 2, "bottom right");

    // RGBA over white: opaque blue, transparent red, half-transparent black,
    // 16-bit opaque green.
    const Image rgba = png_image({2, 2, 8, 6, false,
                                  {0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0, 128, 0, 255, 0, 255}, {}, {}});
    r = render(page_with_images({rgba}, 100));
    expect_near(r.at(25, 25), {0, 0, 255}, 2, "opaque");
    expect_near(r.at(75, 25), {255, 255, 255}, 2, "transparent");
    // Black at alpha 128 over white gives about 255 × 127 / 255 = 127, hence the looser tolerance.
    expect_near(r.at(25, 75), {127, 127, 127}, 3, "half");
    expect_near(r.at(75, 75), {0, 255, 0}, 2, "opaque green");

    // Indexed with tRNS over a gray page (a gray image drawn first).
    const Image gray = png_image({1, 1, 8, 0, false, {100}, {}, {}});
    const Image indexed = png_image({2, 1, 8, 3, true, {0, 1}, {255, 255, 0, 0, 0, 0}, {0, 255}});
    // The gray image fills the page first, so a transparent index shows gray 100, not white.
    r = render(page_with_images({gray, indexed}, 100));
    expect_near(r.at(25, 50), {100, 100, 100}, 2, "index 0 transparent");
    expect_near(r.at(75, 50), {0, 0, 0}, 2, "index 1 opaque black");

    // A 1-bit gray checker.
    const Image bits = png_image({2, 2, 1, 0, false, {0x80, 0x40}, {}, {}});
    r = render(page_with_images({bits}, 100));
    expect_near(r.at(25, 25), {255, 255, 255}, 2, "1-bit white");
    expect_near(r.at(75, 25), {0, 0, 0}, 2, "1-bit black");
    expect_near(r.at(75, 75), {255, 255, 255}, 2, "1-bit white again");
}

TEST(ImageXObject, JpegRendersAsStored) {
    FV_REQUIRE_TOOL("pdftoppm");
    fvtest::TempDir dir;
    const auto rgb_path = dir.file("rgb.jpg");
    const auto cmyk_path = dir.file("cmyk.jpg");
    // PIL writes CMYK JPEGs Adobe-style, inverted, with the APP14 marker.
    const auto made = fvtest::run_python(
        "from PIL import Image\n"
        "import sys\n"
        "Image.new('RGB', (16, 16), (200, 40, 90)).save(sys.argv[1], quality=95)\n"
        "Image.new('CMYK', (16, 16), (255, 0, 0, 0)).save(sys.argv[2], quality=95)\n",
        {rgb_path.string(), cmyk_path.string()});
    ASSERT_EQ(made.exit_code, 0) << made.out;
    const auto rgb = images::jpeg::from_jpeg(fvtest::read_file(rgb_path));
    const auto cmyk = images::jpeg::from_jpeg(fvtest::read_file(cmyk_path));
    ASSERT_TRUE(rgb && cmyk);
    ASSERT_TRUE(cmyk->decode.has_value());
    // JPEG is lossy even at quality 95, so a tolerance of 6 is allowed.
    expect_near(render(page_with_images({*rgb}, 50)).at(25, 25), {200, 40, 90}, 6, "RGB JPEG");
    // The renderer's own CMYK conversion of pure cyan is the reference; the
    // inverted samples without the Decode array would come out black.
    const auto cyan = render(page_with_images({}, 50, "1 0 0 0 k 0 0 50 50 re f\n")).at(25, 25);
    expect_near(render(page_with_images({*cmyk}, 50)).at(25, 25), cyan, 8, "CMYK JPEG");
}

TEST(ImageXObject, FileChecksClean) {
    FV_REQUIRE_TOOL("qpdf");
    // 3×3 RGBA at 8 bits is 36 bytes.
    const Image rgba = png_image({3, 3, 8, 6, true, cos::Bytes(36, 200), {}, {}});
    fvtest::TempDir dir;
    fvtest::write_file(dir.file("a.pdf"), page_with_images({rgba}, 30));
    const auto r = fvtest::run("qpdf --check " + fvtest::quote(dir.file("a.pdf").string()));
    EXPECT_EQ(r.exit_code, 0) << r.out;
}

// Files that may hold no transparency get the image composited onto white:
// the same colour space and depth (the base space for indexed images) and
// no soft mask.
TEST(ImageXObject, OpaqueImagesAreCompositedOntoWhite) {
    struct Case {
        const char* what;
        fvtest::PngSpec spec;
        std::string colour_space;
        cos::Bytes samples;
    };
    const std::vector<Case> cases = {
        {"RGBA, opaque, half and clear", {3, 1, 8, 6, false, {10, 20, 30, 255, 200, 100, 0, 128, 0, 0, 0, 0}, {}, {}},
         "/DeviceRGB", {10, 20, 30, 227, 177, 127, 255, 255, 255}},
        {"grey and alpha, 16 bits", {1, 1, 16, 4, false, {0x10, 0x00, 0x80, 0x00}, {}, {}},
         "/DeviceGray", {0x87, 0xFF}},
        {"indexed with tRNS", {2, 1, 8, 3, false, {0, 1}, {0, 0, 0, 200, 100, 50}, {0}},
         "/DeviceRGB", {255, 255, 255, 200, 100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Image image = png_image(c.spec);
        ASSERT_TRUE(image.alpha.has_value());
        writer::Document doc(HeaderVersion::V1_4);
        // The third argument asks for flattening onto white instead of a soft mask.
        const Reference ref = pdf::image::build_image(doc, image, true);
        EXPECT_EQ(ref.num, 1u);  // no mask object
        const Stream& s = *doc.objects[1]->as_stream();
        EXPECT_EQ(s.dict.get("SMask"), nullptr);
        EXPECT_EQ(serialised(*s.dict.get("ColorSpace")), c.colour_space);
        // Flattened samples are stored deflated, so they are inflated before comparison.
        EXPECT_EQ(fvtest::inflate(s.data), c.samples);
    }
    // Without alpha the image is written as it is.
    const Image rgb = png_image({1, 1, 8, 2, false, {1, 2, 3}, {}, {}});
    // With no alpha there is nothing to flatten, and an empty optional is returned.
    EXPECT_FALSE(pdf::image::flatten_onto_white(rgb).has_value());
}
