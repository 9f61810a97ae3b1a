// Image extraction from crafted files: which images come out, in which
// order and under which names, and what the PNG files hold as PIL reads
// them.

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <sstream>

#include "images/flate.hpp"
#include "parser/filters/expansion.hpp"
#include "parser/object.hpp"
#include "parser/reader/reader.hpp"
#include "pdf/extract_image/color.hpp"
#include "pdf/extract_image/extract.hpp"
#include "pdf/extract_image/write_all.hpp"
#include "support/hex.hpp"
#include "support/raw_pdf.hpp"
#include "support/tools.hpp"

namespace {

using namespace folivant;
using pdf::extract_image::ExtractedImage;
using pdf::extract_image::WriteReport;

// Wraps `data` as the body of a stream object, with /Length set to its byte count. Callers that
// pass data holding NUL bytes build a std::string with an explicit length, as in
// std::string("\xFF\0\0\0", 4); otherwise the literal stops at the first NUL and the length
// shrinks with it.
std::string stream(const std::string& entries, const std::string& data) {
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Every image in these tests goes through this helper, so /Type and /Subtype are always present.
// The caller supplies only the size, colour space, filter and mask entries.
std::string image(const std::string& entries, const std::string& data) {
    return stream("/Type /XObject /Subtype /Image " + entries, data);
}

// Flate-compresses `data` and returns the bytes as a string, so they can go into stream(). Used
// for /FlateDecode images and, applied twice, for the decompression bomb.
std::string flate(const std::string& data) {
    return std::string(cos::as_text(images::flate_encode(cos::as_bytes(data))));
}

// The files handed to it, in order; a copy holds the earlier file's bytes.
class MemorySink final : public pdf::extract_image::ImageSink {
public:
    // Each file name in the order write() or copy() received it, copies included, so a test can
    // check order.
    std::vector<std::string> names;
    // Keyed by name, so a name handed in twice keeps only the later bytes.
    std::map<std::string, cos::Bytes> files;
    std::size_t copies = 0;

    // Returning true lets write_all go on to the next image.
    bool write(const std::string& file, cos::ByteView data) override {
        names.push_back(file);
        files[file] = cos::Bytes(data.begin(), data.end());
        return true;
    }
    // `earlier` must already have been written; at() throws std::out_of_range otherwise, which
    // turns a copy of a file never written into a test error.
    bool copy(const std::string& earlier, const std::string& file) override {
        ++copies;
        names.push_back(file);
        files[file] = files.at(earlier);
        return true;
    }
};

// The sink and the report from one write_all call, returned together so a test can check both.
struct Extraction {
    MemorySink sink;
    WriteReport report;
};

// Parses with an empty password list. If parsing fails, the EXPECT records it and the report keeps
// its default value.
Extraction extract(const std::string& file) {
    Extraction out;
    const auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(file), {});
    EXPECT_TRUE(reader.has_value());
    if (reader) out.report = pdf::extract_image::write_all(*reader, reader->page_dicts(), out.sink);
    return out;
}

// Per written PNG file: "mode WxH pixels" as PIL decodes it, pixels as RGB
// (RGBA when the file has alpha) tuples.
std::map<std::string, std::string> decoded_by_pil(const std::map<std::string, cos::Bytes>& files) {
    fvtest::TempDir dir;
    for (const auto& [name, data] : files) {
        if (name.ends_with(".png")) fvtest::write_file(dir.file(name), data);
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
    // `>>` reads the name and getline reads the rest of the line. substr(1) drops the space left
    // after the name, so "page1_Cut.png L 4x1 (1,1,1)..." maps to "L 4x1 (1,1,1)...".
    for (std::string name, rest; lines >> name && std::getline(lines, rest);) out[name] = rest.substr(1);
    return out;
}

// Page 1 holds one image of each kind the extractor meets; page 2 takes
// its resources from the page tree.
std::string many_kinds(const std::string& jpeg) {
    fvtest::RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // The page tree node carries /Resources with Im1. Page 2 (object 4) has none of its own, so it
    // inherits them and yields page2_Im1.png.
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources << /XObject << /Im1 11 0 R >> >> >>");
    // Files come out in the order of this dictionary. Left-out and refused images produce no name,
    // and the images inside /Fm appear where /Fm is listed. /Direct is an image stream written
    // inline in the dictionary rather than as an object.
    pdf.obj(3,
            "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Jpg 10 0 R /Im1 11 0 R /Jpx 12 0 R "
            "/Jb2 13 0 R /Fax 14 0 R /Sep 15 0 R /Cmyk16 16 0 R /Mask 17 0 R /Idx 18 0 R /Short 19 0 R "
            "/BadAlpha 20 0 R /Alpha 21 0 R /Im#201#2F#C3#A9 22 0 R /Cut 23 0 R /Tiny 24 0 R /Fm 25 0 R /Wide 31 0 R "
            "/Direct " +
                image("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/CalRGB << >>]", "\x01\x02\x03") +
                " >> >> >>");
    pdf.obj(4, "<< /Type /Page /Parent 2 0 R >>");
    // Flate is applied over the JPEG bytes. Extraction undoes only the Flate stage and hands out
    // the DCT data as stored, as a .jpg.
    pdf.obj(10, image("/Width 2 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter [/FlateDecode /DCTDecode]",
                      flate(jpeg)));
    // A single CMYK pixel, which the expected table shows converted to RGB.
    pdf.obj(11, image("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK", std::string("\xFF\0\0\0", 4)));
    pdf.obj(12, image("/Width 1 /Height 1 /ColorSpace /DeviceRGB /Filter /JPXDecode", "x"));
    pdf.obj(13, image("/Width 1 /Height 1 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /JBIG2Decode", "x"));
    pdf.obj(14, image("/Width 1 /Height 1 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode", "x"));
    pdf.obj(15, image("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/Separation /Spot /DeviceCMYK 30 0 R]",
                      "\x80"));
    pdf.obj(16, image("/Width 1 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceCMYK", std::string(8, '\0')));
    // An image mask with a stated depth of 8 and a colour space still comes out as PIL mode 1: one
    // byte fills all eight pixels of the row.
    pdf.obj(17, image("/Width 8 /Height 1 /ImageMask true /BitsPerComponent 8 /ColorSpace /DeviceRGB", "\xA5"));
    // A CMYK palette with two entries. The PNG keeps it as a palette (mode P) with the entries
    // converted to RGB.
    pdf.obj(18, image("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceCMYK 1 <00000000000000FF>]",
                      std::string("\0\x01", 2)));
    // /I and /RGB are the abbreviated names. Hival 3 asks for four entries, but the lookup holds 6
    // bytes, only two RGB entries, and the palette keeps just those two.
    pdf.obj(19, image("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/I /RGB 3 <0A141E28323C>]",
                      std::string("\x01\0", 2)));
    // The soft mask (object 26) uses a filter that cannot be decoded. The image is still written,
    // as plain RGB without alpha.
    pdf.obj(20, image("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 26 0 R", "\x05\x06\x07"));
    // The ICC profile (object 27) has /N 1, so the image is gray. The gray soft mask (object 28)
    // becomes the alpha of an LA PNG: 0xFF gives 255 and 0x80 gives 128.
    pdf.obj(21, image("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/ICCBased 27 0 R] /SMask 28 0 R", "\x10\x20"));
    pdf.obj(22, image("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /G", "\x40"));
    // Three bytes for four pixels: the missing sample is padded with 0. Compare Tiny below, which
    // lacks 9997 of 10000 bytes and is refused instead.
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
    // The tint transform for /Sep. That image is left out, so this function's values are never
    // used.
    pdf.obj(30, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>");
    // A 1-bit image whose palette has more entries than it can index.
    pdf.obj(31, image("/Width 4 /Height 1 /BitsPerComponent 1 /ColorSpace [/Indexed /DeviceRGB 2 <0A0B0C0D0E0F010203>]",
                      "\x50"));
    pdf.table("<< /Size 32 /Root 1 0 R >>");
    return pdf.bytes;
}

}  // namespace

TEST(ImageExtraction, EachKindOfImage) {
    // Begins and ends with JPEG markers but is not a JPEG. The test checks that the bytes pass
    // through unchanged.
    const std::string jpeg = "\xFF\xD8 not decoded, handed out as stored \xFF\xD9";
    const auto extraction = extract(many_kinds(jpeg));
    const auto& files = extraction.sink.files;
    EXPECT_EQ(extraction.sink.names,
              (std::vector<std::string>{"page1_Jpg.jpg", "page1_Im1.png", "page1_Mask.png", "page1_Idx.png",
                                        "page1_Short.png", "page1_BadAlpha.png", "page1_Alpha.png",
                                        "page1_Im_1__.png", "page1_Cut.png", "page1_InForm.png", "page1_Wide.png", "page1_Direct.png",
                                        "page2_Im1.png"}));
    ASSERT_TRUE(files.contains("page1_Jpg.jpg"));
    EXPECT_EQ(cos::as_text(files.at("page1_Jpg.jpg")), jpeg);  // the Flate stage undone, the JPEG bytes as stored
    // JPEG 2000, JBIG2, fax, Separation and 16-bit CMYK are left out by
    // design; the image whose data cannot fill it is named.
    EXPECT_EQ(extraction.report.written, 13u);
    // Left-out kinds are counted as neither written nor unwritten. Only Tiny, whose data are too
    // short, counts as unwritten.
    EXPECT_EQ(extraction.report.unwritten, 1u);
    ASSERT_TRUE(extraction.report.first_unwritten.has_value());
    EXPECT_EQ(extraction.report.first_unwritten->who(), "image Tiny on page 1 (object 24)");
    EXPECT_EQ(extraction.report.first_unwritten->reason, "its data hold 3 bytes where its size calls for 10000");

    // The checks above need no Python; only the pixel comparison below does.
    FV_REQUIRE_TOOL("python3");
    const auto decoded = decoded_by_pil(files);
    // page1_Jpg.jpg has no entry here because decoded_by_pil reads only PNG files.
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
        // Form i holds image Im(i+1) inline and refers to the next form as /F. Only the first
        // max_form_depth images come out, Im1 through Im(max_form_depth); the two deepest forms
        // are never entered.
        pdf.obj(num, stream("/Subtype /Form /Resources << /XObject << /Im" + std::to_string(i + 1) + " " +
                                image("/Width 1 /Height 1 /ColorSpace /DeviceGray", "\x01") + " /F " +
                                std::to_string(num + 1) + " 0 R >> >>",
                            ""));
    }
    pdf.table("<< /Size 30 /Root 1 0 R >>");
    const auto names = extract(pdf.bytes).sink.names;
    ASSERT_EQ(names.size(), pdf::extract_image::max_form_depth);
    EXPECT_EQ(names.back(), "page1_Im" + std::to_string(pdf::extract_image::max_form_depth) + ".png");
}

TEST(ImageExtraction, FileNames) {
    // Only the fields file_name() reads are set. `page` counts from 0, and file_name() writes it
    // as page + 1.
    const auto record = [](std::string name, std::size_t page, bool jpeg) {
        ExtractedImage image;
        image.name = std::move(name);
        image.page = page;
        image.is_jpeg = jpeg;
        return image;
    };
    // A non-ASCII character is one "_" however long; stray bytes count one each.
    EXPECT_EQ(record("Im 1/\xC3\xA9", 0, false).file_name(), "page1_Im_1__.png");
    // "../" gives three underscores and the four-byte character one. The stray bytes 0xA9 and 0xFF
    // give one each, so the result is "____x__". Page 9 is written as page10.
    EXPECT_EQ(record("../\xF0\x9F\x98\x80x\xA9\xFF", 9, true).file_name(), "page10_____x__.jpg");
    EXPECT_EQ(record("", 0, false).file_name(), "page1_.png");
    // Colliding names get suffixes that collide with nothing either.
    pdf::extract_image::FileNames names;
    std::vector<std::string> given;
    for (const auto& r : {record("Im-1", 0, false), record("Im_1", 0, false), record("Im_1_2", 0, false),
                          record("Im.1", 0, false), record("Im_1", 0, true), record("Im_1", 1, false)}) {
        given.push_back(names.next(r));
    }
    EXPECT_EQ(given, (std::vector<std::string>{"page1_Im_1.png", "page1_Im_1_2.png", "page1_Im_1_2_2.png",
                                               "page1_Im_1_3.png", "page1_Im_1.jpg", "page2_Im_1.png"}));
}

TEST(ImageExtraction, ColourSpaces) {
    using images::export_::PngColor;
    fvtest::RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    // /N 4 resolves to cmyk. The stream with /N 2.9, like [/ICCBased] with no stream at all,
    // resolves to rgb.
    pdf.obj(3, stream("/N 4", ""));
    pdf.obj(4, stream("/N 2.9", ""));
    pdf.obj(5, "/DeviceGray");
    pdf.obj(6, stream("", "\x01\x02\x03\x04\x05\x06"));
    // An Indexed space that names itself as its base. Resolving it gives "none" instead of looping
    // forever.
    pdf.obj(7, "[/Indexed 7 0 R 0 <00>]");  // its own base
    pdf.obj(8, stream("", std::string(1000, '\x05')));
    pdf.table("<< /Size 9 /Root 1 0 R >>");
    const auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(pdf.bytes), {});
    ASSERT_TRUE(reader.has_value());
    // Parses `text` as a PDF value and reports the layout resolve_color gives it. The array maps
    // variant indices 0, 1 and 2 to gray, rgb and cmyk; Indexed is caught before that, so the
    // array is never indexed past its end.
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
    // Gray palette entries are widened to RGB triples, so 00 and 80 give 000000808080. A hival of
    // 1.7 with 5 lookup bytes keeps only the one whole RGB triple. An Indexed base, a missing
    // lookup, a non-numeric hival and an unknown base each give none.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/DeviceGray", "gray"}, {"/CalRGB", "rgb"}, {"/CMYK", "cmyk"}, {"5 0 R", "gray"},
        {"[/CalGray << >>]", "gray"}, {"[/ICCBased 3 0 R]", "cmyk"}, {"[/ICCBased 4 0 R]", "rgb"},
        {"[/ICCBased]", "rgb"}, {"[/DeviceRGB]", "none"}, {"/Cs1", "none"}, {"[/Lab << >>]", "none"},
        {"[/Indexed /DeviceGray 1 <0080>]", "indexed 000000808080"},
        {"[/Indexed /DeviceRGB -1 6 0 R]", "indexed 010203040506"},  // a negative hival: bounded by the lookup
        {"[/Indexed /DeviceRGB 1.7 <0102030405>]", "indexed 010203"},
        {"[/Indexed [/Indexed /DeviceGray 0 <00>] 0 <00>]", "none"}, {"[/Indexed /DeviceRGB 1]", "none"},
        {"[/Indexed /DeviceRGB /One <000000>]", "none"}, {"[/Indexed /Spot 0 <00>]", "none"},
        {"7 0 R", "none"},
    };
    for (const auto& [space, expected] : cases) EXPECT_EQ(layout(space), expected) << space;
    // A palette stops at 256 entries, as many as 8-bit samples index.
    std::string most = "indexed ";
    for (int i = 0; i < 256 * 3; ++i) most += "05";
    // Hival 900 would ask for 901 entries from the 1000-byte gray lookup. The palette stops at 256
    // entries, each 05 widened to three bytes, which makes 768 pairs.
    EXPECT_EQ(layout("[/Indexed /DeviceGray 900 8 0 R]"), most);

    // Of the spaces without a layout, those left out by design.
    const auto left_out = [&](const std::string& text) {
        parser::lexer::Lexer lexer{cos::as_bytes(text)};
        const auto parsed = parser::object::parse_value(lexer);
        return parsed && pdf::extract_image::is_left_out_space(*reader, *parsed);
    };
    // Separation, DeviceN and Lab are left out, as is any Indexed space over them. Unknown names,
    // Pattern and a self-referencing Indexed space are not: they fail as unreadable colour spaces.
    const std::vector<std::pair<std::string, bool>> kinds = {
        {"[/Separation /Spot /DeviceCMYK << >>]", true}, {"[/DeviceN [/A /B] /DeviceRGB << >>]", true},
        {"[/Lab << >>]", true}, {"[/Indexed [/Separation /Spot /DeviceGray << >>] 1 <0080>]", true},
        {"[/I [/Lab << >>] 0 <000000>]", true}, {"/Cs1", false}, {"[/Pattern]", false},
        {"[/Indexed /Spot 0 <00>]", false}, {"7 0 R", false},
    };
    for (const auto& [space, expected] : kinds) EXPECT_EQ(left_out(space), expected) << space;
}

