/*
 * Decides whether a PDF/A level lets a document draw an image, and makes an image opaque for
 * levels that forbid transparency. pdfa_image_fault reduces the image's colour space to its device
 * space and passes gray at once. Otherwise it compares the output intent's component count with
 * what that space needs, and builds a message from the colour space, pdfa_name of the level and
 * intent_text. opaque_image prefers flatten_onto_white and falls back to a field-by-field copy.
 */
#include "pdf/pdfa_image.hpp"

#include <variant>

#include "pdf/image_flatten.hpp"

namespace folivant::pdf {

namespace {

using images::ColorSpace;

// The device space the image's samples (or its palette) are in.
const ColorSpace& device_space(const ColorSpace& space) {
    // Follows each Indexed layer to its base, so a palette over DeviceCMYK counts as CMYK.
    if (const auto* indexed = std::get_if<ColorSpace::Indexed>(&space.value)) return device_space(*indexed->base);
    return space;
}

std::string intent_text(std::optional<int> components) {
    if (!components) return "the document has no output intent";
    if (*components == 3) return "the output intent is RGB (sRGB)";
    return "the output intent has " + std::to_string(*components) + " colour components";
}

}  // namespace

std::optional<std::string> pdfa_image_fault(PdfaLevel level, std::optional<int> intent_components,
                                            const images::Image& image) {
    if (level == PdfaLevel::None) return std::nullopt;
    const ColorSpace& space = device_space(image.color_space);
    if (std::holds_alternative<ColorSpace::Gray>(space.value)) return std::nullopt;
    const bool cmyk = std::holds_alternative<ColorSpace::Cmyk>(space.value);
    // Any non-gray, non-CMYK space is treated as RGB and needs 3. An empty optional never equals
    // an int, so a missing intent always gives a fault. Example: a CMYK image with intent 3 gets a
    // fault; with intent 4 it passes.
    if (intent_components == (cmyk ? 4 : 3)) return std::nullopt;
    return std::string(cmyk ? "a CMYK image (DeviceCMYK)" : "an RGB image (DeviceRGB)") + ", which " +
           pdfa_name(level) + " allows only with " + (cmyk ? "a CMYK" : "an RGB") + " output intent: " +
           intent_text(intent_components);
}

images::Image opaque_image(const images::Image& image) {
    if (auto flat = image::flatten_onto_white(image)) return std::move(*flat);
    // Data that do not decode as the dimensions say: drawn as they are.
    images::Image copy;
    copy.data = image.data;
    copy.color_space = image.color_space;
    copy.width = image.width;
    copy.height = image.height;
    copy.bits = image.bits;
    copy.decode = image.decode;
    copy.filter = image.filter;
    return copy;
}

}  // namespace folivant::pdf
