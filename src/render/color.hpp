#pragma once
// Colour spaces as the renderer sees them: every PDF colour space becomes
// one of six kinds, and colours of each kind convert to RGB. No colour
// management is done: calibrated and ICC-based spaces count as the device
// space with as many components, and Lab as RGB.
//
// A colour space is an immutable value; copies share their lookup table,
// base, alternate and tint transform.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <variant>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/reader/reader.hpp"
#include "render/func.hpp"
#include "render/resources.hpp"

namespace folivant::render::color {

using Rgb = std::array<float, 3>;

namespace limits {
// Colour spaces nested deeper than this (through resource names, bases and
// alternates) are Gray.
inline constexpr std::size_t max_depth = 8;
// Components of one DeviceN space; more names are not counted.
inline constexpr std::uint32_t max_components = 32;
// Decoded bytes read for one Indexed lookup table.
inline constexpr std::size_t max_lookup_bytes = std::size_t{1} << 20;
}  // namespace limits

struct ColorSpace;

// A tint transform with a small memory of its recent results: colours of
// a separation repeat, and images convert every sample through it.
class TintTransform {
public:
    explicit TintTransform(std::shared_ptr<const func::Function> function) : function_(std::move(function)) {}

    // The transform's outputs for `inputs`, converted by `alternate`.
    Rgb apply(std::span<const float> inputs, const ColorSpace& alternate) const;
    // About the steps one evaluation may take.
    std::size_t cost() const { return function_ ? function_->cost() : 1; }

private:
    struct Slot {
        std::array<float, 4> inputs{};
        std::uint8_t count = 0;  // 0: empty
        Rgb rgb{};
    };

    std::shared_ptr<const func::Function> function_;
    mutable std::array<Slot, 64> memo_{};
};

struct ColorSpace {
    struct Gray {};
    struct Rgb {};
    struct Cmyk {};
    struct Indexed {
        std::shared_ptr<const cos::Bytes> lookup;
        std::shared_ptr<const ColorSpace> base;
        std::int64_t hival = 0;
    };
    struct Tint {
        std::shared_ptr<const ColorSpace> alternate;
        std::shared_ptr<const TintTransform> function;
        std::uint32_t n = 1;
    };
    struct Pattern {};

    std::variant<Gray, Rgb, Cmyk, Indexed, Tint, Pattern> value;

    // The space named or described by `object`, names looked up in
    // `resources`. Never fails.
    static ColorSpace parse(const parser::reader::PdfReader& reader, const cos::object::Object& object,
                            const Resources& resources);
    // The space of a non-empty array.
    static ColorSpace from_array(const parser::reader::PdfReader& reader, std::span<const cos::object::Object> items,
                                 const Resources& resources);

    // The colour that CS and cs set with this space.
    color::Rgb default_rgb() const;
    // Missing components read as 0; nothing is clamped.
    color::Rgb to_rgb(std::span<const float> components) const;
    // 3 for Rgb, 4 for Cmyk, n for Tint, 1 otherwise.
    std::size_t components() const;
    // About the steps one to_rgb may take: the tint transforms it runs.
    std::size_t cost() const;
};

}  // namespace folivant::render::color
