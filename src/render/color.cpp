/*
 * Turns PDF colour-space objects into ColorSpace values and converts colour components to RGB. A
 * short-lived Parser resolves names through the family names and then the colour-space resources,
 * and arrays by their family. It recurses through Indexed bases, Separation and DeviceN alternates
 * and ICC alternates, with a depth count that ends loops; whatever describes no space falls back
 * to Gray. to_rgb dispatches on the variant: Indexed reads its byte table and converts through its
 * base, and Tint runs its function through a TintTransform that remembers recent results in 64
 * slots.
 */
#include "render/color.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <string_view>

#include "render/numbers.hpp"

namespace folivant::render::color {

namespace {

using cos::object::Object;

class Parser {
public:
    // Holds references only; ColorSpace::parse and from_array use it as a temporary within one
    // call.
    Parser(const parser::reader::PdfReader& reader, const Resources& resources)
        : reader_(reader), resources_(resources) {}

    ColorSpace parse(const Object& object, std::size_t depth) const {
        return space_of(object, depth).value_or(ColorSpace{ColorSpace::Gray{}});
    }

    // The colour space the object describes; none when it describes none:
    // a name neither a family nor a resource, an array of no known family,
    // any other object, or a chain past the depth bound (one that loops).
    std::optional<ColorSpace> space_of(const Object& object, std::size_t depth) const {
        // Each step through a resource name, a base or an alternate adds one, so a resource that
        // names itself stops at depth 8 instead of recursing forever.
        if (depth >= limits::max_depth) return std::nullopt;
        const Object& resolved = reader_.resolve(object);
        if (const auto* name = resolved.as_name()) return named(name->text, depth);
        if (const auto* array = resolved.as_array(); array != nullptr && !array->empty()) {
            return from_array(*array, depth);
        }
        return std::nullopt;
    }

    std::optional<ColorSpace> from_array(std::span<const Object> items, std::size_t depth) const {
        const auto* family = reader_.resolve(items[0]).as_name();
        if (family == nullptr) return std::nullopt;
        const std::string_view name = family->text;
        const Object* second = items.size() > 1 ? &items[1] : nullptr;
        if (name == "I" || name == "Indexed") return indexed(items, depth);
        if (name == "Lab" || name == "CalRGB") return ColorSpace{ColorSpace::Rgb{}};
        if (name == "CalGray") return ColorSpace{ColorSpace::Gray{}};
        if (name == "Pattern") return ColorSpace{ColorSpace::Pattern{}};
        if (name == "ICCBased") return icc_based(second, depth);
        if (name == "Separation") return tint(items, 1, depth);
        if (name == "DeviceN") {
            const auto* names = second != nullptr ? reader_.resolve(*second).as_array() : nullptr;
            // DeviceN takes as many components as its names array holds: at least 1 when that
            // array is missing or empty, and at most 32. Five names give n = 5; forty give 32.
            const std::size_t count = names != nullptr && !names->empty() ? names->size() : 1;
            return tint(items, static_cast<std::uint32_t>(std::min<std::size_t>(count, limits::max_components)), depth);
        }
        return std::nullopt;
    }

private:
    std::optional<ColorSpace> named(std::string_view name, std::size_t depth) const {
        if (name == "G" || name == "DeviceGray" || name == "CalGray") return ColorSpace{ColorSpace::Gray{}};
        if (name == "RGB" || name == "DeviceRGB" || name == "CalRGB" || name == "Lab") return ColorSpace{ColorSpace::Rgb{}};
        if (name == "CMYK" || name == "DeviceCMYK") return ColorSpace{ColorSpace::Cmyk{}};
        if (name == "Pattern") return ColorSpace{ColorSpace::Pattern{}};
        // A name matching no family is tried as a ColorSpace resource, one level deeper.
        if (const Object* entry = resources_.find(ResourceKind::ColorSpace, name)) return space_of(*entry, depth + 1);
        return std::nullopt;
    }

