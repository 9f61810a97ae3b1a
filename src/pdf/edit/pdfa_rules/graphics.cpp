/*
 * Checks the graphics a document draws against its PDF/A level and routes the walk onward.
 * GraphicsRules gets each graphics state, group, pattern, shading and XObject from the PlanWalk.
 * It refuses what the level forbids, with the object number it reports, and removes the entries it
 * can drop. It pushes each referenced value with its Role so the walk visits it next. Tiling
 * patterns and forms also add a content run keyed by their holder, with their resources, so their
 * content is read. Checks that depend on the part read walk_.part() each time.
 */
#include "pdf/edit/pdfa_rules/graphics.hpp"

namespace folivant::pdf::edit::pdfa_rules {

namespace {

using cos::object::Dict;
using cos::object::Object;

constexpr std::string_view rendering_intents[] = {"RelativeColorimetric", "AbsoluteColorimetric", "Perceptual",
                                                  "Saturation"};
// The colorants whose halftones in a type 5 halftone take no transfer
// function; every other one needs its own.
constexpr std::string_view primary_colorants[] = {"Cyan", "Magenta", "Yellow", "Black", "Red",
                                                  "Green", "Blue", "Gray", "Default"};

}  // namespace

bool standard_intent(std::string_view name) { return one_of(name, rendering_intents); }

void check_intent(PlanWalk& walk, const Object* intent, std::uint32_t holder) {
    if (intent == nullptr) return;
    // An absent intent passes, but a present value that is not a name fails here as well as an
    // unknown name.
    const auto name = walk.name_of(intent);
    if (!name || !standard_intent(*name)) walk.refuse("a rendering intent of no standard", PlanWalk::object(holder));
}

bool plain_opacity(const PlanWalk& walk, const Dict& dict) {
    // An absent or non-numeric /CA or /ca counts as opaque; for example, a /CA of 0.5 makes the
    // dictionary not plain.
    const auto opaque = [&](std::string_view key) {
        const auto number = walk.chains().number(dict.get(key));
        return !number || *number == 1.0;
    };
    const auto blend = walk.name_of(dict.get("BM"));
    // Any /BM other than the names Normal or Compatible counts as blending.
    const bool plain_blend = !dict.contains_key("BM") || blend == "Normal" || blend == "Compatible";
    return opaque("CA") && opaque("ca") && plain_blend;
}

void refuse_transparency(PlanWalk& walk, std::uint32_t num) {
    walk.refuse("transparency (PDF/A-1 allows none)", PlanWalk::object(num));
}

// Graphics state parameters.
void GraphicsRules::on_ext_gstate(const Dict& state, std::uint32_t holder) {
    const Object* tr2 = state.get("TR2");
    // /TR is refused in any form; /TR2 passes only as the name Default.
    if (state.contains_key("TR") || (tr2 != nullptr && !walk_.is_name(tr2, "Default"))) {
        walk_.refuse("a transfer function", PlanWalk::object(holder));
    }
    if (walk_.part() == 1) {
        const Object* mask = state.get("SMask");
        // An /SMask of the name None is not transparency.
        if ((mask != nullptr && !walk_.is_name(mask, "None")) || !plain_opacity(walk_, state)) {
            refuse_transparency(walk_, holder);
        }
    }
    check_intent(walk_, state.get("RI"), holder);
    // Halftones are judged only from PDF/A-2 on.
    if (walk_.part() >= 2) check_halftone(state.get("HT"), holder);
    walk_.push(state.get("SMask"), Role::SoftMask, holder);
    // /Font is an array of a font and a size; only its first element leads on, attributed to the
    // array's own object when it is indirect.
    const cos::object::Array* font = walk_.array_at(state.get("Font"));
    if (font != nullptr && !font->empty()) {
        walk_.push(&font->front(), Role::Font, walk_.holder_of(state.get("Font"), holder));
    }
}

// Halftones as PDF/A-2 and later want them: of type 1, or type 5 whose
// components are, none named, and a transfer function in a type 5
// halftone's component exactly when it is not of a primary colorant.
void GraphicsRules::check_halftone(const Object* value, std::uint32_t holder) {
    const Dict* halftone = walk_.dict_at(value);
    if (halftone == nullptr) return;  // /Default
    const ReferenceChains& chains = walk_.chains();
    // For example, a type 1 component under the key Spot1 must carry a /TransferFunction, while
    // one under Cyan must not. A type 5 halftone passes only at the top, where colorant is empty,
    // so a type 5 component is refused.
    const auto allowed = [&](const Dict& dict, std::optional<std::string_view> colorant) {
        const auto type = chains.integer(dict.get("HalftoneType"));
        const bool transfer = dict.contains_key("TransferFunction");
        const bool wants_transfer = colorant && !one_of(*colorant, primary_colorants);
        return (type == 1 || (type == 5 && !colorant)) && !dict.contains_key("HalftoneName") &&
               transfer == wants_transfer;
    };
    bool fine = allowed(*halftone, std::nullopt);
    // For type 5, the top-level result is replaced: only /HalftoneName is checked there. Every
    // dictionary-valued entry but /Type is then judged as a component under its key;
    // non-dictionary entries such as /HalftoneType are skipped.
    if (chains.integer(halftone->get("HalftoneType")) == 5) {
        fine = !halftone->contains_key("HalftoneName");
        for (const auto& [key, component] : *halftone) {
            const Dict* dict = key.text == "Type" ? nullptr : walk_.dict_at(&component);
            if (dict != nullptr) fine = fine && allowed(*dict, key.text);
        }
    }
    // The refusal names the halftone's own object when it is indirect, else the graphics state's
    // holder.
    if (!fine) walk_.refuse("a halftone PDF/A does not allow", PlanWalk::object(walk_.holder_of(value, holder)));
}

void GraphicsRules::on_group(const Dict& group, std::uint32_t holder) {
    if (walk_.part() == 1 && walk_.is_name(group.get("S"), "Transparency")) refuse_transparency(walk_, holder);
    walk_.push(group.get("CS"), Role::ColorSpace, holder);
}

void GraphicsRules::on_pattern(const Object& value, const Dict& pattern, std::uint32_t holder) {
    const Object* type = pattern.get("PatternType");
    // A type 1 pattern that is not a stream matches neither branch and leads nowhere.
    if (value.as_stream() != nullptr && walk_.chains().integer(type) == 1) {
        walk_.add_run({nullptr, holder, walk_.dict_at(pattern.get("Resources")), false});
        walk_.push(pattern.get("Resources"), Role::Resources, holder);
    } else if (walk_.chains().integer(type) == 2) {
        walk_.push(pattern.get("Shading"), Role::Shading, holder);
        walk_.push(pattern.get("ExtGState"), Role::ExtGState, holder);
    }
}

void GraphicsRules::on_shading(const Dict& shading, std::uint32_t holder) {
    walk_.push(shading.get("ColorSpace"), Role::ColorSpace, holder);
    walk_.push(shading.get("Function"), Role::Function, holder);
}

void GraphicsRules::on_xobject(const Object& value, const Dict& xobject, std::uint32_t holder) {
    const auto subtype = walk_.name_of(xobject.get("Subtype"));
    // Subtypes other than Image, Form and PS pass unchecked.
    if (subtype == "Image") {
        on_image(value, xobject, holder);
    } else if (subtype == "Form") {
        on_form(value, xobject, holder);
    } else if (subtype == "PS") {
        walk_.refuse("PostScript", PlanWalk::object(holder));
    }
}

void GraphicsRules::on_image(const Object& value, const Dict& image, std::uint32_t holder) {
    if (value.as_stream() == nullptr) return;
    if (walk_.part() == 1) {
        if (walk_.chains().integer(image.get("BitsPerComponent")) == 16) {
            walk_.refuse("a 16-bit image (PDF/A-1 allows none)", PlanWalk::object(holder));
        }
        const Object* mask = image.get("SMask");
        const Object* in_data = image.get("SMaskInData");
        if ((mask != nullptr && !walk_.is_name(mask, "None")) ||
            (in_data != nullptr && walk_.chains().integer(in_data) != 0)) {
            refuse_transparency(walk_, holder);
        }
    }
    check_intent(walk_, image.get("Intent"), holder);
    walk_.push(image.get("ColorSpace"), Role::ColorSpace, holder);
    walk_.push(image.get("SMask"), Role::XObject, holder);
    // Mask leads on only as a stream; an array of colour key ranges holds nothing to walk.
    const Object* mask = walk_.resolved(image.get("Mask"));
    if (mask != nullptr && mask->as_stream() != nullptr) walk_.push(image.get("Mask"), Role::XObject, holder);
    mend_xobject(image, holder);
}

void GraphicsRules::on_form(const Object& value, const Dict& form, std::uint32_t holder) {
    if (value.as_stream() == nullptr) return;
    // The run is added before the PostScript check, so a refused form's content is still read.
    walk_.add_run({nullptr, holder, walk_.dict_at(form.get("Resources")), false});
    if (walk_.is_name(form.get("Subtype2"), "PS") || form.contains_key("PS")) {
        walk_.refuse("PostScript", PlanWalk::object(holder));
    }
    walk_.push(form.get("Resources"), Role::Resources, holder);
    walk_.push(form.get("Group"), Role::Group, holder);
    walk_.push_each(form.get("AF"), Role::FileSpec, holder);
    mend_xobject(form, holder);
}

// Images and forms are not interpolated and have no alternates or OPI
// versions.
void GraphicsRules::mend_xobject(const Dict& xobject, std::uint32_t holder) {
    if (const Object* interpolate = xobject.get("Interpolate");
        interpolate != nullptr && walk_.chains().boolean(interpolate) != false) {
        walk_.remove_key(holder, xobject, "Interpolate");
    }
    walk_.remove_key(holder, xobject, "Alternates");
    walk_.remove_key(holder, xobject, "OPI");
}

}  // namespace folivant::pdf::edit::pdfa_rules
