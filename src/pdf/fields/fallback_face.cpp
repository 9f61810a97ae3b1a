/*
 * Loads the Roboto program that the renderer stores and selects its Unicode character map, so that
 * characters can be looked up as code points. FallbackFace gives each distinct character a CID in
 * order of first use through code(), which both width() and operand() call; measuring a run
 * therefore already fixes the codes its operand will write. font_dictionary() describes only the
 * codes given up to that moment, so it must be built after every run of the appearance has been
 * measured and written.
 */
#include "pdf/fields/fallback_face.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <vector>

#include "cos/utf8.hpp"
#include "pdf/to_unicode.hpp"
#include "render/font/roboto.hpp"

namespace folivant::pdf::fields {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;

// Upper-case digits for the four-digit hex codes that operand() writes.
constexpr char hex_digits[] = "0123456789ABCDEF";

// The width of a character the font lacks: it draws nothing, but a reader
// still places it in the line.
constexpr double missing_width = 500;

double thousandths(double units, const fonts::font::Font& font) {
    // Scales font units to thousandths of the em. At 2048 units per em, 1000 units give 488.28.
    // The max guards against a zero units-per-em.
    return units * 1000.0 / std::max<double>(font.units_per_em, 1);
}

}  // namespace

std::optional<fonts::font::Font> fallback_program() {
    const cos::ByteView stored = render::font::roboto(false);
    // The stored view is copied into owned bytes before the font is read from them.
    auto font = fonts::font::Font::from_bytes(cos::Bytes(stored.begin(), stored.end()));
    if (!font) return std::nullopt;
    return std::move(*font);
}

std::optional<FallbackFont> FallbackFont::load() {
    auto font = fallback_program();
    if (!font) return std::nullopt;
    fonts::font::Face face = font->face();
    // A glyph lookup by code point only works with a Unicode character map, so a font without one
    // is refused here rather than later.
    if (!face || FT_Select_Charmap(face.get(), FT_ENCODING_UNICODE) != 0) return std::nullopt;
    return FallbackFont(std::move(*font), std::move(face));
}

std::optional<std::uint16_t> FallbackFont::glyph(char32_t c) const {
    const FT_UInt glyph = FT_Get_Char_Index(face_.get(), c);
    // FreeType answers 0 for a missing character; an index outside the font's glyph count is
    // refused as well.
    if (glyph == 0 || glyph >= font_.num_glyphs) return std::nullopt;
    return static_cast<std::uint16_t>(glyph);
}

double FallbackFont::width(std::uint16_t glyph) const { return thousandths(font_.advance(glyph), font_); }

const FallbackFace::Code* FallbackFace::code(char32_t c) const {
    if (const auto known = codes_.find(c); known != codes_.end()) return &known->second;
    // CID 0 stays the font's .notdef.
    if (codes_.size() >= 0xFFFF) return nullptr;
    // CIDs run from 1 upward with no gaps: the third new character gets CID 3. The cap keeps every
    // CID within two bytes.
    Code code;
    code.cid = static_cast<std::uint16_t>(codes_.size() + 1);
    if (const auto glyph = font_.glyph(c)) {
        code.glyph = *glyph;
        code.width = font_.width(*glyph);
    } else {
        // Past the font's glyphs: a glyph no renderer finds.
        code.glyph = font_.font().num_glyphs;
        // Equals /DW, so the width a reader places agrees with the width measured here.
        code.width = missing_width;
    }
    return &codes_.emplace(c, code).first->second;
}

double FallbackFace::width(std::string_view run, double size) const {
    double sum = 0;
    for (std::size_t pos = 0; pos < run.size();) {
        // Bytes that are not valid UTF-8 become U+FFFD, which takes a code of its own like any
        // other character.
        const char32_t c = cos::utf8::decode_one(run, pos).value_or(U'\uFFFD');
        if (const Code* known = code(c)) sum += known->width;
    }
    // Widths are summed in thousandths. A sum of 2500 at size 12 gives 30.
    return size * sum / 1000.0;
}