// One page listing images that cannot be extracted, each with what
// extraction says of it: left out by design, or the reason it names.
TEST(ImageExtraction, WhatEachImageThatGivesNoFileIsTold) {
    // 16,000,000 zero bytes compressed twice over take a few hundred bytes.
    const std::string bomb = flate(flate(std::string(16'000'000, '\0')));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {image("/Width 1 /Height 1 /ColorSpace /DeviceRGB /Filter /JPXDecode", "x"), "left out"},
        {image("/Width 1 /Height 1 /ColorSpace /DeviceGray /Filter [/FlateDecode /JBIG2Decode]", "x"), "left out"},
        {image("/Width 1 /Height 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode", "x"), "left out"},
        {image("/Width 1 /Height 1 /ColorSpace [/DeviceN [/A] /DeviceGray << >>]", "x"), "left out"},
        {image("/Width 1 /Height 1 /ColorSpace [/Lab << >>]", "xyz"), "left out"},
        {image("/Width 1 /Height 1 /ColorSpace [/Indexed [/Separation /S /DeviceGray << >>] 0 <00>]", "x"),
         "left out"},
        {image("/Width 1 /Height 1 /BitsPerComponent 4 /ColorSpace /DeviceCMYK", "xy"), "left out"},
        {image("/Height 1 /ColorSpace /DeviceGray", "x"), "its /Width or /Height is missing or not a number"},
        {image("/Width 1 /Height /One /ColorSpace /DeviceGray", "x"),
         "its /Width or /Height is missing or not a number"},
        {image("/Width 1 /Height 1", "x"), "it has no colour space"},
        {image("/Width 1 /Height 1 /ColorSpace /Cs1", "x"), "its colour space cannot be read"},
        {image("/Width 1 /Height 1 /ColorSpace 4 0 R", "x"), "its colour space cannot be read"},
        {image("/Width 1 /Height 1 /ColorSpace /DeviceGray /Filter /NoSuchFilter", "x"),
         "its data cannot be decoded within 65538 bytes (filter error: unsupported filter /NoSuchFilter)"},
        {image("/Width 100000 /Height 100000 /ColorSpace /DeviceRGB", "x"),
         "its size calls for more than the 1073741824 bytes of samples one image may hold"},
        {image("/Width 8000 /Height 2000 /ColorSpace /DeviceGray /Filter [/FlateDecode /FlateDecode]", bomb),
         "its data cannot be decoded within " + std::to_string(parser::filters::expansion_limit(bomb.size())) +
             " bytes (filter error: flate output exceeds size limit)"},
        {image("/Width 1 /Height 1 /BitsPerComponent 3 /ColorSpace /DeviceGray", "x"),
         "it cannot be written as PNG (image format error: unsupported bit depth 3)"},
    };
    fvtest::RawPdf pdf;
    std::string xobjects;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        xobjects += "/I" + std::to_string(i) + " " + std::to_string(10 + i) + " 0 R ";
        pdf.obj(static_cast<std::uint32_t>(10 + i), cases[i].first);
    }
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /Resources << /XObject << " + xobjects + ">> >> >>");
    // The self-referencing Indexed space used by the "4 0 R" case.
    pdf.obj(4, "[/Indexed 4 0 R 0 <00>]");
    pdf.table("<< /Size " + std::to_string(10 + cases.size()) + " /Root 1 0 R >>");
    const auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(pdf.bytes), {});
    ASSERT_TRUE(reader.has_value());
    // collect_page lists every image on page index 0, including those write_all would skip, in
    // resource order. Each is then passed to extract() on its own.
    const auto found = pdf::extract_image::collect_page(*reader, *reader->page_dicts().at(0), 0);
    ASSERT_EQ(found.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto result = pdf::extract_image::extract(*reader, found[i]);
        ASSERT_FALSE(result.has_value()) << found[i].name;
        EXPECT_EQ(result.error().left_out ? "left out" : result.error().reason, cases[i].second) << found[i].name;
    }
    // What each of these costs is its own bound, not a share of a budget
    // for the file: the reader's budget is untouched.
    EXPECT_EQ(reader->decode_budget.remaining(), parser::reader::DecodeBudget::for_input(pdf.bytes.size()));
}

