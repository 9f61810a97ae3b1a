#pragma once
// Tokens of a content stream for the interpreters that read text and the
// conversions that scan content. An inline image (BI ... ID ... EI) is read
// whole at its BI (extract/inline_image.hpp), so that neither its
// dictionary nor its data reach the operands, and binary image bytes are
// never read as operators or strings.

#include <optional>
#include <set>
#include <string>

#include "cos/bytes.hpp"
#include "parser/lexer.hpp"
#include "pdf/extract/inline_image.hpp"

namespace folivant::pdf::extract {

class ContentLexer {
public:
    // `spaces`: the colour spaces of the content's resources, which an
    // inline image's dictionary may name.
    explicit ContentLexer(cos::ByteView data, ColorSpaceResources spaces = {}) : lexer_{data, 0}, spaces_(spaces) {}

    // The next token; after a BI keyword the following call starts behind
    // the image's EI (or at the end when there is none).
    std::optional<parser::lexer::Token> next();

    // The inline image whose BI next() gave last; none when it was
    // abandoned or there was none.
    const std::optional<InlineImage>& inline_image() const { return image_; }

private:
    parser::lexer::Lexer lexer_;
    ColorSpaceResources spaces_;
    std::optional<InlineImage> image_;
};

// The name operand of every Do in the content: the XObjects it draws by
// name.
std::set<std::string> xobject_names(cos::ByteView content);

}  // namespace folivant::pdf::extract
