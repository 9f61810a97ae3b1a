#pragma once
// Inline images (BI ... ID ... EI) as every content reader reads them: the
// dictionary from the tokens up to ID, then the data. Where the dictionary
// tells the data's size (no filter, or a /L length), the data are exactly
// that many bytes and EI must follow them, after white space if any; only
// where it does not, or the size cannot be known (filtered data), do they
// end at the first EI between white space and a delimiter. So text
// extraction, search and rendering step over the same bytes, and samples
// that happen to hold " EI " are never read as content.

#include <cstdint>
#include <optional>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/lexer.hpp"
#include "pdf/extract/container.hpp"
#include "parser/reader/reader.hpp"

namespace folivant::pdf::extract {

// The colour spaces the content's resources name (their /ColorSpace
// dictionary), for an inline image whose /CS names one; references are
// followed through the reader. Without either, only the device spaces and
// the spaces written in the image's dictionary are known.
struct ColorSpaceResources {
    const parser::reader::PdfReader* reader = nullptr;
    const cos::object::Dict* spaces = nullptr;
};

// The /ColorSpace resources of a resource dictionary (null: none).
ColorSpaceResources color_spaces_of(const parser::reader::PdfReader& reader, const cos::object::Dict* resources);

struct InlineImage {
    cos::object::Dict dict;
    cos::ByteView data;  // a view into the content
};

// Reads an inline image from just after its BI: the dictionary's tokens
// through `next`, then the data from the bytes `lexer` reads, which it
// leaves after EI (at the end of the content when there is none). None
// when the image is abandoned (the content ending inside the dictionary, or
// a keyword other than ID ending it); the lexer is then after what was
// read.
//
// The dictionary keeps the entries an image dictionary may hold (others
// are read past), with their values as written: arrays and dictionaries
// read as operands are (container.hpp), nested up to max_operand_nesting
// deep, holding at most max_image_values values together.
std::optional<InlineImage> read_inline_image(const NextToken& next, parser::lexer::Lexer& lexer,
                                             const ColorSpaceResources& spaces);

// Far more than an image dictionary holds (a DeviceN space's names and
// Decode pairs run to a few dozen); the values of longer lists are read
// and dropped.
inline constexpr std::size_t max_image_values = 4096;

// The image dictionary an inline image's dictionary stands for: its keys,
// and the abbreviated names of its filters and colour space (device
// spaces, Indexed and an Indexed space's base), written out in full, a full
// key winning over its abbreviation. An inline image is drawn as an image
// XObject with this dictionary and the inline data is.
cos::object::Dict image_dictionary(const cos::object::Dict& inline_dict);

// The bytes an unfiltered inline image's samples take, as its width,
// height, bits per component and colour space (or image mask flag) give
// them; none when it is filtered or they do not tell.
std::optional<std::uint64_t> unfiltered_size(const cos::object::Dict& dict, const ColorSpaceResources& spaces);

}  // namespace folivant::pdf::extract
