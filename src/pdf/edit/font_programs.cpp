/*
 * Opens embedded font program bytes with FreeType, in a library of its own for each call. It
 * reports whether they open and which glyph names they hold. listed_glyph_names and charset_text
 * read and write /CharSet strings as the same sorted name sets, so the two can be compared;
 * .notdef is left out on both sides.
 */
#include "pdf/edit/font_programs.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "fonts/handles.hpp"

namespace folivant::pdf::edit {

namespace {

constexpr std::string_view notdef = ".notdef";

// The program opened by a library of its own; the face is closed before
// the library.
struct Opened {
    fonts::FtLibrary library;
    // Declared after the library: members are destroyed in reverse order, so the face closes
    // first.
    fonts::FtFace face;
};

std::optional<Opened> open(cos::ByteView program) {
    // The face starts null, so a failed open releases only the library.
    Opened opened{fonts::new_ft_library(), nullptr};
    if (!opened.library) return std::nullopt;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(opened.library.get(), program.data(), static_cast<FT_Long>(program.size()), 0, &face) !=
        0) {
        return std::nullopt;
    }
    opened.face.reset(face);
    return opened;
}

}  // namespace

bool program_readable(cos::ByteView program) { return open(program).has_value(); }

std::optional<GlyphNames> program_glyph_names(cos::ByteView program) {
    const auto opened = open(program);
    if (!opened) return std::nullopt;
    FT_Face face = opened->face.get();
    // A face without glyph names gives nothing rather than an empty set.
    if (!FT_HAS_GLYPH_NAMES(face)) return std::nullopt;
    GlyphNames names;
    // PostScript names are at most 127 characters.
    char buffer[256];
    for (FT_Long glyph = 0; glyph < face->num_glyphs; ++glyph) {
        // Failing to name any one glyph voids the whole result.
        if (FT_Get_Glyph_Name(face, static_cast<FT_UInt>(glyph), buffer, sizeof buffer) != 0) return std::nullopt;
        const std::string_view name(buffer);
        if (!name.empty() && name != notdef) names.emplace(name);
    }
    return names;
}

GlyphNames listed_glyph_names(std::string_view charset) {
    GlyphNames names;
    while (!charset.empty()) {
        // Searching from index 1 keeps the leading slash of the current name from ending it:
        // "/A/B" yields "/A", then "/B".
        const std::size_t slash = charset.find('/', 1);
        std::string_view name = charset.substr(0, slash);
        if (name.front() == '/') name.remove_prefix(1);
        if (!name.empty() && name != notdef) names.emplace(name);
        // The rest starts at the next slash; with none, the loop ends.
        charset = slash == std::string_view::npos ? std::string_view() : charset.substr(slash);
    }
    return names;
}

std::string charset_text(const GlyphNames& names) {
    std::string text;
    // Names come in set order, so {"space", "A"} gives "/A/space".
    for (const std::string& name : names) text += "/" + name;
    return text;
}

}  // namespace folivant::pdf::edit
