#include "render/xobject/decode.hpp"

#include "parser/filters/filters.hpp"
#include "render/xobject/image.hpp"

namespace folivant::render::xobject {

namespace {

std::optional<Size> image_size(const parser::reader::PdfReader& reader, const cos::object::Dict& dict) {
    const auto width = dimension(reader, dict, "Width", "W");
    const auto height = dimension(reader, dict, "Height", "H");
    if (!width || !height) return std::nullopt;
    return Size{*width, *height};
}

std::unexpected<NotDrawn> left_out() { return std::unexpected(NotDrawn{}); }

std::unexpected<NotDrawn> past(std::string limit) { return std::unexpected(NotDrawn{std::move(limit)}); }

// A reducer for an image of `own` size shown as `shown`, or why there is
// none.
std::expected<Reducer, NotDrawn> reducer_for(Size own, const Shown& shown) {
    const Size kept = kept_size(own, shown);
    auto reducer = Reducer::create(own, kept);
    if (!reducer) {
        return past("its " + std::to_string(kept.width) + "x" + std::to_string(kept.height) +
                    " pixels cannot be allocated");
    }
    return std::move(*reducer);
}

// The pixmap a builder filled, or none when its data were damaged or short.
Drawn built(bool whole, Reducer& reducer) {
    if (!whole) return left_out();
    return std::move(reducer).finish();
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

// The full name of the last filter (Filter, or an inline image's F).
std::string last_filter(const parser::reader::PdfReader& reader, const cos::object::Dict& dict) {
    auto names = filter_names(reader, dict);
    if (names.empty() && dict.get("Filter") == nullptr) {
        const auto* abbr = dict.get("F");
        if (const auto* name = abbr != nullptr ? abbr->as_name() : nullptr) {
            names.push_back(name->text);
        } else if (const auto* items = abbr != nullptr ? abbr->as_array() : nullptr) {
            for (const auto& item : *items) {
                if (const auto* n = item.as_name()) names.push_back(n->text);
            }
        }
    }
    return names.empty() ? std::string{} : std::string(abbr_filter(names.back()));
}

std::uint64_t declared_pixels(const parser::reader::PdfReader& reader, const cos::object::Dict& dict) {
    const auto size = image_size(reader, dict);
    return size ? std::uint64_t{size->width} * size->height : 0;
}

}  // namespace

std::uint64_t decoded_bytes(const parser::reader::PdfReader& reader, const cos::object::Dict& dict,
                            const Resources& resources) {
    const auto size = image_size(reader, dict);
    if (!size) return 0;
    std::uint64_t bytes = 0;
    if (is_image_mask(reader, dict)) {
        bytes = stride_of(size->width, 1) * size->height;
    } else {
        const std::string last = last_filter(reader, dict);
        if (last == "DCTDecode" || unsupported(last)) return 0;
        const std::uint32_t components = space_entry(dict) != nullptr ? space_of(reader, dict, resources).components() : 1;
        bytes = stride_of(std::uint64_t{size->width} * components, bits_of(reader, dict)) * size->height;
    }
    // Samples past what one image may take are refused, naming that limit,
    // before any is decoded.
    return bytes <= max_image_samples ? bytes : 0;
}

std::uint64_t conversion_steps(const parser::reader::PdfReader& reader, const cos::object::Dict& dict,
                               const Resources& resources) {
    if (is_image_mask(reader, dict) || space_entry(dict) == nullptr || last_filter(reader, dict) == "DCTDecode") return 0;
    const color::ColorSpace space = space_of(reader, dict, resources);
    if (space.components() < 2) return 0;
    return declared_pixels(reader, dict) * (space.cost() - 1);
}

bool is_image_mask(const parser::reader::PdfReader& reader, const cos::object::Dict& dict) {
    const auto* flag = entry(reader, dict, "ImageMask", "IM");
    return flag != nullptr && flag->as_bool() == true;
}

Drawn decode_image(const parser::reader::PdfReader& reader, const StoredImage& image, const Resources& resources,
                   const color::Rgb& fill, Decoding decoding, Decoding mask_decoding, const Shown& shown,
                   const AffordDecoding& afford) {
    const auto& dict = image.dict;
    const auto size = image_size(reader, dict);
    if (!size) return left_out();
    const Decode decode = decode_array(reader, dict);
    const std::string last = last_filter(reader, dict);
    // Data the chain hands back still compressed are no samples: a mask of
    // them is left out as any image of them is.
    if (unsupported(last)) return left_out();
    if (is_image_mask(reader, dict)) {
        if (last == "DCTDecode") return left_out();
        const std::uint64_t stride = stride_of(size->width, 1);
        if (auto refused = too_many(stride * size->height, "its samples")) return std::unexpected(std::move(*refused));
        auto rows = sample_rows(reader, image, stride, size->height, decoding);
        if (!rows) return std::unexpected(std::move(rows.error()));
        auto reducer = reducer_for(*size, shown);
        if (!reducer) return std::unexpected(std::move(reducer.error()));
        return built(build_image_mask(*size, *rows, decode, fill, *reducer), *reducer);
    }
    const auto soft_mask = [&] { return smask(reader, dict, mask_decoding, shown, afford); };
    // A soft mask kept with more pixels than the image along an axis is laid
    // over the image once built; any other goes into the image's pixels as
    // they are built (and averaged with them where the image is reduced).
    const Size kept = kept_size(*size, shown);
    const auto finer = [&kept](const std::optional<SoftMask>& mask) {
        return mask && (mask->width > kept.width || mask->height > kept.height);
    };
    // The mask that goes into the pixels as they are built: referred to,
    // not copied.
    const std::optional<SoftMask> no_mask;
    const auto inside = [&](const std::optional<SoftMask>& mask) -> const std::optional<SoftMask>& {
        return finer(mask) ? no_mask : mask;
    };
    const auto masked = [&](Drawn drawn, const std::optional<SoftMask>& mask) -> Drawn {
        if (!drawn || !finer(mask)) return drawn;
        return under_mask(*drawn, *mask, afford);
    };
    if (last == "DCTDecode") {
        const auto mask = soft_mask();
        if (!mask) return std::unexpected(mask.error());
        auto data = jpeg_data(reader, image, decoding);
        if (!data) return std::unexpected(std::move(data.error()));
        // Without a colour space, the frame's own components say it.
        const auto space = space_entry(dict) != nullptr ? std::optional(space_of(reader, dict, resources)) : std::nullopt;
        return masked(decode_jpeg(data->bytes(), space, inside(*mask), decode, shown, afford), *mask);
    }
    const std::uint32_t bits = bits_of(reader, dict);
    if (bits == 0) return left_out();
    const color::ColorSpace space = space_of(reader, dict, resources);
    const std::uint64_t stride = stride_of(std::uint64_t{size->width} * space.components(), bits);
    if (auto refused = too_many(stride * size->height, "its samples")) return std::unexpected(std::move(*refused));
    const auto mask = soft_mask();
    if (!mask) return std::unexpected(mask.error());
    auto rows = sample_rows(reader, image, stride, size->height, decoding);
    if (!rows) return std::unexpected(std::move(rows.error()));
    auto reducer = reducer_for(*size, shown);
    if (!reducer) return std::unexpected(std::move(reducer.error()));
    return masked(built(build_from_samples(*size, bits, space, *rows, decode, inside(*mask), *reducer), *reducer),
                  *mask);
}

}  // namespace folivant::render::xobject
