/*
 * Gives image errors their printed text and makes the indexed colour space behave as a value type,
 * although Indexed owns its base space through a unique_ptr: copying deep-copies the base, and
 * equality compares the pointed-to bases rather than the pointers.
 */
#include "images/image.hpp"

namespace folivant::images {

std::string ImageError::message() const {
    switch (kind) {
        case Kind::Format: return "image format error: " + detail;
        case Kind::Io: return "image io error: " + detail;
    }
    // Reached only if kind holds a value outside the enumerators.
    return {};
}

ColorSpace::Indexed::Indexed(cos::Bytes p, ColorSpace b, std::uint8_t h)
    : palette(std::move(p)), base(std::make_unique<ColorSpace>(std::move(b))), hival(h) {}

ColorSpace::Indexed::Indexed(const Indexed& other)
    : palette(other.palette), base(std::make_unique<ColorSpace>(*other.base)), hival(other.hival) {}

ColorSpace::Indexed& ColorSpace::Indexed::operator=(const Indexed& other) {
    // Builds the full copy first, then move-assigns it, so the current base is released only after
    // the copy has been made.
    if (this != &other) *this = Indexed(other);
    return *this;
}

ColorSpace::Indexed::~Indexed() = default;

bool ColorSpace::Indexed::operator==(const Indexed& other) const {
    return palette == other.palette && hival == other.hival && *base == *other.base;
}

ColorSpace ColorSpace::indexed(cos::Bytes palette, ColorSpace base, std::uint8_t hival) {
    return {Indexed(std::move(palette), std::move(base), hival)};
}

}  // namespace folivant::images