// Pages that share their resources: a large flat image listed on every
// page is decoded once and copied; an image that cannot be extracted is
// named once per page.
TEST(ImageExtraction, AnImageListedOnManyPagesIsDecodedOnce) {
    constexpr std::size_t pages = 40;
    fvtest::RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < pages; ++i) {
        const auto num = static_cast<std::uint32_t>(10 + i);
        kids += std::to_string(num) + " 0 R ";
        // Every page points at the same resource dictionary (object 3), so the same image object
        // is met 40 times.
        pdf.obj(num, "<< /Type /Page /Parent 2 0 R /Resources 3 0 R >>");
    }
    pdf.obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    pdf.obj(3, "<< /XObject << /Im0 4 0 R /Bad 5 0 R >> >>");
    // 9,000,000 decoded bytes from a small Flate stream: large to decode, cheap in the file.
    pdf.obj(4, image("/Width 3000 /Height 3000 /ColorSpace /DeviceGray /Filter /FlateDecode",
                     flate(std::string(9'000'000, '\x7F'))));
    // A 2 x 2 image needs 4 bytes and holds 1, so it is refused. It is counted unwritten on each
    // of the 40 pages rather than once.
    pdf.obj(5, image("/Width 2 /Height 2 /ColorSpace /DeviceGray", "x"));
    pdf.table("<< /Size " + std::to_string(10 + pages) + " /Root 1 0 R >>");
    const auto extraction = extract(pdf.bytes);
    EXPECT_EQ(extraction.report.written, pages);
    // The first page decodes and writes the image; the other 39 pages reuse that file through
    // copy().
    EXPECT_EQ(extraction.sink.copies, pages - 1);
    EXPECT_EQ(extraction.sink.names.back(), "page" + std::to_string(pages) + "_Im0.png");
    EXPECT_EQ(extraction.sink.files.at("page1_Im0.png"), extraction.sink.files.at("page40_Im0.png"));
    EXPECT_EQ(extraction.report.unwritten, pages);
    ASSERT_TRUE(extraction.report.first_unwritten.has_value());
    EXPECT_EQ(extraction.report.first_unwritten->who(), "image Bad on page 1 (object 5)");
}

