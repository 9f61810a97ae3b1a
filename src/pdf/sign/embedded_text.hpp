#pragma once
// The text of a visible signature on a file that claims PDF/A, which
// forbids fonts not embedded: set in the library's fallback font, embedded
// as a subset.

#include <optional>
#include <string>
#include <vector>

#include "parser/reader/reader.hpp"
#include "pdf/object_sink.hpp"
#include "pdf/sign/sign_error.hpp"

namespace folivant::pdf::sign {

struct EmbeddedText {
    std::vector<std::string> operands;  // each line as the string operand of Tj
    cos::object::Reference font;        // the Type0 font that reads them
};

// None for a file that claims nothing, or lines that show nothing (the
// text stays in Helvetica);
// otherwise the lines in the embedded font, whose objects go into `sink`
// (with the CIDSet the level asks for). Refused, naming what the level
// forbids, when the font lacks a character of the lines.
SignResult<std::optional<EmbeddedText>> embedded_text(const std::vector<std::string>& lines,
                                                      const parser::reader::PdfReader& reader, ObjectSink& sink);

}  // namespace folivant::pdf::sign
