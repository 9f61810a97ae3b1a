#pragma once
// Why a document could not be built or serialised.

#include <cstddef>
#include <string>
#include <variant>

#include "fonts/font_error.hpp"
#include "writer/error.hpp"

namespace folivant::pdf {

struct BuildError {
    // A font failed to embed; shown as the font error's own text ("font
    // parse error: ...", "font subset error: ...", "font io error: ...").
    struct Font {
        fonts::font::FontError error;
    };
    // The file writer refused the objects.
    struct Write {
        writer::WriteError error;
    };
    // An edited document's saving could not parse what it needed.
    struct Parse {
        std::string text;
    };
    // The document is inconsistent (validation at serialisation).
    struct Invalid {
        std::string text;
    };

    // Encryption or the document's own permissions stopped a save.
    struct Security {
        std::string text;
    };

    std::variant<Font, Write, Parse, Invalid, Security> error;

    // Items name fonts and images by index and nothing checks the index
    // when they are added, so serialisation reports one that names nothing.
    static BuildError unknown_font(std::size_t id, std::size_t registered);
    static BuildError unknown_image(std::size_t id, std::size_t registered);

    // The text alone, without a prefix; the C interface adds its own.
    std::string message() const;
};

}  // namespace folivant::pdf
