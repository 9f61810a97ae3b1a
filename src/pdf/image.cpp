/*
 * Writes images as PDF image XObjects whose sample bytes are used as they are. build_image either
 * hands an image with alpha to opaque_image first (opaque mode) or writes the alpha as a separate
 * soft-mask stream. It then writes the image under the dictionary from image_xobject_dict, with an
 * SMask reference to the mask when there is one.
 */
#include "pdf/image.hpp"

#include "pdf/edit/color_space.hpp"
#include "pdf/pdfa_image.hpp"

namespace folivant::pdf::image {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;
using cos::object::Reference;
using cos::object::Stream;

Stream mask_stream(const images::SoftMask& mask) {
    Dict dict = Dict()
                    .with("Type", Name("XObject"))
                    .with("Subtype", Name("Image"))
                    .with("Width", mask.width)
                    .with("Height", mask.height)
                    .with("ColorSpace", Name("DeviceGray"))
                    .with("BitsPerComponent", mask.bits)
                    .with("Filter", Name("FlateDecode"));
    // The dictionary declares FlateDecode, so mask.data is taken to be Flate-compressed samples
    // already.
    return Stream{std::move(dict), mask.data};
}

Dict image_xobject_dict(const images::Image& image) {
    Dict dict = Dict()
                    .with("Type", Name("XObject"))
                    .with("Subtype", Name("Image"))
                    .with("Width", image.width)
                    .with("Height", image.height)
                    .with("BitsPerComponent", image.bits)
                    .with("ColorSpace", edit::color_space_object(image.color_space))
                    .with("Filter", Name(image.filter == images::Filter::DctDecode ? "DCTDecode"
                                                                                  : "FlateDecode"));
    if (image.decode) {
        Array decode;
        decode.reserve(image.decode->size());
        for (const float v : *image.decode) decode.emplace_back(static_cast<double>(v));
        dict.set("Decode", std::move(decode));
    }
    return dict;
}

Reference build_image(writer::Document& doc, const images::Image& image, bool opaque) {
    // Recurses with opaque false, so the replacement image takes the ordinary path below and the
    // recursion stops there.
    if (opaque && image.alpha) return build_image(doc, opaque_image(image));
    std::optional<Reference> mask;
    // The mask is added before the image so that its reference exists for the image's SMask entry.
    if (image.alpha) mask = doc.add(mask_stream(*image.alpha));
    Dict dict = image_xobject_dict(image);
    if (mask) dict.set("SMask", *mask);
    return doc.add(Stream{std::move(dict), image.data});
}

}  // namespace folivant::pdf::image
