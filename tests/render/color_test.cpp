// Colour spaces: parsing every form a page can name, initial colours and
// conversion to RGB; ICC-based colours painted as pdftoppm and mutool paint
// them.

#include <gtest/gtest.h>

#include "render/color.hpp"
#include "image_fixture.hpp"
#include "render_fixture.hpp"

namespace {

using namespace fvtest;
using folivant::cos::object::Reference;
using folivant::render::Resources;
using folivant::render::color::ColorSpace;
using RgbValue = folivant::render::color::Rgb;

// A reader holding no objects, used by default when the tested object contains no references to
// resolve.
folivant::parser::reader::PdfReader empty_reader;

// Wraps the optional resource dictionary and the reader in a Resources index, so resource names
// and indirect references resolve the way a page would resolve them.
ColorSpace parse(const Object& object, const Dict* resources = nullptr,
                 const folivant::parser::reader::PdfReader& reader = empty_reader) {
    const Resources index(reader, resources);
    return ColorSpace::parse(reader, object, index);
}

// Compares all three channels within 1e-5, which absorbs float rounding in products such as 0.8 ×
// 0.5. A failure reports which channel differed.
void expect_rgb(const RgbValue& got, const RgbValue& want) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << "channel " << i;
}

// Builds [/Indexed /DeviceRGB hival table], where the table holds three bytes per entry.
Object indexed_rgb(std::int64_t hival, const std::string& table) {
    return Object(Array{Object(Name("Indexed")), Object(Name("DeviceRGB")), Object(hival),
                        Object(folivant::cos::object::PdfString(table))});
}

TEST(ColorSpaces, DeviceSpacesConvertWithoutClamping) {
    // A gray of 1.5 comes back as 1.5 in each channel, so out-of-range inputs pass through
    // unclamped.
    expect_rgb(parse(Object(Name("DeviceGray"))).to_rgb(std::vector<float>{1.5f}), {1.5f, 1.5f, 1.5f});
    expect_rgb(parse(Object(Name("CMYK"))).to_rgb(std::vector<float>{0, 0, 0, 0}), {1, 1, 1});
    // The result fits (1 - c)(1 - k) per channel: red is 0.8 × 0.5 = 0.4 and green is 1 × 0.5 =
    // 0.5.
    expect_rgb(parse(Object(Name("DeviceCMYK"))).to_rgb(std::vector<float>{0.2f, 0, 0, 0.5f}), {0.4f, 0.5f, 0.5f});
    // With only one component given, the absent green and blue read as zero.
    expect_rgb(parse(Object(Name("RGB"))).to_rgb(std::vector<float>{0.3f}), {0.3f, 0, 0});
    expect_rgb(parse(Object(Name("DeviceCMYK"))).default_rgb(), {0, 0, 0});
    // Pattern converts to black whatever components are given.
    expect_rgb(parse(Object(Name("Pattern"))).to_rgb(std::vector<float>{1, 1, 1}), {0, 0, 0});
    // The name alone is RGB; a one-element array of it is not a family.
    EXPECT_TRUE(std::holds_alternative<ColorSpace::Rgb>(parse(Object(Name("DeviceRGB"))).value));
    EXPECT_TRUE(std::holds_alternative<ColorSpace::Gray>(parse(Object(Array{Object(Name("DeviceRGB"))})).value));
    // A one-element array naming Lab parses as Rgb, not Gray.
    EXPECT_TRUE(std::holds_alternative<ColorSpace::Rgb>(parse(Object(Array{Object(Name("Lab"))})).value));
}

