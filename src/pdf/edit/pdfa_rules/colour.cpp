/*
 * Handlers the walk calls for colour spaces, functions and output intents. They refuse DeviceCMYK,
 * and push each nested part back onto the walk under its role: base, alternate and process spaces,
 * tint transforms, sub-functions. ICC profiles are only noted in profiles_ during the walk, by the
 * object number their reference chain ends at. check_profiles must run once the walk is done, so
 * that every profile is read and checked once, or once per use, output intent or not.
 */
#include "pdf/edit/pdfa_rules/colour.hpp"

#include "pdf/edit/icc_header.hpp"

namespace folivant::pdf::edit::pdfa_rules {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;
using cos::object::Stream;

void refuse_cmyk(PlanWalk& walk, std::uint32_t num) {
    // Shared with the content checks. The refusal names the object that holds the colour.
    walk.refuse("DeviceCMYK colour (the output intent is sRGB)", PlanWalk::object(num));
}

void ColourRules::on_color_space(const Object& space, std::uint32_t holder, bool whole) {
    // A bare family name needs nothing more; DeviceRGB or DeviceGray pass here.
    if (space.as_name() != nullptr) {
        if (walk_.is_name(&space, "DeviceCMYK")) refuse_cmyk(walk_, holder);
        return;
    }
    const Array* array = space.as_array();
    if (array == nullptr || array->empty()) return;
    // The loop check runs only when the array is the whole stored object. Returning on a loop
    // keeps the pushes below from going round it for ever.
    if (whole) {
        if (const auto loop = self_.color_space(holder)) {
            walk_.refuse("a colour space that contains itself", PlanWalk::object(*loop));
            return;
        }
    }
    const auto family = walk_.name_of(&(*array)[0]);
    // An index past the end gives null, so a short array such as [/ICCBased] hands null on instead
    // of reading out of range.
    const auto at = [&](std::size_t i) { return i < array->size() ? &(*array)[i] : nullptr; };
    if (family == "DeviceCMYK") {
        refuse_cmyk(walk_, holder);
    } else if (family == "ICCBased") {
        // Kept by number in the set, a profile that several spaces share is decoded once.
        const auto profile = walk_.chains().end_of(at(1));
        if (!profile) {
            walk_.refuse("an ICC profile that cannot be read", PlanWalk::object(holder));
        } else {
            profiles_.emplace(*profile, false);
        }
    } else if (family == "Indexed" || family == "Pattern") {
        // Both keep the space they rest on at index 1.
        walk_.push(at(1), Role::ColorSpace, holder);
    } else if (family == "Separation" || family == "DeviceN") {
        if (family == "DeviceN") {
            if (const Array* names = walk_.array_at(at(1))) limits_.check_colourants(names->size(), holder);
        }
        // [/Separation name alternate tintTransform]: the alternate space sits at 2 and the tint
        // transform at 3. DeviceN adds an attributes dictionary at 4.
        walk_.push(at(2), Role::ColorSpace, holder);
        walk_.push(at(3), Role::Function, holder);
        const Dict* attributes = family == "DeviceN" ? walk_.dict_at(at(4)) : nullptr;
        if (attributes == nullptr) return;
        // The object that holds the attributes, which edits and refusals inside them name.
        const std::uint32_t in = walk_.holder_of(at(4), holder);
        walk_.push_values(attributes->get("Colorants"), Role::ColorSpace, in);
        if (const Dict* process = walk_.dict_at(attributes->get("Process"))) {
            walk_.push(process->get("ColorSpace"), Role::ColorSpace, walk_.holder_of(attributes->get("Process"), in));
        }
    }
}

void ColourRules::on_function(const Object& function, std::uint32_t holder, bool whole) {
    if (whole) {
        if (const auto loop = self_.function(holder)) {
            walk_.refuse("a function that contains itself", PlanWalk::object(*loop));
            return;
        }
    }
    // A list of functions, one per output, stands for a single function; a dictionary or stream
    // may be a stitching function with its own list.
    if (const Array* list = function.as_array()) {
        for (const Object& item : *list) walk_.push(&item, Role::Function, holder);
    } else if (const Dict* dict = function.dict_like()) {
        walk_.push_each(dict->get("Functions"), Role::Function, holder);
    }
}

void ColourRules::on_output_intent(const Dict& intent, std::uint32_t holder) {
    const Object* profile = intent.get("DestOutputProfile");
    if (profile == nullptr) return;
    const auto end = walk_.chains().end_of(profile);
    if (!end) {
        walk_.refuse("an ICC profile that cannot be read", PlanWalk::object(holder));
    } else {
        // The flag tells check_profile and icc_fault that the profile is an output intent's.
        profiles_.emplace(*end, true);
    }
}

void ColourRules::check_profiles() {
    for (const auto& [num, output] : profiles_) check_profile(num, output);
}

// Validators read a profile's header, and compare its colour space with
// the components the colour space gives it; a colour space that gives none
// takes them from the profile.
void ColourRules::check_profile(std::uint32_t num, bool output) {
    const Object* object = walk_.stored(num);
    const Stream* stream = object != nullptr ? object->as_stream() : nullptr;
    // Only a stream that decodes is checked further; a reference to anything else counts as
    // unreadable.
    const auto data = stream != nullptr ? walk_.decoded(object) : std::nullopt;
    if (!data) {
        walk_.refuse("an ICC profile that cannot be read", PlanWalk::object(num));
        return;
    }
    const Object* n = stream->dict.get("N");
    const IccUse use{walk_.part(), output, walk_.chains().integer(n)};
    if (const auto fault = icc_fault(*data, use)) {
        walk_.refuse(*fault, PlanWalk::object(num));
        return;
    }
    // Only a colour space's profile gets a missing /N written, set from the component count in its
    // header.
    if (n == nullptr && !output) {
        if (const auto components = icc_components(*data)) walk_.set_key(num, stream->dict, "N", *components);
    }
}

}  // namespace folivant::pdf::edit::pdfa_rules
