/*
 * Reads the fixed 128-byte header of an ICC profile to check it against PDF/A's rules and to count
 * the components of its colour space. Each entry point first confirms the header is whole and
 * carries the "acsp" signature at offset 36. It then reads the major version from byte 8, the
 * device class from offset 12 and the colour space from offset 16. icc_fault returns only the
 * first rule broken, as a phrase.
 */
#include "pdf/edit/icc_header.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace folivant::pdf::edit {

namespace {

constexpr std::size_t header_size = 128;

bool readable(cos::ByteView profile) {
    // The size test comes first and short-circuits, so a profile under 128 bytes is never read at
    // offset 36.
    return profile.size() >= header_size &&
           std::string_view(reinterpret_cast<const char*>(profile.data()) + 36, 4) == "acsp";
}

// Called only after readable() has passed, so the four bytes at offsets 12 and 16 lie inside the
// header.
std::string_view signature(cos::ByteView profile, std::size_t at) {
    return {reinterpret_cast<const char*>(profile.data()) + at, 4};
}

// A four-letter signature as text: without its padding, any byte that is
// not printable shown as '?'.
std::string shown(std::string_view code) {
    std::string text(code);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    std::replace_if(text.begin(), text.end(), [](char c) { return c < 0x20 || c > 0x7E; }, '?');
    return text;
}

}  // namespace

std::optional<std::int64_t> icc_components(cos::ByteView profile) {
    if (!readable(profile)) return std::nullopt;
    const std::string_view space = signature(profile, 16);
    if (space == "GRAY") return 1;
    if (space == "RGB " || space == "Lab ") return 3;
    if (space == "CMYK") return 4;
    return std::nullopt;
}

std::optional<std::string> icc_fault(cos::ByteView profile, const IccUse& use) {
    if (!readable(profile)) return "an ICC profile that cannot be read";
    const std::string what = use.output ? "an output intent's ICC profile" : "an ICC profile";
    // For example, major 4 with part 1 is refused here, while for part 2 only a version above 4
    // is.
    const int major = profile[8];
    if (use.part == 1 && major > 2) {
        return what + " of version " + std::to_string(major) + " (PDF/A-1 allows only version 2)";
    }
    if (major > 4) return what + " of version " + std::to_string(major) + " (PDF/A allows up to version 4)";

    // Input (scanner), display, output (printer) and colour space profiles;
    // an output intent's only display and output ones.
    const std::string_view device_class = signature(profile, 12);
    const bool class_allowed = device_class == "mntr" || device_class == "prtr" ||
                               (!use.output && (device_class == "scnr" || device_class == "spac"));
    if (!class_allowed) return what + " of a device class PDF/A does not allow (" + shown(device_class) + ")";

    const std::string_view space = signature(profile, 16);
    const bool space_allowed =
        space == "GRAY" || space == "RGB " || space == "CMYK" || (!use.output && space == "Lab ");
    if (!space_allowed) return what + " of a colour space PDF/A does not allow (" + shown(space) + ")";
    // The space already passed the check above, so icc_components gives a count: "RGB " with /N 4
    // compares 3 with 4 and fails.
    if (use.components && icc_components(profile) != use.components) {
        return what + " whose colour space does not match its number of components (" + shown(space) + ", /N " +
               std::to_string(*use.components) + ")";
    }
    return std::nullopt;
}

}  // namespace folivant::pdf::edit
