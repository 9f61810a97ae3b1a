#pragma once
// An image ready to be written as a PDF image object: JPEG bytes as they
// are, or samples compressed into the zlib format, with its colour space,
// size, depth, optional decode array and optional transparency.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cos/bytes.hpp"

namespace folivant::images {

struct ImageError {
    enum class Kind : std::uint8_t { Format, Io };

    Kind kind = Kind::Format;
    std::string detail;

    static ImageError format(std::string m) { return {Kind::Format, std::move(m)}; }
    static ImageError io(std::string m) { return {Kind::Io, std::move(m)}; }

    std::string message() const;
};

template <typename T>
using ImageResult = std::expected<T, ImageError>;

// One-channel transparency. Rows are packed as in PNG (byte-aligned rows,
// 16-bit samples big-endian). Inside an Image the data is zlib-compressed;
// handed to the PNG encoder it is raw.
struct SoftMask {
    cos::Bytes data;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bits = 8;

    bool operator==(const SoftMask&) const = default;
};

struct ColorSpace {
    struct Gray {
        bool operator==(const Gray&) const = default;
    };
    struct Rgb {
        bool operator==(const Rgb&) const = default;
    };
    struct Cmyk {
        bool operator==(const Cmyk&) const = default;
    };
    // A colour table over a base space; copies deep-copy the base.
    struct Indexed {
        cos::Bytes palette;  // one entry after the other, one byte per base component
        std::unique_ptr<ColorSpace> base;  // never null
        std::uint8_t hival = 0;            // the highest valid index

        Indexed(cos::Bytes palette, ColorSpace base, std::uint8_t hival);
        Indexed(const Indexed& other);
        Indexed& operator=(const Indexed& other);
        Indexed(Indexed&&) noexcept = default;
        Indexed& operator=(Indexed&&) noexcept = default;
        ~Indexed();
        bool operator==(const Indexed& other) const;
    };

    std::variant<Gray, Rgb, Cmyk, Indexed> value;

    static ColorSpace gray() { return {Gray{}}; }
    static ColorSpace rgb() { return {Rgb{}}; }
    static ColorSpace cmyk() { return {Cmyk{}}; }
    static ColorSpace indexed(cos::Bytes palette, ColorSpace base, std::uint8_t hival);

    bool operator==(const ColorSpace&) const = default;
};

enum class Filter : std::uint8_t { DctDecode = 0, FlateDecode = 1 };

struct Image {
    cos::Bytes data;  // FlateDecode: zlib-compressed samples; DCTDecode: the JPEG file
    std::optional<SoftMask> alpha;
    ColorSpace color_space = ColorSpace::gray();
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bits = 8;  // per component; per palette index when indexed
    std::optional<std::vector<float>> decode;
    Filter filter = Filter::FlateDecode;
};

}  // namespace folivant::images
