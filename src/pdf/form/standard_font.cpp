/*
 * Builds the unembedded Type 1 dictionary of a standard font; the caller decides whether
 * WinAnsiEncoding is written.
 */
#include "pdf/form/standard_font.hpp"

namespace folivant::pdf::form {

using cos::object::Dict;
using cos::object::Name;

Dict standard_font(std::string_view base_font, bool winansi) {
    Dict dict = Dict()
                    .with("Type", Name("Font"))
                    .with("Subtype", Name("Type1"))
                    .with("BaseFont", Name(base_font));
    if (winansi) dict.set("Encoding", Name("WinAnsiEncoding"));
    return dict;
}

}  // namespace folivant::pdf::form