    ColorSpace indexed(std::span<const Object> items, std::size_t depth) const {
        ColorSpace::Indexed space;
        // A missing base defaults to RGB; a base that describes nothing becomes Gray through
        // parse.
        space.base = std::make_shared<const ColorSpace>(items.size() > 1 ? parse(items[1], depth + 1)
                                                                         : ColorSpace{ColorSpace::Rgb{}});
        // A negative hival becomes 0, and one not read as an integer counts as 0, leaving only
        // entry 0.
        if (items.size() > 2)
            space.hival = std::max<std::int64_t>(integer_of(&reader_.resolve(items[2])).value_or(0), 0);
        cos::Bytes lookup;
        if (items.size() > 3) {
            const Object& table = reader_.resolve(items[3]);
            if (const auto* stream = table.as_stream()) {
                // The table is either a stream, decoded up to max_lookup_bytes, or a string.
                // Anything else, or a stream that fails to decode, leaves the table empty, so
                // every lookup reads 0.
                if (auto data = reader_.stream_data(*stream, limits::max_lookup_bytes)) lookup = std::move(*data);
            } else if (const auto* text = table.as_string()) {
                lookup.assign(text->bytes.begin(), text->bytes.end());
            }
        }
        space.lookup = std::make_shared<const cos::Bytes>(std::move(lookup));
        return {std::move(space)};
    }

    ColorSpace icc_based(const Object* second, std::size_t depth) const {
        const auto* stream = second != nullptr ? reader_.resolve(*second).as_stream() : nullptr;
        if (stream == nullptr) return {ColorSpace::Rgb{}};
        // Profiles are not applied: the alternate space stands in, and where
        // it is missing or describes no space (a reference to nothing, an
        // unknown name, a loop), the device space of /N components.
        if (const Object* alternate = stream->dict.get("Alternate")) {
            if (auto space = space_of(*alternate, depth + 1)) return std::move(*space);
        }
        const Object* n = stream->dict.get("N");
        // With no usable alternate, /N picks the device space: 1 gives Gray, 4 gives CMYK, and
        // anything else gives RGB (a missing /N counts as 3).
        switch (integer_of(n != nullptr ? &reader_.resolve(*n) : nullptr).value_or(3)) {
            case 1: return {ColorSpace::Gray{}};
            case 4: return {ColorSpace::Cmyk{}};
            default: return {ColorSpace::Rgb{}};
        }
    }

    ColorSpace tint(std::span<const Object> items, std::uint32_t n, std::size_t depth) const {
        ColorSpace::Tint space;
        space.n = n;
        space.alternate = std::make_shared<const ColorSpace>(items.size() > 2 ? parse(items[2], depth + 1)
                                                                              : ColorSpace{ColorSpace::Gray{}});
        // Wrapping the function in a shared TintTransform lets every copy of this space share one
        // memo; with no function operand, a default-constructed Function is used.
        space.function = std::make_shared<const TintTransform>(
            items.size() > 3 ? func::Function::parse(reader_, items[3], resources_.functions())
                             : std::make_shared<const func::Function>());
        return {std::move(space)};
    }

