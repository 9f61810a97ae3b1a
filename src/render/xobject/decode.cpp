#include "render/xobject/decode.hpp"

#include "parser/filters/filters.hpp"
#include "render/numbers.hpp"
#include "render/xobject/image.hpp"

namespace folivant::render::xobject {

namespace {

std::optional<Size> image_size(const cos::object::Dict& dict) {
    const auto width = dimension(dict, "Width", "W");
    const auto height = dimension(dict, "Height", "H");
    if (!width || !height) return std::nullopt;
    return Size{*width, *height};
}

std::unexpected<NotDrawn> left_out() { return std::unexpected(NotDrawn{}); }

std::unexpected<NotDrawn> past(std::string limit) { return std::unexpected(NotDrawn{std::move(limit)}); }

// Samples of more than max_image_samples bytes are refused before any is
// decoded.
std::optional<NotDrawn> too_many(std::uint64_t samples) {
    if (samples <= max_image_samples) return std::nullopt;
    return NotDrawn{"its samples take " + std::to_string(samples) + " bytes, more than the " +
                    std::to_string(max_image_samples) + " one image may take"};
}

// The data, or why there are none: a limit refused them, or they are
// damaged.
std::expected<cos::Bytes, NotDrawn> data_of(error::Result<cos::Bytes> data) {
    if (data) return std::move(*data);
    if (data.error().kind == error::PdfError::Kind::FilterLimit) {
        return std::unexpected(NotDrawn{"its data cannot be decoded within the bytes its size allows (" +
                                        data.error().message() + ")"});
    }
    return std::unexpected(NotDrawn{});
}

// The pixmap a builder made, or why there is none: one that cannot be
// allocated is past a limit, any other failure is damaged data.
Drawn built(std::optional<canvas::Pixmap> pixmap, Size own, const Shown& shown) {
    if (pixmap) return std::move(*pixmap);
    const Size kept = kept_size(own, shown);
    if (!canvas::Pixmap::create(kept.width, kept.height)) {
        return past("its " + std::to_string(kept.width) + "x" + std::to_string(kept.height) +
                    " pixels cannot be allocated");
    }
    return left_out();
}

std::uint32_t bits_of(const cos::object::Dict& dict) {
    auto bits = integer_of(dict.get("BitsPerComponent"));
    if (!bits) bits = integer_of(dict.get("BPC"));
    const std::int64_t v = bits.value_or(8);
    return v >= 1 && v <= 16 ? static_cast<std::uint32_t>(v) : 0;  // 0: no image
}

const cos::object::Object* space_entry(const cos::object::Dict& dict) {
    const auto* entry = dict.get("ColorSpace");
    return entry != nullptr ? entry : dict.get("CS");
}

color::ColorSpace space_of(const parser::reader::PdfReader& reader, const cos::object::Dict& dict,
                           const Resources& resources) {
    const auto* entry = space_entry(dict);
    return entry != nullptr ? color::ColorSpace::parse(reader, *entry, resources)
                            : color::ColorSpace{color::ColorSpace::Gray{}};
}

bool unsupported(std::string_view filter) {
    return filter == "JPXDecode" || filter == "JBIG2Decode" || filter == "CCITTFaxDecode" || filter == "CCF";
}

}  // namespace

std::uint64_t declared_pixels(const cos::object::Dict& dict) {
    const auto size = image_size(dict);
    return size ? std::uint64_t{size->width} * size->height : 0;
}

std::uint64_t conversion_steps(const parser::reader::PdfReader& reader, const cos::object::Dict& dict,
                               const Resources& resources) {
    if (is_image_mask(dict) || space_entry(dict) == nullptr) return 0;
    const color::ColorSpace space = space_of(reader, dict, resources);
    if (space.components() < 2) return 0;
    return declared_pixels(dict) * (space.cost() - 1);
}

bool is_image_mask(const cos::object::Dict& dict) {
    const auto* entry = dict.get("ImageMask");
    auto flag = entry != nullptr ? entry->as_bool() : std::nullopt;
    if (!flag) {
        const auto* abbr = dict.get("IM");
        flag = abbr != nullptr ? abbr->as_bool() : std::nullopt;
    }
    return flag.value_or(false);
}

Drawn decode_image(const parser::reader::PdfReader& reader, const cos::object::Stream& image,
                   const Resources& resources, const color::Rgb& fill, Decoding decoding, Decoding mask_decoding,
                   const Shown& shown) {
    const auto& dict = image.dict;
    const auto size = image_size(dict);
    if (!size) return left_out();
    const Decode decode = decode_array(reader, dict);
    if (is_image_mask(dict)) {
        const std::uint64_t samples = (std::uint64_t{size->width} + 7) / 8 * size->height;
        if (auto refused = too_many(samples)) return std::unexpected(std::move(*refused));
        auto data = data_of(image_data(reader, image, samples, decoding));
        if (!data) return std::unexpected(data.error());
        return built(build_image_mask(size->width, size->height, *data, decode, fill, shown), *size, shown);
    }
    const auto filters = filter_names(reader, dict);
    const std::string_view last = filters.empty() ? std::string_view{} : std::string_view{filters.back()};
    if (unsupported(last)) return left_out();
    if (last == "DCTDecode" || last == "DCT") {
        auto data = data_of(image_data(reader, image, std::nullopt, decoding));
        if (!data) return std::unexpected(data.error());
        auto pixmap = decode_jpeg(*data, size->width, size->height, smask(reader, dict, mask_decoding), decode, shown);
        if (!pixmap) return left_out();
        return std::move(*pixmap);
    }
    const std::uint32_t bits = bits_of(dict);
    if (bits == 0) return left_out();
    const color::ColorSpace space = space_of(reader, dict, resources);
    const std::uint64_t stride = (std::uint64_t{size->width} * space.components() * bits + 7) / 8;
    if (auto refused = too_many(stride * size->height)) return std::unexpected(std::move(*refused));
    auto data = data_of(image_data(reader, image, stride * size->height, decoding));
    if (!data) return std::unexpected(data.error());
    return built(build_from_samples(size->width, size->height, bits, space, *data, decode,
                                    smask(reader, dict, mask_decoding), shown),
                 *size, shown);
}

Drawn decode_inline_image(const parser::reader::PdfReader& reader, const cos::object::Dict& dict,
                          cos::ByteView data, const Resources& resources, const color::Rgb& fill,
                          const Shown& shown) {
    const auto size = image_size(dict);
    if (!size) return left_out();
    const auto* filter = dict.get("Filter");
    if (filter == nullptr) filter = dict.get("F");
    std::string_view last;
    if (const auto* name = filter != nullptr ? filter->as_name() : nullptr) {
        last = name->text;
    } else if (const auto* items = filter != nullptr ? filter->as_array() : nullptr) {
        for (const auto& item : *items) {
            if (const auto* n = item.as_name()) last = n->text;
        }
    }
    last = abbr_filter(last);
    if (last == "DCTDecode") {
        auto pixmap = decode_jpeg(data, size->width, size->height, std::nullopt, std::nullopt, shown);
        if (!pixmap) return left_out();
        return std::move(*pixmap);
    }
    if (!last.empty() && last != "FlateDecode") return left_out();

    const bool mask = is_image_mask(dict);
    const std::uint32_t bits = mask ? 1 : bits_of(dict);
    if (bits == 0) return left_out();
    const color::ColorSpace space = mask ? color::ColorSpace{color::ColorSpace::Gray{}} : space_of(reader, dict, resources);
    const Decode decode = decode_array(reader, dict);
    std::optional<cos::Bytes> inflated;
    if (last == "FlateDecode") {
        // Never more than the image's rows can use.
        const std::uint64_t stride = (std::uint64_t{size->width} * space.components() * bits + 7) / 8;
        if (auto refused = too_many(stride * size->height)) return std::unexpected(std::move(*refused));
        auto decoded = parser::filters::flate_decode(data, stride * size->height);
        if (!decoded) return left_out();
        inflated = std::move(*decoded);
        data = *inflated;
    }
    if (mask) return built(build_image_mask(size->width, size->height, data, decode, fill, shown), *size, shown);
    return built(build_from_samples(size->width, size->height, bits, space, data, decode, std::nullopt, shown), *size,
                 shown);
}

}  // namespace folivant::render::xobject
