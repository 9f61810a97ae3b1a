// Image extraction from crafted files: which images come out, in which
// order and under which names, and what the PNG files hold as PIL reads
// them.

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <sstream>

#include "images/flate.hpp"
#include "parser/object.hpp"
#include "parser/reader/reader.hpp"
#include "pdf/extract_image/collect.hpp"
#include "pdf/extract_image/color.hpp"
#include "support/hex.hpp"
#include "support/raw_pdf.hpp"
#include "support/tools.hpp"

namespace {

using namespace folivant;
using pdf::extract_image::ExtractedImage;

std::string stream(const std::string& entries, const std::string& data) {
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string image(const std::string& entries, const std::string& data) {
    return stream("/Type /XObject /Subtype /Image " + entries, data);
}

std::string flate(const std::string& data) {
    return std::string(cos::as_text(images::flate_encode(cos::as_bytes(data))));
}

std::vector<ExtractedImage> extract(const std::string& file) {
    const auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(file), {});
    EXPECT_TRUE(reader.has_value());
    return reader ? pdf::extract_image::collect_pages(*reader) : std::vector<ExtractedImage>{};
}

std::vector<std::string> file_names(const std::vector<ExtractedImage>& images) {
    return pdf::extract_image::distinct_file_names(images);
}

// Per written PNG file: "mode WxH pixels" as PIL decodes it, pixels as RGB
// (RGBA when the file has alpha) tuples.
std::map<std::string, std::string> decoded_by_pil(const std::vector<ExtractedImage>& images) {
    fvtest::TempDir dir;
    const auto names = file_names(images);
    for (std::size_t i = 0; i < images.size(); ++i) {
        if (!images[i].is_jpeg) fvtest::write_file(dir.file(names[i]), images[i].data);
    }
    const auto r = fvtest::run_python(
        "import os, sys\n"
        "from PIL import Image\n"
        "for f in sorted(os.listdir(sys.argv[1])):\n"
        "    im = Image.open(os.path.join(sys.argv[1], f))\n"
        "    px = list(im.convert('RGBA' if 'A' in im.mode else 'RGB').getdata())\n"
        "    print(f, im.mode, '%dx%d' % im.size, ''.join(str(p) for p in px).replace(' ', ''))\n",
        {dir.path().string()});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    std::map<std::string, std::string> out;
    std::istringstream lines(r.out);
    for (std::string name, rest; lines >> name && std::getline(lines, rest);) out[name] = rest.substr(1);
    return out;
}

// Page 1 holds one image of each kind the extractor meets; page 2 takes
// its resources from the page tree.
std::string many_kinds(const std::string& jpeg) {
    fvtest::RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources << /XObject << /Im1 11 0 R >> >> >>");
    pdf.obj(3,
            "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Jpg 10 0 R /Im1 11 0 R /Jpx 12 0 R "
            "/Jb2 13 0 R /Fax 14 0 R /Sep 15 0 R /Cmyk16 16 0 R /Mask 17 0 R /Idx 18 0 R /Short 19 0 R "
            "/BadAlpha 20 0 R /Alpha 21 0 R /Im#201#2F#C3#A9 22 0 R /Cut 23 0 R /Tiny 24 0 R /Fm 25 0 R /Wide 31 0 R "
            "/Direct " +
                image("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/CalRGB << >>]", "\x01\x02\x03") +
                " >> >> >>");
    pdf.obj(4, "<< /Type /Page /Parent 2 0 R >>");
    pdf.obj(10, image("/Width 2 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter [/FlateDecode /DCTDecode]",
                      flate(jpeg)));
    pdf.obj(11, image("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK", std::string("\xFF\0\0\0", 4)));
    pdf.obj(12, image("/Width 1 /Height 1 /ColorSpace /DeviceRGB /Filter /JPXDecode", "x"));
    pdf.obj(13, image("/Width 1 /Height 1 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /JBIG2Decode", "x"));
    pdf.obj(14, image("/Width 1 /Height 1 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode", "x"));
    pdf.obj(15, image("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/Separation /Spot /DeviceCMYK 30 0 R]",
                      "\x80"));
    pdf.obj(16, image("/Width 1 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceCMYK", std::string(8, '\0')));
    pdf.obj(17, image("/Width 8 /Height 1 /ImageMask true /BitsPerComponent 8 /ColorSpace /DeviceRGB", "\xA5"));
    pdf.obj(18, image("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceCMYK 1 <00000000000000FF>]",
                      std::string("\0\x01", 2)));
    pdf.obj(19, image("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/I /RGB 3 <0A141E28323C>]",
                      std::string("\x01\0", 2)));
    pdf.obj(20, image("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 26 0 R", "\x05\x06\x07"));
    pdf.obj(21, image("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/ICCBased 27 0 R] /SMask 28 0 R", "\x10\x20"));
    pdf.obj(22, image("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /G", "\x40"));
    pdf.obj(23, image("/Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "\x01\x02\x03"));
    pdf.obj(24, image("/Width 100 /Height 100 /BitsPerComponent 8 /ColorSpace /DeviceGray", "\x01\x02\x03"));
    // A form listing an image of the page again and itself.
    pdf.obj(25, stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Again 11 0 R "
                       "/Self 25 0 R /InForm 29 0 R >> >>",
                       "/InForm Do"));
    pdf.obj(26, image("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /NoSuchFilter", "x"));
    pdf.obj(27, stream("/N 1", ""));
    pdf.obj(28, image("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "\xFF\x80"));
    pdf.obj(29, image("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/CalGray << >>]", "\x33"));
    pdf.obj(30, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>");
    // A 1-bit image whose palette has more entries than it can index.
    pdf.obj(31, image("/Width 4 /Height 1 /BitsPerComponent 1 /ColorSpace [/Indexed /DeviceRGB 2 <0A0B0C0D0E0F010203>]",
                      "\x50"));
    pdf.table("<< /Size 32 /Root 1 0 R >>");
    return pdf.bytes;
}

}  // namespace

TEST(ImageExtraction, EachKindOfImage) {
    const std::string jpeg = "\xFF\xD8 not decoded, handed out as stored \xFF\xD9";
    const auto images = extract(many_kinds(jpeg));
    EXPECT_EQ(file_names(images),
              (std::vector<std::string>{"page1_Jpg.jpg", "page1_Im1.png", "page1_Mask.png", "page1_Idx.png",
                                        "page1_Short.png", "page1_BadAlpha.png", "page1_Alpha.png",
                                        "page1_Im_1__.png", "page1_Cut.png", "page1_InForm.png", "page1_Wide.png", "page1_Direct.png",
                                        "page2_Im1.png"}));
    ASSERT_FALSE(images.empty());
    EXPECT_EQ(cos::as_text(images[0].data), jpeg);  // the Flate stage undone, the JPEG bytes as stored
    EXPECT_EQ(images[0].width, 2u);
    EXPECT_EQ(images[0].height, 3u);
    EXPECT_EQ(images.back().page, 1u);

    FV_REQUIRE_TOOL("python3");
    const auto decoded = decoded_by_pil(images);
    const std::map<std::string, std::string> expected = {
        {"page1_Im1.png", "RGB 1x1 (0,255,255)"},  // CMYK converted
        {"page1_Mask.png", "1 8x1 (255,255,255)(0,0,0)(255,255,255)(0,0,0)(0,0,0)(255,255,255)(0,0,0)(255,255,255)"},
        {"page1_Idx.png", "P 2x1 (255,255,255)(0,0,0)"},
        {"page1_Short.png", "P 2x1 (40,50,60)(10,20,30)"},
        {"page1_BadAlpha.png", "RGB 1x1 (5,6,7)"},
        {"page1_Alpha.png", "LA 2x1 (16,16,16,255)(32,32,32,128)"},
        {"page1_Im_1__.png", "L 1x1 (64,64,64)"},
        {"page1_Cut.png", "L 4x1 (1,1,1)(2,2,2)(3,3,3)(0,0,0)"},  // padded
        {"page1_InForm.png", "L 1x1 (51,51,51)"},
        {"page1_Wide.png", "P 4x1 (10,11,12)(13,14,15)(10,11,12)(13,14,15)"},
        {"page1_Direct.png", "RGB 1x1 (1,2,3)"},
        {"page2_Im1.png", "RGB 1x1 (0,255,255)"},
    };
    EXPECT_EQ(decoded, expected);
}

TEST(ImageExtraction, FormsAreEnteredToABoundedDepth) {
    // Forms F1 ... F14, each holding an image and the next form.
    constexpr std::size_t chain = pdf::extract_image::max_form_depth + 2;
    fvtest::RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /F 10 0 R >> >> >>");
    pdf.obj(4, image("/Width 1 /Height 1 /ColorSpace /DeviceGray", "\x01"));
    for (std::size_t i = 0; i < chain; ++i) {
        const auto num = static_cast<std::uint32_t>(10 + i);
        pdf.obj(num, stream("/Subtype /Form /Resources << /XObject << /Im" + std::to_string(i + 1) + " " +
                                image("/Width 1 /Height 1 /ColorSpace /DeviceGray", "\x01") + " /F " +
                                std::to_string(num + 1) + " 0 R >> >>",
                            ""));
    }
    pdf.table("<< /Size 30 /Root 1 0 R >>");
    const auto images = extract(pdf.bytes);
    ASSERT_EQ(images.size(), pdf::extract_image::max_form_depth);
    EXPECT_EQ(images.back().name, "Im" + std::to_string(pdf::extract_image::max_form_depth));
}

TEST(ImageExtraction, FileNames) {
    const auto record = [](std::string name, std::size_t page, bool jpeg) {
        ExtractedImage image;
        image.name = std::move(name);
        image.page = page;
        image.is_jpeg = jpeg;
        return image;
    };
    // A non-ASCII character is one "_" however long; stray bytes count one each.
    EXPECT_EQ(record("Im 1/\xC3\xA9", 0, false).file_name(), "page1_Im_1__.png");
    EXPECT_EQ(record("../\xF0\x9F\x98\x80x\xA9\xFF", 9, true).file_name(), "page10_____x__.jpg");
    EXPECT_EQ(record("", 0, false).file_name(), "page1_.png");
    // Colliding names get suffixes that collide with nothing either.
    EXPECT_EQ(file_names({record("Im-1", 0, false), record("Im_1", 0, false), record("Im_1_2", 0, false),
                          record("Im.1", 0, false), record("Im_1", 0, true), record("Im_1", 1, false)}),
              (std::vector<std::string>{"page1_Im_1.png", "page1_Im_1_2.png", "page1_Im_1_2_2.png",
                                        "page1_Im_1_3.png", "page1_Im_1.jpg", "page2_Im_1.png"}));
}

TEST(ImageExtraction, ColourSpaces) {
    using images::export_::PngColor;
    fvtest::RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.obj(3, stream("/N 4", ""));
    pdf.obj(4, stream("/N 2.9", ""));
    pdf.obj(5, "/DeviceGray");
    pdf.obj(6, stream("", "\x01\x02\x03\x04\x05\x06"));
    pdf.table("<< /Size 7 /Root 1 0 R >>");
    const auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(pdf.bytes), {});
    ASSERT_TRUE(reader.has_value());
    const auto layout = [&](const std::string& text) -> std::string {
        parser::lexer::Lexer lexer{cos::as_bytes(text)};
        const auto parsed = parser::object::parse_value(lexer);
        if (!parsed) return "unparsed";
        const auto color = pdf::extract_image::resolve_color(*reader, *parsed);
        if (!color) return "none";
        if (const auto* indexed = std::get_if<PngColor::Indexed>(&color->value)) {
            return "indexed " + fvtest::hex(indexed->palette);
        }
        return std::array{"gray", "rgb", "cmyk"}[color->value.index()];
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/DeviceGray", "gray"}, {"/CalRGB", "rgb"}, {"/CMYK", "cmyk"}, {"5 0 R", "gray"},
        {"[/CalGray << >>]", "gray"}, {"[/ICCBased 3 0 R]", "cmyk"}, {"[/ICCBased 4 0 R]", "rgb"},
        {"[/ICCBased]", "rgb"}, {"[/DeviceRGB]", "none"}, {"/Cs1", "none"}, {"[/Lab << >>]", "none"},
        {"[/Indexed /DeviceGray 1 <0080>]", "indexed 000000808080"},
        {"[/Indexed /DeviceRGB -1 6 0 R]", "indexed 010203040506"},  // a negative hival: bounded by the lookup
        {"[/Indexed /DeviceRGB 1.7 <0102030405>]", "indexed 010203"},
        {"[/Indexed [/Indexed /DeviceGray 0 <00>] 0 <00>]", "none"}, {"[/Indexed /DeviceRGB 1]", "none"},
        {"[/Indexed /DeviceRGB /One <000000>]", "none"}, {"[/Indexed /Spot 0 <00>]", "none"},
    };
    for (const auto& [space, expected] : cases) EXPECT_EQ(layout(space), expected) << space;
}
