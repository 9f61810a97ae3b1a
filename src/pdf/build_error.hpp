#pragma once
// Why a document could not be built or serialised.

#include <string>
#include <variant>

#include "writer/error.hpp"

namespace folivant::pdf {

struct BuildError {
    // A font failed to embed. Carries the font error's own display text
    // ("font parse error: ...", "font subset error: ...", "font io error: ...").
    struct Font {
        std::string text;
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

    std::variant<Font, Write, Parse, Invalid> error;

    // The text alone, without a prefix; the C interface adds its own.
    std::string message() const;
};

}  // namespace folivant::pdf
