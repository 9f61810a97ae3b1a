// Sampled images, stencil masks, JPEG pixels and soft masks into
// premultiplied pixmaps.

#include <algorithm>
#include <array>
#include <cmath>

#include "parser/filters/expansion.hpp"
#include "render/numbers.hpp"
#include "render/xobject/image.hpp"
#include "render/xobject/jpeg_decoder.hpp"
#include "render/xobject/reduce.hpp"

namespace folivant::render::xobject {

namespace {

std::uint8_t to_byte(float v) {
    const float r = std::round(v);
    return r <= 0.0f ? 0 : r >= 255.0f ? 255 : static_cast<std::uint8_t>(r);
}

// A colour and an alpha byte as one premultiplied pixel word; components
// are clamped to 0..1 (NaN as 0) and rounded half up.
std::uint32_t premultiplied(float r, float g, float b, std::uint8_t a) {
    const float k = static_cast<float>(a);
    const auto c = [k](float v) {
        const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;  // NaN fails the first test
        return static_cast<std::uint32_t>(clamped * k + 0.5f);
    };
    return std::uint32_t{a} << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Alpha of image pixels from a soft mask of another size, nearest sample.
class MaskSampler {
public:
    MaskSampler(const std::optional<SoftMask>& mask, std::uint32_t width, std::uint32_t height)
        : mask_(mask ? &*mask : nullptr), width_(width), height_(height) {}

    // The mask's row for image row y; call before alpha() for that row.
    void row(std::uint32_t y) {
        if (mask_ == nullptr) return;
        const std::uint64_t h = mask_->height;
        row_ = std::min<std::uint64_t>(std::uint64_t{y} * h / height_, h == 0 ? 0 : h - 1);
    }

    std::uint8_t alpha(std::uint32_t x) const {
        if (mask_ == nullptr) return 255;
        const std::uint64_t w = mask_->width;
        const std::uint64_t column = std::min<std::uint64_t>(std::uint64_t{x} * w / width_, w == 0 ? 0 : w - 1);
        const std::uint64_t index = row_ * w + column;
        return index < mask_->alpha.size() ? mask_->alpha[index] : 255;
    }

private:
    const SoftMask* mask_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::uint64_t row_ = 0;
};

// Sample `index` of a row of `bits`-bit samples; what lies beyond the data
// reads as 0.
std::uint32_t sample(cos::ByteView data, std::uint64_t row_start, std::uint64_t index, std::uint32_t bits) {
    const auto byte_at = [&](std::uint64_t i) -> std::uint32_t {
        const std::uint64_t at = row_start + i;
        return at < data.size() ? data[at] : 0;
    };
    if (bits == 8) return byte_at(index);
    if (bits == 16) return byte_at(2 * index) << 8 | byte_at(2 * index + 1);
    std::uint32_t value = 0;
    std::uint64_t bit = index * bits;
    for (std::uint32_t i = 0; i < bits; ++i, ++bit) {
        value = value << 1 | ((byte_at(bit / 8) >> (7 - bit % 8)) & 1u);
    }
    return value;
}

std::uint64_t stride_of(std::uint64_t samples_per_row, std::uint32_t bits) { return (samples_per_row * bits + 7) / 8; }

// True when every row below the height starts within the data.
bool rows_start_within(std::uint64_t stride, std::uint32_t height, std::size_t size) {
    return height == 0 || stride * (height - 1) <= size;
}

bool inverted(const Decode& decode) { return decode && !decode->empty() && (*decode)[0] > 0.5f; }

// The Adobe APP14 segment among the markers before the first scan.
bool has_adobe_segment(cos::ByteView data) {
    std::size_t p = 2;
    while (p < data.size() && data[p] == 0xFF) {
        while (p < data.size() && data[p] == 0xFF) ++p;
        if (p >= data.size()) return false;
        const std::uint8_t marker = data[p++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) continue;
        if (marker == 0xDA || p + 2 > data.size()) return false;
        const std::size_t length = std::size_t{data[p]} << 8 | data[p + 1];
        if (length < 2 || p + length > data.size()) return false;
        if (marker == 0xEE && length >= 7 && std::equal(data.begin() + static_cast<std::ptrdiff_t>(p + 2),
                                                        data.begin() + static_cast<std::ptrdiff_t>(p + 7), "Adobe")) {
            return true;
        }
        p += length;
    }
    return false;
}

}  // namespace

error::Result<cos::Bytes> image_data(const parser::reader::PdfReader& reader, const cos::object::Stream& stream,
                                     std::optional<std::uint64_t> samples, Decoding decoding) {
    const std::size_t stored = stream.data.size();
    const std::size_t limit = samples ? parser::filters::image_data_limit(*samples, stored)
                                      : parser::filters::expansion_limit(stored);
    return decoding == Decoding::First ? reader.stream_data_bounded(stream, limit) : reader.stream_data(stream, limit);
}

std::optional<SoftMask> smask(const parser::reader::PdfReader& reader, const cos::object::Dict& image,
                              Decoding decoding) {
    const auto* entry = image.get("SMask");
    const auto* stream = entry != nullptr ? reader.resolve(*entry).as_stream() : nullptr;
    if (stream == nullptr) return std::nullopt;
    const auto& dict = stream->dict;
    const auto width = dimension(dict, "Width", "W");
    const auto height = dimension(dict, "Height", "H");
    if (!width || !height || std::uint64_t{*width} * *height > max_image_samples) return std::nullopt;
    const auto filters = filter_names(reader, dict);
    SoftMask mask{{}, *width, *height};
    if (!filters.empty() && filters.back() == "DCTDecode") {
        const auto data = image_data(reader, *stream, std::nullopt, decoding);
        const std::uint64_t most =
            std::clamp<std::uint64_t>(std::uint64_t{*width} * *height, max_jpeg_frame_pixels, max_image_samples);
        auto decoded = data ? decode_jpeg_samples(*data, most) : std::nullopt;
        if (!decoded) return std::nullopt;
        mask.alpha = std::move(decoded->samples);
        return mask;
    }
    const auto bits_value = integer_of(dict.get("BitsPerComponent")).value_or(8);
    if (bits_value < 1 || bits_value > 16) return std::nullopt;
    const auto bits = static_cast<std::uint32_t>(bits_value);
    const std::uint64_t stride = stride_of(*width, bits);
    const auto data = image_data(reader, *stream, stride * *height, decoding);
    if (!data) return std::nullopt;
    const float scale = 255.0f / static_cast<float>((1u << bits) - 1);
    mask.alpha.resize(std::size_t{*width} * *height);
    std::uint8_t* out = mask.alpha.data();
    for (std::uint32_t y = 0; y < *height; ++y) {
        const std::uint64_t start = y * stride;
        for (std::uint32_t x = 0; x < *width; ++x) {
            *out++ = start > data->size() ? 0 : to_byte(static_cast<float>(sample(*data, start, x, bits)) * scale);
        }
    }
    return mask;
}

std::optional<canvas::Pixmap> decode_jpeg(cos::ByteView data, std::uint32_t width, std::uint32_t height,
                                          const std::optional<SoftMask>& mask, const Decode& decode, const Shown& shown) {
    // A frame may differ from the size its dictionary declares (and was
    // charged for), but not by more than a page of an image.
    const std::uint64_t most = std::clamp<std::uint64_t>(std::uint64_t{width} * height, max_jpeg_frame_pixels,
                                                         max_image_samples / 4);
    const auto jpeg = decode_jpeg_samples(data, most);
    if (!jpeg) return std::nullopt;
    if (jpeg->width != 0 && jpeg->height != 0) width = jpeg->width, height = jpeg->height;
    const std::uint32_t n = jpeg->components;
    if (jpeg->samples.size() < std::uint64_t{width} * height * n) return std::nullopt;
    auto pixmap = Reducer::create({width, height}, kept_size({width, height}, shown));
    if (!pixmap) return std::nullopt;
    const bool invert = n == 4 && inverted(decode) && !(data.size() >= 6 && has_adobe_segment(data));
    MaskSampler alpha(mask, width, height);
    const std::uint8_t* in = jpeg->samples.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        alpha.row(y);
        std::uint32_t* out = pixmap->row();
        for (std::uint32_t x = 0; x < width; ++x, in += n) {
            std::array<float, 4> v{};
            for (std::uint32_t i = 0; i < n; ++i) v[i] = static_cast<float>(in[i]) / 255.0f;
            if (n == 1) {
                out[x] = premultiplied(v[0], v[0], v[0], alpha.alpha(x));
            } else if (n == 3) {
                out[x] = premultiplied(v[0], v[1], v[2], alpha.alpha(x));
            } else {
                if (invert) {
                    for (auto& c : v) c = 1.0f - c;
                }
                out[x] = premultiplied((1 - v[0]) * (1 - v[3]), (1 - v[1]) * (1 - v[3]), (1 - v[2]) * (1 - v[3]),
                                       alpha.alpha(x));
            }
        }
        pixmap->commit();
    }
    return std::move(*pixmap).finish();
}

std::optional<canvas::Pixmap> build_image_mask(std::uint32_t width, std::uint32_t height, cos::ByteView data,
                                               const Decode& decode, const color::Rgb& fill, const Shown& shown) {
    const std::uint64_t stride = stride_of(width, 1);
    if (!rows_start_within(stride, height, data.size())) return std::nullopt;
    auto pixmap = Reducer::create({width, height}, kept_size({width, height}, shown));
    if (!pixmap) return std::nullopt;
    const std::uint32_t paint = inverted(decode) ? 1 : 0;
    const std::uint32_t painted = premultiplied(fill[0], fill[1], fill[2], 255);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint32_t* out = pixmap->row();
        for (std::uint32_t x = 0; x < width; ++x) out[x] = sample(data, y * stride, x, 1) == paint ? painted : 0;
        pixmap->commit();
    }
    return std::move(*pixmap).finish();
}