TEST(ColorSpaces, Indexed) {
    // Two entries: entry 0 is red and entry 1 is green.
    const std::string table("\xff\x00\x00\x00\xff\x00", 6);
    const ColorSpace space = parse(indexed_rgb(1, table));
    // Indices round to the nearest entry and clamp to 0..hival: 0.49 gives red, 0.5 gives green, 7
    // clamps to 1 (green) and -3 clamps to 0 (red).
    const std::vector<std::pair<float, RgbValue>> cases = {
        {1.0f, {0, 1, 0}}, {0.49f, {1, 0, 0}}, {0.5f, {0, 1, 0}}, {7, {0, 1, 0}}, {-3, {1, 0, 0}}};
    for (const auto& [index, rgb] : cases) {
        SCOPED_TRACE(index);
        expect_rgb(space.to_rgb(std::vector<float>{index}), rgb);
    }
    expect_rgb(space.default_rgb(), {1, 0, 0});
    // Entries past the table read as zero.
    const ColorSpace short_table = parse(indexed_rgb(3, table.substr(0, 3)));
    // With hival 3 the table holds one entry, so entry 2 would need bytes 6 to 8 and reads black.
    expect_rgb(short_table.to_rgb(std::vector<float>{2}), {0, 0, 0});
    // An Indexed array with no base, hival or table still parses, and converts to black.
    const ColorSpace bare = parse(Object(Array{Object(Name("Indexed"))}));
    expect_rgb(bare.to_rgb(std::vector<float>{0}), {0, 0, 0});
}

TEST(ColorSpaces, IccBased) {
    folivant::parser::reader::PdfReader reader;
    // Stores a profile stream as object 9 and parses [/ICCBased 9 0 R]. Each call overwrites the
    // previous object 9.
    const auto icc = [&](Dict dict) {
        reader.objects[9] = stream_object(std::move(dict), "profile");
        return parse(Object(Array{Object(Name("ICCBased")), Object(Reference{9, 0})}), nullptr, reader);
    };
    // Without /Alternate, N picks the family: 4 gives Cmyk and 1 gives Gray. An /Alternate wins
    // over N, and N = 2 falls back to Rgb.
    EXPECT_TRUE(std::holds_alternative<ColorSpace::Cmyk>(icc(Dict().with("N", 4)).value));
    EXPECT_TRUE(
        std::holds_alternative<ColorSpace::Rgb>(icc(Dict().with("N", 4).with("Alternate", Name("DeviceRGB"))).value));
    EXPECT_TRUE(std::holds_alternative<ColorSpace::Rgb>(icc(Dict().with("N", 2)).value));
    EXPECT_TRUE(std::holds_alternative<ColorSpace::Gray>(icc(Dict().with("N", 1)).value));
    // Object 9 is a bare dictionary rather than a stream, and the space still parses, as Rgb.
    reader.objects[9] = Object(Dict().with("N", 1));
    EXPECT_TRUE(std::holds_alternative<ColorSpace::Rgb>(
        parse(Object(Array{Object(Name("ICCBased")), Object(Reference{9, 0})}), nullptr, reader).value));
}

TEST(ColorSpaces, SeparationAndDeviceN) {
    // Tint t to CMYK (0, 0, 0, t): full tint is black.
    const Dict to_black = Dict()
                              .with("FunctionType", 2)
                              .with("Domain", Array{0, 1})
                              .with("C0", Array{0, 0, 0, 0})
                              .with("C1", Array{0, 0, 0, 1})
                              .with("N", 1);
    const ColorSpace spot = parse(
        Object(Array{Object(Name("Separation")), Object(Name("Spot")), Object(Name("DeviceCMYK")), Object(to_black)}));
    // The default tint is full, so the default colour is black.
    expect_rgb(spot.default_rgb(), {0, 0, 0});
    // Tint 0.25 maps to CMYK (0, 0, 0, 0.25), which gives 0.75 in each RGB channel.
    expect_rgb(spot.to_rgb(std::vector<float>{0.25f}), {0.75f, 0.75f, 0.75f});
    expect_rgb(spot.to_rgb(std::vector<float>{0.25f}), {0.75f, 0.75f, 0.75f});  // remembered

    const ColorSpace no_transform =
        parse(Object(Array{Object(Name("Separation")), Object(Name("Spot")), Object(Name("DeviceGray"))}));
    // With no tint transform, the tint passes straight through as the DeviceGray alternate's
    // component.
    expect_rgb(no_transform.to_rgb(std::vector<float>{0.4f}), {0.4f, 0.4f, 0.4f});

    const ColorSpace three = parse(
        Object(Array{Object(Name("DeviceN")), Object(Array{Object(Name("A")), Object(Name("B")), Object(Name("C"))}),
                     Object(Name("DeviceRGB"))}));
    ASSERT_TRUE(std::holds_alternative<ColorSpace::Tint>(three.value));
    EXPECT_EQ(std::get<ColorSpace::Tint>(three.value).n, 3u);
    // Three components at their default tint of 1 reach DeviceRGB unchanged, as white.
    expect_rgb(three.default_rgb(), {1, 1, 1});
}