std::string FallbackFace::operand(std::string_view run) const {
    std::string hex = "<";
    for (std::size_t pos = 0; pos < run.size();) {
        const char32_t c = cos::utf8::decode_one(run, pos).value_or(U'\uFFFD');
        const Code* known = code(c);
        if (known == nullptr) continue;  // past 65,535 different characters in one value
        // Four hex digits per code, high nibble first, so that CID 10 writes "000A", the two-byte
        // code that Identity-H reads.
        for (int shift = 12; shift >= 0; shift -= 4) hex += hex_digits[(known->cid >> shift) & 0xF];
    }
    return hex + ">";
}

Dict FallbackFace::font_dictionary() const {
    // Because CIDs are dense from 1, each one fills slot cid - 1 exactly once, which lists the
    // characters in CID order.
    std::vector<const std::pair<const char32_t, Code>*> by_cid(codes_.size());
    for (const auto& entry : codes_) by_cid[entry.second.cid - 1] = &entry;
    Array widths;
    // Two big-endian bytes per CID, CID 0 included and left as glyph 0. Glyph 0x0123 at CID 2 puts
    // 0x01 and 0x23 at bytes 4 and 5.
    cos::Bytes cid_to_gid(2 * (by_cid.size() + 1), 0);
    std::vector<std::pair<std::uint16_t, std::string>> texts;
    texts.reserve(by_cid.size());
    for (const auto* entry : by_cid) {
        const auto& [c, code] = *entry;
        widths.emplace_back(code.width);
        cid_to_gid[2 * code.cid] = static_cast<std::uint8_t>(code.glyph >> 8);
        cid_to_gid[2 * code.cid + 1] = static_cast<std::uint8_t>(code.glyph & 0xFF);
        std::string text;
        cos::utf8::append_utf8(text, c);
        texts.emplace_back(code.cid, std::move(text));
    }
    const fonts::font::Font& font = font_.font();
    // Used when the program carries no PostScript name.
    const Name name(font.postscript_name.empty() ? std::string("Roboto-Regular") : font.postscript_name);
    const Dict descriptor =
        Dict()
            .with("Type", Name("FontDescriptor"))
            .with("FontName", name)
            .with("Flags", 32)
            .with("FontBBox", Array{Object(thousandths(font.bbox[0], font)), Object(thousandths(font.bbox[1], font)),
                                    Object(thousandths(font.bbox[2], font)), Object(thousandths(font.bbox[3], font))})
            .with("ItalicAngle", 0)
            .with("Ascent", thousandths(font.ascender, font))
            .with("Descent", thousandths(font.descender, font))
            .with("CapHeight", thousandths(font.cap_height, font))
            .with("StemV", 80);
    // /W starts at CID 1 and lists the widths in CID order, which is the order by_cid gives. /DW
    // covers any other CID.
    const Dict cid_font = Dict()
                              .with("Type", Name("Font"))
                              .with("Subtype", Name("CIDFontType2"))
                              .with("BaseFont", name)
                              .with("CIDSystemInfo", Dict()
                                                         .with("Registry", cos::string::PdfString("Adobe"))
                                                         .with("Ordering", cos::string::PdfString("Identity"))
                                                         .with("Supplement", 0))
                              .with("FontDescriptor", descriptor)
                              .with("DW", missing_width)
                              .with("W", Array{Object(1), Object(std::move(widths))})
                              .with("CIDToGIDMap", cos::object::Stream{Dict(), std::move(cid_to_gid)});
    // Under Identity-H each two-byte code is its CID, which the CIDToGIDMap then turns into a
    // glyph.
    return Dict()
        .with("Type", Name("Font"))
        .with("Subtype", Name("Type0"))
        .with("BaseFont", name)
        .with("Encoding", Name("Identity-H"))
        .with("DescendantFonts", Array{Object(cid_font)})
        .with("ToUnicode", cos::object::Stream{Dict(), font::to_unicode_cmap(texts)});
}

}  // namespace folivant::pdf::fields