    const parser::reader::PdfReader& reader_;
    const Resources& resources_;
};

float component(std::span<const float> values, std::size_t i) { return i < values.size() ? values[i] : 0.0f; }

// Round to nearest, halves away from zero, into an unsigned index that
// saturates; negative and NaN give 0.
std::uint64_t index_of(float v) {
    const float r = std::round(v);
    if (!(r > 0.0f)) return 0;
    // The literal rounds to 2^64 as a float, the first value too large for the cast; 3e19, for
    // example, saturates to UINT64_MAX.
    if (r >= 18446744073709551615.0f) return UINT64_MAX;
    return static_cast<std::uint64_t>(r);
}

Rgb indexed_rgb(const ColorSpace::Indexed& space, std::span<const float> components) {
    // Out-of-range indices pick the last entry: with hival 3, component 7.6 rounds to 8 and reads
    // entry 3.
    const std::uint64_t index = std::min(index_of(component(components, 0)), static_cast<std::uint64_t>(space.hival));
    const std::size_t m = space.base->components();
    const cos::Bytes& table = *space.lookup;
    std::array<float, limits::max_components> values{};
    for (std::size_t j = 0; j < m; ++j) {
        // Entry i occupies m bytes from i*m, computed in 128 bits so that a saturated index cannot
        // wrap. Index 2 of an RGB table reads bytes 6, 7 and 8, each divided by 255; bytes past
        // the table's end read 0.
        const unsigned __int128 at = static_cast<unsigned __int128>(index) * m + j;
        values[j] = at < table.size() ? static_cast<float>(table[static_cast<std::size_t>(at)]) / 255.0f : 0.0f;
    }
    return space.base->to_rgb(std::span<const float>(values.data(), m));
}

std::uint32_t hash_of(std::span<const float> inputs) {
    // FNV-1a constants applied to each input's whole 32-bit pattern; the high bits are then folded
    // down so the modulo by 64 slots sees them.
    std::uint32_t h = 2166136261u;
    for (const float f : inputs) h = (h ^ std::bit_cast<std::uint32_t>(f)) * 16777619u;
    return h ^ (h >> 15);
}

}  // namespace

Rgb TintTransform::apply(std::span<const float> inputs, const ColorSpace& alternate) const {
    // A slot holds at most 4 inputs; other counts evaluate every time.
    const bool memoised = !inputs.empty() && inputs.size() <= 4;
    Slot* slot = nullptr;
    if (memoised) {
        slot = &memo_[hash_of(inputs) % memo_.size()];
        // Inputs match by bit pattern, so 0 and -0 are different keys while a NaN matches an
        // identical NaN.
        if (slot->count == inputs.size() &&
            std::equal(inputs.begin(), inputs.end(), slot->inputs.begin(), [](float a, float b) {
                return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
            })) {
            return slot->rgb;
        }
    }
    const func::Values outputs = function_->eval(inputs);
    const Rgb rgb = alternate.to_rgb(outputs);
    // Slots are direct-mapped: a new result overwrites whatever input set hashed there before.
    if (slot != nullptr) {
        std::copy(inputs.begin(), inputs.end(), slot->inputs.begin());
        slot->count = static_cast<std::uint8_t>(inputs.size());
        slot->rgb = rgb;
    }
    return rgb;
}

ColorSpace ColorSpace::parse(const parser::reader::PdfReader& reader, const cos::object::Object& object,
                             const Resources& resources) {
    return Parser(reader, resources).parse(object, 0);
}

ColorSpace ColorSpace::from_array(const parser::reader::PdfReader& reader, std::span<const cos::object::Object> items,
                                  const Resources& resources) {
    if (items.empty()) return {Gray{}};
    return Parser(reader, resources).from_array(items, 0).value_or(ColorSpace{Gray{}});
}

std::size_t ColorSpace::cost() const {
    if (const auto* t = std::get_if<Tint>(&value)) {
        // A tint costs its function's steps plus those of the alternate it converts through; an
        // Indexed space costs one lookup plus its base.
        return (t->function ? t->function->cost() : 1) + (t->alternate ? t->alternate->cost() : 0);
    }
    if (const auto* i = std::get_if<Indexed>(&value)) return 1 + (i->base ? i->base->cost() : 0);
    return 1;
}

std::size_t ColorSpace::components() const {
    if (std::holds_alternative<Rgb>(value)) return 3;
    if (std::holds_alternative<Cmyk>(value)) return 4;
    if (const auto* t = std::get_if<Tint>(&value)) return t->n;
    return 1;
}

color::Rgb ColorSpace::default_rgb() const {
    if (std::holds_alternative<Cmyk>(value)) {
        // CMYK starts at black, (0, 0, 0, 1), which converts to (0, 0, 0).
        const float black[4] = {0, 0, 0, 1};
        return to_rgb(black);
    }
    if (std::holds_alternative<Indexed>(value)) {
        // Indexed starts at index 0, the table's first entry.
        const float first[1] = {0};
        return to_rgb(first);
    }
    if (const auto* t = std::get_if<Tint>(&value)) {
        // Separation and DeviceN start at full tint, 1 for every component.
        const std::vector<float> full(t->n, 1.0f);
        return to_rgb(full);
    }
    // Gray, RGB and Pattern start at black.
    return {0, 0, 0};
}

color::Rgb ColorSpace::to_rgb(std::span<const float> c) const {
    return std::visit(
        [&](const auto& space) -> color::Rgb {
            using S = std::decay_t<decltype(space)>;
            if constexpr (std::is_same_v<S, Gray>) {
                const float g = component(c, 0);
                return {g, g, g};
            } else if constexpr (std::is_same_v<S, Rgb>) {
                return {component(c, 0), component(c, 1), component(c, 2)};
            } else if constexpr (std::is_same_v<S, Cmyk>) {
                // Each ink takes from white and K scales all three: C 0, M 1, Y 0.5, K 0.2 gives
                // (0.8, 0, 0.4).
                const float k = 1.0f - component(c, 3);
                return {(1.0f - component(c, 0)) * k, (1.0f - component(c, 1)) * k, (1.0f - component(c, 2)) * k};
            } else if constexpr (std::is_same_v<S, Indexed>) {
                return indexed_rgb(space, c);
            } else if constexpr (std::is_same_v<S, Tint>) {
                return space.function->apply(c, *space.alternate);
            } else {
                // Pattern has no colour of its own and converts to black.
                return {0, 0, 0};
            }
        },
        value);
}

}  // namespace folivant::render::color
