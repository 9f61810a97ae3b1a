#include "pdf/extract_image/color.hpp"

#include <algorithm>
#include <cmath>

#include "parser/filters/expansion.hpp"
#include "pdf/extract_image/integer.hpp"

namespace folivant::pdf::extract_image {

namespace {

using cos::object::Object;
using images::export_::PngColor;

std::optional<PngColor> device_color(std::string_view name) {
    if (name == "DeviceGray" || name == "CalGray" || name == "G") return PngColor{PngColor::Gray{}};
    if (name == "DeviceRGB" || name == "CalRGB" || name == "RGB") return PngColor{PngColor::Rgb{}};
    if (name == "DeviceCMYK" || name == "CMYK") return PngColor{PngColor::Cmyk{}};
    return std::nullopt;
}

// By the profile's /N: 1 gray, 4 CMYK, anything else (or no usable
// profile) RGB.
PngColor icc_color(const parser::reader::PdfReader& reader, std::span<const Object> elements) {
    const cos::object::Stream* profile = elements.size() > 1 ? reader.resolve(elements[1]).as_stream() : nullptr;
    const Object* n = profile != nullptr ? profile->dict.get("N") : nullptr;
    const auto components = n != nullptr ? integer_value(*n) : std::nullopt;
    if (components == 1) return PngColor{PngColor::Gray{}};
    if (components == 4) return PngColor{PngColor::Cmyk{}};
    return PngColor{PngColor::Rgb{}};
}

// A palette holds at most this many entries: no sample of 8 bits or
// fewer indexes more, and PNG holds no more.
constexpr std::size_t max_palette_entries = 256;

// The first `most` bytes of the lookup table. The table is read again for
// every image of the space, so its cost stays small: a stream is decoded
// within the expansion floor (64 KiB, room for any table and a surplus).
std::optional<cos::Bytes> lookup_bytes(const parser::reader::PdfReader& reader, const Object& lookup,
                                       std::size_t most) {
    const auto prefix = [most](cos::ByteView bytes) {
        return cos::Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(most, bytes.size())));
    };
    const Object& value = reader.resolve(lookup);
    if (const auto* s = value.as_string()) return prefix(cos::as_bytes(s->bytes));
    const auto* stream = value.as_stream();
    if (stream == nullptr) return std::nullopt;
    if (stream->dict.get("Filter") == nullptr) return prefix(stream->data);
    auto data = reader.stream_data_bounded(*stream, parser::filters::expansion_floor);
    if (!data) return std::nullopt;
    data->resize(std::min(most, data->size()));
    return std::move(*data);
}

std::uint8_t cmyk_channel(std::uint8_t ink, std::uint8_t black) {
    const float v = 255.0f * (1.0f - static_cast<float>(ink) / 255.0f) * (1.0f - static_cast<float>(black) / 255.0f);
    return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
}

// The name an array space begins with; empty for anything else.
std::string_view family_of(const parser::reader::PdfReader& reader, const Object& space) {
    const auto* array = reader.resolve(space).as_array();
    const auto* family = array != nullptr && !array->empty() ? reader.resolve(array->front()).as_name() : nullptr;
    return family != nullptr ? std::string_view(family->text) : std::string_view{};
}

bool is_left_out_family(std::string_view family) {
    return family == "Separation" || family == "DeviceN" || family == "Lab";
}

}  // namespace

std::optional<std::string> terminal_filter(const parser::reader::PdfReader& reader, const cos::object::Dict& stream) {
    const Object* filter = stream.get("Filter");
    if (filter == nullptr) return std::nullopt;
    const Object& value = reader.resolve(*filter);
    if (const auto* name = value.as_name()) return name->text;
    const auto* array = value.as_array();
    if (array == nullptr || array->empty()) return std::nullopt;
    if (const auto* last = reader.resolve(array->back()).as_name()) return last->text;
    return std::nullopt;
}

std::optional<PngColor> resolve_color(const parser::reader::PdfReader& reader, const Object& space) {
    const Object& value = reader.resolve(space);
    if (const auto* name = value.as_name()) return device_color(name->text);
    const auto* array = value.as_array();
    if (array == nullptr || array->empty()) return std::nullopt;
    const auto* family = reader.resolve(array->front()).as_name();
    if (family == nullptr) return std::nullopt;
    if (family->text == "CalGray") return PngColor{PngColor::Gray{}};
    if (family->text == "CalRGB") return PngColor{PngColor::Rgb{}};
    if (family->text == "ICCBased") return icc_color(reader, *array);
    if (family->text == "Indexed" || family->text == "I") return resolve_indexed(reader, *array);
    return std::nullopt;
}

bool is_left_out_space(const parser::reader::PdfReader& reader, const Object& space) {
    const auto family = family_of(reader, space);
    if (is_left_out_family(family)) return true;
    // One step down only: an indexed base is itself never indexed.
    if (family != "Indexed" && family != "I") return false;
    const auto& elements = *reader.resolve(space).as_array();
    return elements.size() > 1 && is_left_out_family(family_of(reader, elements[1]));
}

std::optional<PngColor> resolve_indexed(const parser::reader::PdfReader& reader, std::span<const Object> elements) {
    if (elements.size() < 2) return std::nullopt;
    // An indexed base is refused before it is resolved: a space that names
    // itself as its base would never end.
    const auto base_family = family_of(reader, elements[1]);
    if (base_family == "Indexed" || base_family == "I") return std::nullopt;
    const auto base = resolve_color(reader, elements[1]);
    if (!base || std::holds_alternative<PngColor::Indexed>(base->value)) return std::nullopt;
    if (elements.size() < 4) return std::nullopt;
    const auto hival = integer_value(reader.resolve(elements[2]));
    if (!hival) return std::nullopt;
    const std::size_t n = std::holds_alternative<PngColor::Gray>(base->value)  ? 1
                          : std::holds_alternative<PngColor::Rgb>(base->value) ? 3
                                                                               : 4;
    const auto lookup = lookup_bytes(reader, elements[3], max_palette_entries * n);
    if (!lookup) return std::nullopt;
    // hival is taken as unsigned: a negative one leaves only the lookup's
    // length as the bound.
    const auto last = static_cast<std::uint64_t>(*hival);
    const std::size_t available = lookup->size() / n;
    const std::size_t count = last < available ? static_cast<std::size_t>(last) + 1 : available;

    cos::Bytes palette;
    palette.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = lookup->data() + i * n;
        if (n == 1) {
            palette.insert(palette.end(), {entry[0], entry[0], entry[0]});
        } else if (n == 3) {
            palette.insert(palette.end(), entry, entry + 3);
        } else {
            palette.insert(palette.end(), {cmyk_channel(entry[0], entry[3]), cmyk_channel(entry[1], entry[3]),
                                           cmyk_channel(entry[2], entry[3])});
        }
    }
    return PngColor{PngColor::Indexed{std::move(palette)}};
}

}  // namespace folivant::pdf::extract_image
