#pragma once
// Embedding of a font used by a new document as a subset composite font:
// Type0 with Identity-H over one CIDFont whose CIDs are the subset's glyph
// ids, with font descriptor, font program, widths, ToUnicode CMap and,
// for PDF/A levels that want it, a CIDSet.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "fonts/font.hpp"
#include "pdf/font_usage.hpp"
#include "pdf/object_sink.hpp"
#include "writer/document.hpp"

namespace folivant::pdf::font {

struct BuiltFont {
    fonts::font::Subset subset;   // translates glyph ids for the text objects
    cos::object::Reference font;  // the Type0 font dictionary
};

// What the file a font goes into allows or asks for.
struct EmbedOptions {
    // The descriptor lists the program's CIDs (PDF/A-1 to -3). A CFF
    // program is then made CID-keyed with CIDs equal to glyph ids: readers
    // take the CIDs of a CFF program from its charset, which in a name-keyed
    // font names glyphs rather than numbering them.
    bool cidset = false;
    bool bare_cff = false;  // files before PDF 1.6 cannot hold OpenType programs
};

// Subsets the font to the glyphs of `usage` and adds its objects to the
// writer, in this order: font program, CIDSet (when asked for), descriptor,
// CIDFont, ToUnicode, Type0. A subsetting failure adds nothing. TrueType
// outlines embed as CIDFontType2 with FontFile2, CFF outlines as
// CIDFontType0 with FontFile3 of subtype OpenType, or with `bare_cff` the
// program's CFF table alone, of subtype CIDFontType0C.
std::expected<BuiltFont, fonts::font::FontError> build_font(writer::Document& writer,
                                                            const fonts::font::Font& font,
                                                            const FontUsage& usage, FontId font_id,
                                                            EmbedOptions options);

// How the CIDs of an embedded font are numbered.
enum class CidKeys : std::uint8_t {
    Subset,    // the subset's glyph ids, with /CIDToGIDMap /Identity
    FullFont,  // the full font's glyph ids, for text written before the
               // subset exists: mapped by a CIDToGIDMap stream (TrueType) or
               // by the charset of a bare CID-keyed CFF program
};

// The same into any sink, with the CIDs numbered as asked.
std::expected<BuiltFont, fonts::font::FontError> build_font(ObjectSink& sink, const fonts::font::Font& font,
                                                            const FontUsage& usage, FontId font_id,
                                                            EmbedOptions options, CidKeys keys);

// Six capital letters: the font id in base 26, A to Z, most significant
// first (AAAAAA, AAAAAB, ..., AAAABA for 26).
std::string subset_tag(FontId font_id);

// The tag, "+", and the PostScript name without any character other than
// ASCII letters, digits, "+", "-" and "_".
std::string embedded_font_name(FontId font_id, std::string_view postscript_name);

// A value in font units in thousandths of text space, rounded half away
// from zero.
std::int64_t to_text_space(double value, std::uint16_t units_per_em);

// The descriptor's /Flags: nonsymbolic, plus fixed pitch, serif, italic.
std::int64_t descriptor_flags(const fonts::font::Font& font);

// The CIDSet of `glyphs` glyphs: every bit from 0 to glyphs - 1 set, most
// significant bit first.
cos::Bytes cidset_bytes(std::size_t glyphs);

// The CIDSet of exactly these CIDs, as long as the highest needs.
cos::Bytes cidset_bytes(std::span<const std::uint16_t> cids);

}  // namespace folivant::pdf::font