TEST(ColorSpaces, ResourceNamesAndLoops) {
    const Dict resources = Dict().with("ColorSpace", Dict()
                                                         .with("CS0", Name("DeviceCMYK"))
                                                         .with("Self", Name("Self"))
                                                         .with("Other", Name("Loop"))
                                                         .with("Loop", Name("Other")));
    EXPECT_TRUE(std::holds_alternative<ColorSpace::Cmyk>(parse(Object(Name("CS0")), &resources).value));
    // A name absent from the resources parses as Gray.
    EXPECT_TRUE(std::holds_alternative<ColorSpace::Gray>(parse(Object(Name("Missing")), &resources).value));
    // Names that refer to each other end as Gray instead of recursing.
    EXPECT_TRUE(std::holds_alternative<ColorSpace::Gray>(parse(Object(Name("Self")), &resources).value));
    EXPECT_TRUE(std::holds_alternative<ColorSpace::Gray>(parse(Object(Name("Loop")), &resources).value));
    // An Indexed space whose base is itself, through a reference.
    folivant::parser::reader::PdfReader reader;
    // Object 4 is an Indexed space whose base is a reference back to object 4.
    reader.objects[4] = Object(Array{Object(Name("Indexed")), Object(Reference{4, 0}), Object(0),
                                     Object(folivant::cos::object::PdfString("x"))});
    const ColorSpace looped = parse(Object(Reference{4, 0}), nullptr, reader);
    // Parsing still ends, and converting only has to return, whatever colour it gives.
    EXPECT_TRUE(std::holds_alternative<ColorSpace::Indexed>(looped.value));
    (void)looped.to_rgb(std::vector<float>{0});
}

TEST(ColorSpaces, IccBasedWithoutUsableAlternatePaintsDeviceColours) {
    FV_REQUIRE_TOOL("pdftoppm");
    FV_REQUIRE_TOOL("mutool");
    // A fill of 0.2 0.4 0.6 in a space of three components whose profile
    // is no profile, and whose /Alternate is missing, leads nowhere, names
    // no space, is no colour space or loops back: device RGB, a cell each.
    const std::vector<std::string> alternates = {"", "/Alternate 99 0 R", "/Alternate /NoSuchSpace",
                                                 "/Alternate 7", "/Alternate [/ICCBased SELF]"};
    std::string content, names;
    std::vector<std::string> objects;
    for (std::size_t i = 0; i < alternates.size(); ++i) {
        // The names point at object 5 + i, so the i-th pushed object must become object 5 + i.
        const std::string self = std::to_string(5 + i) + " 0 R";
        std::string entries = alternates[i];
        // Replaces SELF with the object's own reference, so the alternate loops back to the same
        // ICCBased space.
        if (const auto at = entries.find("SELF"); at != std::string::npos) entries.replace(at, 4, self);
        // /Length 11 is the length of "notaprofile".
        objects.push_back("<< /N 3 " + entries + " /Length 11 >>\nstream\nnotaprofile\nendstream");
        names += "/C" + std::to_string(i) + " [/ICCBased " + self + "] ";
        // Cell i is a 20 × 20 square starting at x = 20i.
        content += "/C" + std::to_string(i) + " cs 0.2 0.4 0.6 sc " + std::to_string(20 * i) + " 0 20 20 re f ";
    }
    // The media box is 20 units per alternate wide: 100 for five.
    const auto drawn = render_with_peers(spec(content, "[0 0 " + std::to_string(20 * alternates.size()) + " 20]", "",
                                              "<< /ColorSpace << " + names + ">> >>", objects));
    for (std::size_t i = 0; i < alternates.size(); ++i) {
        SCOPED_TRACE(alternates[i]);
        // Samples the centre of each cell.
        const int x = 20 * static_cast<int>(i) + 10;
        expect_like_peers(drawn, x, 10);
        const auto got = drawn.ours.pixel(static_cast<std::uint32_t>(x), 10);
        // 0.2, 0.4 and 0.6 times 255 give 51, 102 and 153.
        EXPECT_EQ((std::array<int, 3>{got[0], got[1], got[2]}), (std::array<int, 3>{51, 102, 153}));
    }
}

}  // namespace
