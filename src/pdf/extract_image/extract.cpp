#include "pdf/extract_image/extract.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "parser/filters/expansion.hpp"
#include "parser/reader/stream_reads.hpp"
#include "pdf/extract_image/color.hpp"
#include "pdf/extract_image/integer.hpp"

namespace folivant::pdf::extract_image {

namespace {

using cos::object::Dict;
using cos::object::Object;
using cos::object::Stream;
using images::export_::PngColor;
using parser::reader::PdfReader;

std::unexpected<NotExtracted> left_out() { return std::unexpected(NotExtracted{true, {}}); }

std::unexpected<NotExtracted> failed(std::string reason) {
    return std::unexpected(NotExtracted{false, std::move(reason)});
}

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

// The bytes of samples the size calls for, rows byte-aligned; past
// max_image_bytes (overflow included) it is max_image_bytes + 1.
std::uint64_t sample_bytes(std::uint32_t width, std::uint32_t height, std::size_t channels, std::uint8_t bits) {
    std::uint64_t row_bits = 0;
    std::uint64_t size = 0;
    if (__builtin_mul_overflow(std::uint64_t{width}, std::uint64_t{channels} * bits, &row_bits) ||
        __builtin_mul_overflow((row_bits + 7) / 8, std::uint64_t{height}, &size) || size > max_image_bytes) {
        return max_image_bytes + 1;
    }
    return size;
}

// The stream's data, decoded within `limit` bytes.
std::expected<cos::Bytes, std::string> decoded(const PdfReader& reader, const Stream& stream, std::size_t limit) {
    auto data = reader.stream_data_bounded(stream, limit);
    if (!data) return std::unexpected(parser::reader::not_decoded_within(limit, data.error()));
    return std::move(*data);
}

// Brings decoded samples to the `size` the image calls for: a surplus is
// dropped and data cut short is padded with zeros, as viewers show such
// images, but only while at least half the samples are there, so that a
// few stored bytes cannot claim a huge allocation.
bool fit_samples(cos::Bytes& samples, std::uint64_t size) {
    if (size - std::min<std::uint64_t>(size, samples.size()) > samples.size()) return false;
    samples.resize(static_cast<std::size_t>(size));
    return true;
}

// The soft mask as an alpha plane, when it can be read and the PNG file
// can hold it: 8 bits over 8-bit gray, RGB or CMYK samples of the image's
// own size (encode_plane's condition). A mask is read for no other image,
// so that a large one shared by many small images costs nothing; an image
// keeps its place without one.
std::optional<images::SoftMask> alpha_plane(const PdfReader& reader, const Dict& image, std::uint32_t width,
                                            std::uint32_t height, const PngColor& color, std::uint8_t bits) {
    const Object* smask = image.get("SMask");
    const Stream* mask = smask != nullptr ? reader.resolve(*smask).as_stream() : nullptr;
    if (mask == nullptr || bits != 8 || std::holds_alternative<PngColor::Indexed>(color.value)) return std::nullopt;
    const auto filter = terminal_filter(reader, mask->dict);
    if (is_jpeg_filter(filter) || is_undecodable_filter(filter)) return std::nullopt;
    if (dimension(mask->dict, "Width") != width || dimension(mask->dict, "Height") != height ||
        bits_per_component(mask->dict) != 8) {
        return std::nullopt;
    }
    const std::uint64_t size = std::uint64_t{width} * height;
    auto samples = reader.stream_data_bounded(*mask, parser::filters::image_data_limit(size, mask->data.size()));
    if (!samples || !fit_samples(*samples, size)) return std::nullopt;
    return images::SoftMask{std::move(*samples), width, height, 8};
}

// The colour layout and depth of a sampled image, or why there is none.
std::expected<std::pair<PngColor, std::uint8_t>, NotExtracted> layout_of(const PdfReader& reader, const Dict& dict) {
    const Object* image_mask = dict.get("ImageMask");
    if (image_mask != nullptr && reader.resolve(*image_mask).as_bool() == true) {
        return std::pair{PngColor{PngColor::Gray{}}, std::uint8_t{1}};
    }
    const std::uint8_t bits = bits_per_component(dict);
    const Object* space = dict.get("ColorSpace");
    auto color = space != nullptr ? resolve_color(reader, *space) : std::nullopt;
    if (!color) {
        if (space != nullptr && is_left_out_space(reader, *space)) return left_out();
        return failed(space != nullptr ? "its colour space cannot be read" : "it has no colour space");
    }
    if (std::holds_alternative<PngColor::Cmyk>(color->value) && bits != 8) return left_out();
    // PNG refuses a palette longer than the sample depth can index; the
    // entries no sample can reach are dropped.
    if (auto* indexed = std::get_if<PngColor::Indexed>(&color->value); indexed != nullptr && bits <= 8) {
        indexed->palette.resize(std::min(indexed->palette.size(), std::size_t{3} << bits));
    }
    return std::pair{std::move(*color), bits};
}

}  // namespace

std::expected<ExtractedImage, NotExtracted> extract(const PdfReader& reader, const FoundImage& found) {
    const Stream& stream = *found.stream;
    const auto width = dimension(stream.dict, "Width");
    const auto height = dimension(stream.dict, "Height");
    if (!width || !height) return failed("its /Width or /Height is missing or not a number");
    const auto filter = terminal_filter(reader, stream.dict);
    if (is_undecodable_filter(filter)) return left_out();
    if (is_jpeg_filter(filter)) {
        // The reader stops in front of the JPEG stage, so these are the
        // JPEG bytes with any earlier filters undone.
        auto data = decoded(reader, stream, parser::filters::expansion_limit(stream.data.size()));
        if (!data) return failed(std::move(data.error()));
        return ExtractedImage{found.name, std::move(*data), found.page, *width, *height, true};
    }

    auto layout = layout_of(reader, stream.dict);
    if (!layout) return std::unexpected(std::move(layout.error()));
    auto& [color, bits] = *layout;
    const std::uint64_t size = sample_bytes(*width, *height, components(color), bits);
    if (size > max_image_bytes) {
        return failed("its size calls for more than the " + std::to_string(max_image_bytes) +
                      " bytes of samples one image may hold");
    }
    auto data = decoded(reader, stream, parser::filters::image_data_limit(size, stream.data.size()));
    if (!data) return failed(std::move(data.error()));
    if (!fit_samples(*data, size)) {
        return failed("its data hold " + std::to_string(data->size()) + " bytes where its size calls for " +
                      std::to_string(size));
    }
    auto alpha = alpha_plane(reader, stream.dict, *width, *height, color, bits);
    auto png = images::export_::encode_png(*width, *height, bits, std::move(color), std::move(*data),
                                           std::move(alpha));
    if (!png) return failed("it cannot be written as PNG (" + png.error().message() + ")");
    return ExtractedImage{found.name, std::move(*png), found.page, *width, *height, false};
}

}  // namespace folivant::pdf::extract_image
