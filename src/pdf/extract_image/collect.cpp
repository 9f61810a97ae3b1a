#include "pdf/extract_image/collect.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "parser/filters/filters.hpp"
#include "pdf/extract_image/color.hpp"
#include "pdf/extract_image/integer.hpp"
#include "pdf/geometry/measure.hpp"

namespace folivant::pdf::extract_image {

namespace {

using cos::object::Dict;
using cos::object::Object;
using cos::object::Stream;
using images::export_::PngColor;
using parser::reader::PdfReader;

std::optional<std::uint32_t> dimension(const Dict& dict, std::string_view key) {
    const Object* value = dict.get(key);
    const auto number = value != nullptr ? integer_value(*value) : std::nullopt;
    if (!number) return std::nullopt;
    return static_cast<std::uint32_t>(*number);
}

// /BitsPerComponent as the encoder takes it: the low eight bits, 8 when it
// is missing or not a number.
std::uint8_t bits_per_component(const Dict& dict) {
    const Object* value = dict.get("BitsPerComponent");
    const auto number = value != nullptr ? integer_value(*value) : std::nullopt;
    return number ? static_cast<std::uint8_t>(*number) : std::uint8_t{8};
}

bool is_jpeg_filter(const std::optional<std::string>& filter) {
    return filter == "DCTDecode" || filter == "DCT";
}

// Compressions whose samples cannot be decoded here.
bool is_undecodable_filter(const std::optional<std::string>& filter) {
    return filter == "JPXDecode" || filter == "JBIG2Decode" || filter == "CCITTFaxDecode";
}

std::size_t components(const PngColor& color) {
    if (std::holds_alternative<PngColor::Rgb>(color.value)) return 3;
    if (std::holds_alternative<PngColor::Cmyk>(color.value)) return 4;
    return 1;
}

// Brings decoded samples to the size the image's dimensions call for: a
// surplus is dropped and data cut short is padded with zeros, as viewers
// show such images, but only while at least half the samples are there,
// so that a few stored bytes cannot claim a huge allocation. False when the
// data cannot be made to fit.
bool fit_samples(cos::Bytes& samples, std::uint32_t width, std::uint32_t height, std::size_t channels,
                 std::uint8_t bits) {
    std::uint64_t row_bits = 0;
    std::uint64_t size = 0;
    if (__builtin_mul_overflow(std::uint64_t{width}, std::uint64_t{channels} * bits, &row_bits) ||
        __builtin_mul_overflow((row_bits + 7) / 8, std::uint64_t{height}, &size) ||
        size > parser::filters::max_output || size - std::min<std::uint64_t>(size, samples.size()) > samples.size()) {
        return false;
    }
    samples.resize(static_cast<std::size_t>(size));
    return true;
}

// The soft mask as an alpha plane, when it can be read; an image keeps its
// place without one.
std::optional<images::SoftMask> alpha_plane(const PdfReader& reader, const Dict& image) {
    const Object* smask = image.get("SMask");
    const Stream* mask = smask != nullptr ? reader.resolve(*smask).as_stream() : nullptr;
    if (mask == nullptr) return std::nullopt;
    const auto filter = terminal_filter(reader, mask->dict);
    if (is_jpeg_filter(filter) || is_undecodable_filter(filter)) return std::nullopt;
    const auto width = dimension(mask->dict, "Width");
    const auto height = dimension(mask->dict, "Height");
    if (!width || !height) return std::nullopt;
    auto samples = reader.stream_data(*mask);
    const std::uint8_t bits = bits_per_component(mask->dict);
    if (!samples || !fit_samples(*samples, *width, *height, 1, bits)) return std::nullopt;
    return images::SoftMask{std::move(*samples), *width, *height, bits};
}

// The file data of one image XObject, or none when it cannot be had.
std::optional<ExtractedImage> extract(const PdfReader& reader, const std::string& name, const Stream& stream,
                                      std::size_t page) {
    const auto width = dimension(stream.dict, "Width");
    const auto height = dimension(stream.dict, "Height");
    if (!width || !height) return std::nullopt;
    const auto filter = terminal_filter(reader, stream.dict);
    if (is_undecodable_filter(filter)) return std::nullopt;
    // The reader stops in front of the JPEG stage, so these are the JPEG
    // bytes with any earlier filters undone.
    auto data = reader.stream_data(stream);
    if (!data) return std::nullopt;
    if (is_jpeg_filter(filter)) return ExtractedImage{name, std::move(*data), page, *width, *height, true};

    std::uint8_t bits = 1;
    PngColor color{PngColor::Gray{}};
    const Object* image_mask = stream.dict.get("ImageMask");
    if (image_mask == nullptr || reader.resolve(*image_mask).as_bool() != true) {
        bits = bits_per_component(stream.dict);
        const Object* space = stream.dict.get("ColorSpace");
        auto resolved = space != nullptr ? resolve_color(reader, *space) : std::nullopt;
        if (!resolved) return std::nullopt;
        color = std::move(*resolved);
    }
    // PNG refuses a palette longer than the sample depth can index; the
    // entries no sample can reach are dropped.
    if (auto* indexed = std::get_if<PngColor::Indexed>(&color.value); indexed != nullptr && bits <= 8) {
        indexed->palette.resize(std::min(indexed->palette.size(), std::size_t{3} << bits));
    }
    if (!fit_samples(*data, *width, *height, components(color), bits)) return std::nullopt;
    auto png = images::export_::encode_png(*width, *height, bits, std::move(color), std::move(*data),
                                           alpha_plane(reader, stream.dict));
    if (!png) return std::nullopt;
    return ExtractedImage{name, std::move(*png), page, *width, *height, false};
}

void collect_from(const PdfReader& reader, const Dict& resources, std::size_t page, SeenSet& seen,
                  std::vector<ExtractedImage>& out, std::size_t depth) {
    const Object* xobjects_entry = resources.get("XObject");
    const Dict* xobjects = xobjects_entry != nullptr ? reader.resolve_dict(*xobjects_entry) : nullptr;
    if (xobjects == nullptr) return;
    for (const auto& [key, value] : *xobjects) {
        if (const auto ref = value.as_reference()) {
            if (!seen.insert(ref->num).second) continue;
        }
        const Stream* stream = reader.resolve(value).as_stream();
        const Object* subtype = stream != nullptr ? stream->dict.get("Subtype") : nullptr;
        const auto* kind = subtype != nullptr ? subtype->as_name() : nullptr;
        if (kind == nullptr) continue;
        if (kind->text == "Image") {
            if (auto image = extract(reader, key.text, *stream, page)) out.push_back(std::move(*image));
        } else if (kind->text == "Form" && depth < max_form_depth) {
            const Object* form_resources = stream->dict.get("Resources");
            const Dict* inner = form_resources != nullptr ? reader.resolve_dict(*form_resources) : nullptr;
            if (inner != nullptr) collect_from(reader, *inner, page, seen, out, depth + 1);
        }
    }
}

}  // namespace

void collect(const PdfReader& reader, const Dict& resources, std::size_t page, SeenSet& seen,
             std::vector<ExtractedImage>& out) {
    collect_from(reader, resources, page, seen, out, 0);
}

std::vector<ExtractedImage> collect_pages(const PdfReader& reader) {
    return collect_pages(reader, reader.page_dicts());
}

std::vector<ExtractedImage> collect_pages(const PdfReader& reader, std::span<const Dict* const> pages) {
    std::vector<ExtractedImage> out;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const Object* resources = geometry::inherited(reader, *pages[i], "Resources");
        const Dict* dict = resources != nullptr ? reader.resolve_dict(*resources) : nullptr;
        if (dict == nullptr) continue;
        SeenSet seen;
        collect(reader, *dict, i, seen, out);
    }
    return out;
}

}  // namespace folivant::pdf::extract_image
