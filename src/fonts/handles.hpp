#pragma once
// Owning handles for the FreeType and HarfBuzz objects a font keeps. The
// library types are only forward-declared here so that callers need neither
// library's headers.

#include <memory>

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct hb_font_t;

namespace folivant::fonts {

struct FtLibraryCloser {
    void operator()(FT_LibraryRec_* library) const noexcept;
};
struct FtFaceCloser {
    void operator()(FT_FaceRec_* face) const noexcept;
};

using FtLibrary = std::unique_ptr<FT_LibraryRec_, FtLibraryCloser>;
using FtFace = std::unique_ptr<FT_FaceRec_, FtFaceCloser>;

// A new FreeType library of this font's own (never a process-wide one);
// null when FreeType cannot allocate it.
FtLibrary new_ft_library();

// A shared reference to an immutable HarfBuzz font. Copies add a reference;
// HarfBuzz fonts made immutable may be used from several threads at once.
class HbFont {
public:
    HbFont() = default;
    explicit HbFont(hb_font_t* adopted) : font_(adopted) {}
    HbFont(const HbFont& other);
    HbFont& operator=(const HbFont& other);
    HbFont(HbFont&& other) noexcept : font_(other.font_) { other.font_ = nullptr; }
    HbFont& operator=(HbFont&& other) noexcept;
    ~HbFont();

    hb_font_t* get() const { return font_; }

private:
    hb_font_t* font_ = nullptr;
};

}  // namespace folivant::fonts