// The files of one call weigh at most a bound scaled to the input: a file
// listing one large image on very many pages stops there, naming the
// first image not written.
TEST(ImageExtraction, WhatOneCallWritesIsBounded) {
    // Sizes only: the copies are never made.
    class Scales final : public pdf::extract_image::ImageSink {
    public:
        // Holds only file sizes. copy() looks up the earlier file's size, so the bound is tested
        // without keeping the bytes.
        std::map<std::string, std::size_t> sizes;
        bool write(const std::string& file, cos::ByteView data) override {
            sizes[file] = data.size();
            return true;
        }
        bool copy(const std::string& earlier, const std::string& file) override {
            sizes[file] = sizes.at(earlier);
            return true;
        }
    };
    // 512 x 512 RGB noise, stored plain: its PNG file is as large.
    std::string noise(512 * 512 * 3, '\0');
    std::uint32_t state = 1;
    for (char& c : noise) {
        // The linear congruential step with constants 1664525 and 1013904223, keeping the top byte
        // of each state. The data are deterministic and hard to compress, so each PNG is at least
        // as large as the raw 786,432 bytes.
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    constexpr std::size_t pages = 1500;
    fvtest::RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(3, "<< /XObject << /Noise 4 0 R >> >>");
    pdf.obj(4, image("/Width 512 /Height 512 /ColorSpace /DeviceRGB", noise));
    std::string kids;
    for (std::size_t i = 0; i < pages; ++i) {
        kids += std::to_string(10 + i) + " 0 R ";
        pdf.obj(static_cast<std::uint32_t>(10 + i), "<< /Type /Page /Parent 2 0 R /Resources 3 0 R >>");
    }
    pdf.obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    pdf.table("<< /Size " + std::to_string(10 + pages) + " /Root 1 0 R >>");
    // The file's size times output_factor stays below output_floor, so the floor alone sets the
    // limit here.
    ASSERT_LT(pdf.bytes.size() * pdf::extract_image::output_factor, pdf::extract_image::output_floor);

    const auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(pdf.bytes), {});
    ASSERT_TRUE(reader.has_value());
    Scales sink;
    const auto report = pdf::extract_image::write_all(*reader, reader->page_dicts(), sink);
    const std::uint64_t each = sink.sizes.at("page1_Noise.png") + pdf::extract_image::file_overhead;
    EXPECT_GT(each, noise.size());
    // Each file costs its PNG size plus file_overhead against the floor. With the 1073741824-byte
    // floor from the message below and each file above 786,432 bytes, at most 1365 of the 1500
    // pages get written.
    EXPECT_EQ(report.written, pdf::extract_image::output_floor / each);
    EXPECT_EQ(report.written + report.unwritten, pages);
    ASSERT_TRUE(report.first_unwritten.has_value());
    // The first image refused is the one on the page right after the last one written.
    EXPECT_EQ(report.first_unwritten->who(),
              "image Noise on page " + std::to_string(report.written + 1) + " (object 4)");
    EXPECT_EQ(report.first_unwritten->reason, "the files written reach the 1073741824 bytes one call may write");
}
