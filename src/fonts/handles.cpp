#include "fonts/handles.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

namespace folivant::fonts {

void FtLibraryCloser::operator()(FT_LibraryRec_* library) const noexcept {
    FT_Done_FreeType(library);
}

void FtFaceCloser::operator()(FT_FaceRec_* face) const noexcept { FT_Done_Face(face); }

FtLibrary new_ft_library() {
    FT_Library library = nullptr;
    // Each call makes an independent library with its own memory and
    // modules; nothing is shared between fonts.
    if (FT_Init_FreeType(&library) != 0) return nullptr;
    return FtLibrary(library);
}

HbFont::HbFont(const HbFont& other) : font_(other.font_ ? hb_font_reference(other.font_) : nullptr) {}

HbFont& HbFont::operator=(const HbFont& other) {
    if (this != &other) {
        HbFont copy(other);
        std::swap(font_, copy.font_);
    }
    return *this;
}

HbFont& HbFont::operator=(HbFont&& other) noexcept {
    std::swap(font_, other.font_);
    return *this;
}

HbFont::~HbFont() {
    if (font_) hb_font_destroy(font_);
}

}  // namespace folivant::fonts