std::optional<canvas::Pixmap> build_from_samples(std::uint32_t width, std::uint32_t height, std::uint32_t bits,
                                                 const color::ColorSpace& space, cos::ByteView data,
                                                 const Decode& decode, const std::optional<SoftMask>& mask,
                                                 const Shown& shown) {
    if (bits < 1 || bits > 16) return std::nullopt;
    const std::size_t n = space.components();
    const std::uint64_t stride = stride_of(std::uint64_t{width} * n, bits);
    if (!rows_start_within(stride, height, data.size())) return std::nullopt;
    auto pixmap = Reducer::create({width, height}, kept_size({width, height}, shown));
    if (!pixmap) return std::nullopt;
    const bool indexed = std::holds_alternative<color::ColorSpace::Indexed>(space.value);
    const float max_sample = static_cast<float>((1u << bits) - 1);
    // Per component: value = offset + sample * scale.
    std::vector<float> offset(n, 0.0f);
    std::vector<float> scale(n, indexed ? 1.0f : 1.0f / max_sample);
    if (!indexed && decode) {
        for (std::size_t i = 0; i < n && 2 * i + 1 < decode->size(); ++i) {
            offset[i] = (*decode)[2 * i];
            scale[i] = ((*decode)[2 * i + 1] - (*decode)[2 * i]) / max_sample;
        }
    }
    std::vector<float> values(n);
    // One component of at most 8 bits has at most 256 values: each is
    // converted once (through any tint transform), not at every pixel.
    std::vector<color::Rgb> table;
    if (n == 1 && bits <= 8) {
        table.resize(std::size_t{1} << bits);
        for (std::size_t raw = 0; raw < table.size(); ++raw) {
            values[0] = offset[0] + static_cast<float>(raw) * scale[0];
            table[raw] = space.to_rgb(values);
        }
    }
    MaskSampler alpha(mask, width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        alpha.row(y);
        const std::uint64_t start = y * stride;
        std::uint32_t* out = pixmap->row();
        // Whole 8-bit rows are read directly; others sample by sample.
        const bool direct = bits == 8 && start + std::uint64_t{width} * n <= data.size();
        const std::uint8_t* bytes = direct ? data.data() + start : nullptr;
        for (std::uint32_t x = 0; x < width; ++x) {
            if (!table.empty()) {
                const color::Rgb& rgb = table[direct ? bytes[x] : sample(data, start, x, bits)];
                out[x] = premultiplied(rgb[0], rgb[1], rgb[2], alpha.alpha(x));
                continue;
            }
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint64_t index = std::uint64_t{x} * n + i;
                const std::uint32_t raw = direct ? bytes[index] : sample(data, start, index, bits);
                values[i] = offset[i] + static_cast<float>(raw) * scale[i];
            }
            const color::Rgb rgb = space.to_rgb(values);
            out[x] = premultiplied(rgb[0], rgb[1], rgb[2], alpha.alpha(x));
        }
        pixmap->commit();
    }
    return std::move(*pixmap).finish();
}

}  // namespace folivant::render::xobject
