/*
 * Maps an image colour space to its PDF object, going through the base space of an indexed one
 * recursively.
 */
#include "pdf/edit/color_space.hpp"

namespace folivant::pdf::edit {

using cos::object::Array;
using cos::object::Name;
using cos::object::Object;
using cos::object::PdfString;

Object color_space_object(const images::ColorSpace& space) {
    using CS = images::ColorSpace;
    if (std::holds_alternative<CS::Gray>(space.value)) return Name("DeviceGray");
    if (std::holds_alternative<CS::Rgb>(space.value)) return Name("DeviceRGB");
    if (std::holds_alternative<CS::Cmyk>(space.value)) return Name("DeviceCMYK");
    const auto& indexed = std::get<CS::Indexed>(space.value);
    const auto& palette = indexed.palette;
    // The base goes through this same function, so an indexed base nests another array; the
    // palette bytes are copied unchanged into the string.
    return Array{Name("Indexed"), color_space_object(*indexed.base), indexed.hival,
                 PdfString(std::string(palette.begin(), palette.end()), false)};
}

}  // namespace folivant::pdf::edit
