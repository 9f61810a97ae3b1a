/*
 * Checks each font that content uses against its embedded program. A glyph shown must exist in the
 * program, and the dictionary's width for it must match the program's advance; a TrueType font
 * must also keep the encoding and cmap rules. shown records the codes each font's strings use,
 * keyed by the dictionary's address and cut into single bytes or big-endian pairs as codes_of
 * decides. check sends composite fonts to check_composite and the others to check_simple, both of
 * which open the program with FreeType and map each shown code to a glyph. Findings that cannot be
 * mended go to walk_.refuse under the font's label. TrueType cmap and advance changes gather in
 * mends_ under the program's stream number, and apply_mends runs last to rebuild those programs
 * into the plan.
 */
#include "pdf/edit/pdfa_rules/font_agreement.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>

#include "fonts/base_encodings.hpp"
#include "pdf/edit/font_cids.hpp"
#include "fonts/glyph_names.hpp"
#include "fonts/handles.hpp"
#include "fonts/sfnt.hpp"

namespace folivant::pdf::edit::pdfa_rules {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;
using cos::object::Stream;

namespace {

// Tested as a mask on the descriptor's /Flags, with a missing /Flags read as 0, so not symbolic.
constexpr std::int64_t symbolic_flag = 4;
// A width is the program's when it differs by no more than this, as
// validators take it; one that differs by more is mended where the program
// can be.
constexpr double width_tolerance = 1.0;

using CmapKey = std::pair<std::uint16_t, std::uint16_t>;  // platform, encoding

// The encoding records of a cmap table, in order.
std::vector<CmapKey> cmap_encodings(cos::ByteView cmap) {
    std::vector<CmapKey> keys;
    // The record count sits at offset 2, and records of 8 bytes start at 4. The loop also stops at
    // the first record that would run past the table, so a 20-byte table claiming 5 records yields
    // 2.
    const std::size_t count = fonts::sfnt::u16(cmap, 2);
    for (std::size_t i = 0; i < count && 4 + 8 * i + 8 <= cmap.size(); ++i) {
        keys.emplace_back(fonts::sfnt::u16(cmap, 4 + 8 * i), fonts::sfnt::u16(cmap, 6 + 8 * i));
    }
    return keys;
}

// A cmap table holding only the subtable of one encoding record; none when
// the subtable cannot be read.
std::optional<cos::Bytes> single_cmap(cos::ByteView cmap, CmapKey key) {
    const std::size_t count = fonts::sfnt::u16(cmap, 2);
    for (std::size_t i = 0; i < count && 4 + 8 * i + 8 <= cmap.size(); ++i) {
        if (CmapKey{fonts::sfnt::u16(cmap, 4 + 8 * i), fonts::sfnt::u16(cmap, 6 + 8 * i)} != key) continue;
        // The subtable offset counts from the start of the cmap table.
        const std::size_t offset = fonts::sfnt::u32(cmap, 8 + 8 * i);
        // The format and length fields need 8 bytes past the offset.
        if (offset + 8 > cmap.size()) return std::nullopt;
        const std::uint16_t format = fonts::sfnt::u16(cmap, offset);
        // Formats 8 and up, except 14, read a 32-bit length at offset+4; the rest read a 16-bit
        // length at offset+2.
        const std::size_t length =
            format >= 8 && format != 14 ? fonts::sfnt::u32(cmap, offset + 4) : fonts::sfnt::u16(cmap, offset + 2);
        if (length == 0 || offset + length > cmap.size()) return std::nullopt;
        // The new header is version 0 and one record for the kept encoding, whose offset of 12 (4
        // header bytes plus one 8-byte record) lands on the subtable copied right after it.
        cos::Bytes out;
        fonts::sfnt::put_u16(out, 0);
        fonts::sfnt::put_u16(out, 1);
        fonts::sfnt::put_u16(out, key.first);
        fonts::sfnt::put_u16(out, key.second);
        fonts::sfnt::put_u32(out, 12);
        out.insert(out.end(), cmap.begin() + static_cast<std::ptrdiff_t>(offset),
                   cmap.begin() + static_cast<std::ptrdiff_t>(offset + length));
        return out;
    }
    return std::nullopt;
}

// The character a glyph name stands for, when it stands for one.
std::optional<char32_t> name_char(std::string_view name) {
    // A name whose characters number other than one, including none, stands for no single
    // character.
    const std::u32string chars = fonts::glyph_name_chars(name);
    if (chars.size() != 1) return std::nullopt;
    return chars.front();
}

}  // namespace

// A font's embedded program, open.
struct FontAgreementRules::Program {
    // The font bytes FreeType reads in place; declared before face so that they are destroyed
    // after it.
    cos::Bytes data;
    fonts::FtLibrary library;
    // Destroyed before library and data, since members are destroyed in reverse order.
    fonts::FtFace face;
    // The object number at the end of the descriptor's reference chain, which mends_ is keyed by
    // and apply_mends replaces.
    std::uint32_t num = 0;     // the stream
    bool truetype = false;     // a /FontFile2: its widths can be mended
    bool by_cid = false;       // a bare CID-keyed CFF program, read by CID
    std::vector<CmapKey> cmaps;  // for TrueType
    // A view into data over the cmap table, kept for single_cmap; empty when the directory or
    // table could not be read.
    cos::ByteView cmap;

    std::uint32_t glyphs() const { return static_cast<std::uint32_t>(face->num_glyphs); }
    // A face reporting 0 units per em is measured as if it had 1000.
    double units() const { return face->units_per_EM > 0 ? face->units_per_EM : 1000.0; }
    bool has_cmap(CmapKey key) const { return std::find(cmaps.begin(), cmaps.end(), key) != cmaps.end(); }

    // With FT_LOAD_NO_SCALE the advance comes in font units and is scaled to thousandths of an em:
    // 1024 in a 2048-unit em gives 500. A program read by CID skips the bound, since its CIDs can
    // exceed num_glyphs.
    std::optional<double> width(std::uint32_t glyph) const {
        FT_Fixed advance = 0;
        if ((!by_cid && glyph >= glyphs()) ||
            FT_Get_Advance(face.get(), glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &advance) != 0) {
            return std::nullopt;
        }
        return static_cast<double>(advance) * 1000.0 / units();
    }
    // The glyph of a code in one cmap encoding; 0 for none.
    std::uint32_t in_cmap(CmapKey key, std::uint32_t code) const {
        for (FT_Int i = 0; i < face->num_charmaps; ++i) {
            const FT_CharMap map = face->charmaps[i];
            if (map->platform_id != key.first || map->encoding_id != key.second) continue;
            if (FT_Set_Charmap(face.get(), map) != 0) return 0;
            return FT_Get_Char_Index(face.get(), code);
        }
        return 0;
    }
    // An empty name and .notdef both give 0, which callers take as a missing glyph, as they do a
    // name FreeType does not find.
    std::uint32_t named(std::string_view name) const {
        if (!FT_HAS_GLYPH_NAMES(face.get()) || name.empty() || name == ".notdef") return 0;
        const std::string text(name);
        return FT_Get_Name_Index(face.get(), text.c_str());
    }
};

namespace {

// The glyph of a character through a (1,0) cmap, by its Mac OS Roman code.
template <typename Program>
std::uint32_t mac_glyph(const Program& program, char32_t wanted) {
    // The first Mac OS Roman code that stands for the character is the one looked up.
    for (std::uint32_t mac = 0; mac < 256; ++mac) {
        const auto c = fonts::base_encoding_char(fonts::BaseEncoding::MacRoman, static_cast<std::uint8_t>(mac));
        if (c.has_value() && c.value() == wanted) return program.in_cmap({1, 0}, mac);
    }
    return 0;
}

}  // namespace

// Decided once per dictionary address. Type3 fonts are not cut into codes; Type0 fonts are cut
// into pairs only under Identity-H or Identity-V, any other CMap is left unknown, and every other
// font is cut into bytes.
FontAgreementRules::Codes FontAgreementRules::codes_of(const Dict& font) {
    if (const auto known = kinds_.find(&font); known != kinds_.end()) return known->second;
    Codes codes = Codes::Bytes;
    const auto subtype = walk_.name_of(font.get("Subtype"));
    if (subtype == "Type3") {
        codes = Codes::Unknown;
    } else if (subtype == "Type0") {
        const auto encoding = walk_.name_of(font.get("Encoding"));
        codes = encoding == "Identity-H" || encoding == "Identity-V" ? Codes::Pairs : Codes::Unknown;
    }
    kinds_.emplace(&font, codes);
    return codes;
}

void FontAgreementRules::shown(const Dict& font, std::string_view text) {
    const Codes kind = codes_of(font);
    if (kind == Codes::Unknown) return;
    // Creates the font's entry on first use, so a font with any shown string has one.
    std::vector<bool>& codes = codes_[&font];
    if (kind == Codes::Bytes) {
        codes.resize(256);
        for (const char c : text) codes[static_cast<std::uint8_t>(c)] = true;
    } else {
        // Two bytes make one code, high byte first: 0x01 0x2C marks code 300. An odd last byte is
        // dropped.
        codes.resize(0x10000);
        for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
            codes[(std::size_t{static_cast<std::uint8_t>(text[i])} << 8) | static_cast<std::uint8_t>(text[i + 1])] =
                true;
        }
    }
}

void FontAgreementRules::check(const std::vector<const Dict*>& used, const FontUse& use) {
    for (const Dict* font : used) {
        const auto subtype = walk_.name_of(font->get("Subtype"));
        if (subtype == "Type3") continue;
        const auto base = walk_.name_of(font->get("BaseFont"));
        const std::string label = "font " + (base ? std::string(*base) : std::string("<unnamed>"));
        const auto found = codes_.find(font);
        // A font gets codes only when strings were recorded for it and the font use says its text
        // is known; a null vector means its codes are not judged.
        const std::vector<bool>* codes = found != codes_.end() && use.text_known(*font) ? &found->second : nullptr;
        if (subtype == "Type0") {
            check_composite(*font, codes, label);
        } else {
            check_simple(*font, codes, label);
        }
    }
    // Runs after every font, so that mends from several fonts sharing one program meet in one
    // entry first.
    apply_mends();
}

namespace {

// The program a descriptor holds, opened; none when it holds none that a
// font reader opens (judged elsewhere).
template <typename Program>
std::optional<Program> open_program(const PlanWalk& walk, const Dict* descriptor) {
    if (descriptor == nullptr) return std::nullopt;
    // FontFile2, FontFile and FontFile3 are tried in that order. The first key that resolves to a
    // stream decides, and when it cannot be decoded or numbered the later keys are not tried.
    for (const std::string_view key : {"FontFile2", "FontFile", "FontFile3"}) {
        const Object* value = descriptor->get(key);
        const Object* stream = walk.resolved(value);
        if (stream == nullptr || stream->as_stream() == nullptr) continue;
        auto data = walk.decoded(value);
        const auto num = walk.chains().end_of(value);
        if (!data || !num) return std::nullopt;
        Program program;
        program.data = std::move(*data);
        program.library = fonts::new_ft_library();
        if (!program.library) return std::nullopt;
        FT_Face face = nullptr;
        // FreeType reads face 0 of the data.
        if (FT_New_Memory_Face(program.library.get(), program.data.data(), static_cast<FT_Long>(program.data.size()),
                               0, &face) != 0) {
            return std::nullopt;
        }
        program.face.reset(face);
        program.num = *num;
        program.truetype = key == "FontFile2";
        // Only a FontFile2 program has its cmap records read; when the directory or cmap cannot be
        // read, the record list stays empty.
        if (program.truetype) {
            const auto directory = fonts::sfnt::Directory::parse(program.data, 0);
            const auto cmap = directory ? directory->table(fonts::sfnt::tag("cmap")) : std::nullopt;
            if (cmap) {
                program.cmap = *cmap;
                program.cmaps = cmap_encodings(*cmap);
            }
        }
        return program;
    }
    return std::nullopt;
}

}  // namespace

// Simple fonts: TrueType by its cmap, Type 1 by glyph names.
void FontAgreementRules::check_simple(const Dict& font, const std::vector<bool>* codes, const std::string& label) {
    const Dict* descriptor = walk_.dict_at(font.get("FontDescriptor"));
    auto program = open_program<Program>(walk_, descriptor);
    if (!program) return;
    const bool truetype = walk_.is_name(font.get("Subtype"), "TrueType");
    // The descriptor is not null here, since open_program gives no program without one.
    const bool symbolic = (walk_.chains().integer(descriptor->get("Flags")).value_or(0) & symbolic_flag) != 0;
    // The encoding rules are checked even when the codes are unjudged; everything after needs the
    // codes.
    if (truetype && program->truetype) check_truetype_encoding(font, *program, codes, label);
    if (codes == nullptr) return;

    // The encoding: a base and differences, or the program's own.
    const Object* encoding_value = walk_.resolved(font.get("Encoding"));
    const Dict* encoding_dict = encoding_value != nullptr ? encoding_value->dict_like() : nullptr;
    auto base_name = encoding_dict != nullptr ? walk_.name_of(encoding_dict->get("BaseEncoding"))
                                              : walk_.name_of(encoding_value);
    // A non-symbolic TrueType font without one is mended to WinAnsiEncoding
    // only where it names the same glyphs as StandardEncoding.
    if (truetype && !symbolic && !encoding_value) base_name = "WinAnsiEncoding";
    const auto base = base_name ? fonts::base_encoding_named(*base_name) : std::nullopt;
    std::vector<std::optional<std::string>> differences(256);
    if (const Array* list = encoding_dict != nullptr ? walk_.array_at(encoding_dict->get("Differences")) : nullptr) {
        // Within /Differences, a number sets the next code and each name takes the code and moves
        // it on, so [32 /space /a] gives 32 to space and 33 to a. A name while the code is outside
        // 0–255 is skipped without moving it.
        std::int64_t code = 0;
        for (const Object& item : *list) {
            const Object* value = walk_.resolved(&item);
            if (value == nullptr) continue;
            if (const auto number = value->as_int()) {
                code = *number;
            } else if (const Name* name = value->as_name(); name != nullptr && code >= 0 && code < 256) {
                differences[static_cast<std::size_t>(code++)] = name->text;
            }
        }
    }
    const auto first = walk_.chains().integer(font.get("FirstChar"));
    const Array* widths = walk_.array_at(font.get("Widths"));
    // The width of a code outside /Widths, or of a font without /FirstChar: /MissingWidth, else 0.
    const double missing = walk_.chains().number(descriptor->get("MissingWidth")).value_or(0.0);

    for (std::uint32_t code = 0; code < codes->size(); ++code) {
        if (!(*codes)[code]) continue;
        std::optional<std::string> name = differences[code];
        // The character the code stands for; 0 for none.
        char32_t character = name ? name_char(*name).value_or(0) : 0;
        if (!name && base) {
            character = fonts::base_encoding_char(*base, static_cast<std::uint8_t>(code)).value_or(0);
            if (character != 0) {
                if (const auto listed = fonts::glyph_name_of(character)) name = std::string(*listed);
            }
        }
        std::uint32_t glyph = 0;
        if (truetype && program->truetype) {
            if (symbolic) {
                // The code is tried bare and then with each high byte: code 0x41 tries 0x41,
                // 0xF041, 0xF141 and 0xF241.
                if (program->has_cmap({3, 0})) {
                    for (const std::uint32_t high : {0u, 0xF000u, 0xF100u, 0xF200u}) {
                        if ((glyph = program->in_cmap({3, 0}, high | code)) != 0) break;
                    }
                } else if (program->has_cmap({1, 0})) {
                    glyph = program->in_cmap({1, 0}, code);
                } else {
                    // Neither encoding readers look for: whatever the
                    // program maps the code to counts.
                    for (const CmapKey& key : program->cmaps) {
                        if ((glyph = program->in_cmap(key, code)) != 0) break;
                    }
                }
            } else {
                // A non-symbolic font is looked up by Unicode in (3,1), then by Mac OS Roman code
                // in (1,0), then by glyph name.
                if (character != 0 && program->has_cmap({3, 1})) glyph = program->in_cmap({3, 1}, character);
                if (glyph == 0 && character != 0 && program->has_cmap({1, 0})) glyph = mac_glyph(*program, character);
                if (glyph == 0 && name) glyph = program->named(*name);
            }
        } else if (name) {
            glyph = program->named(*name);
        } else if (!base) {
            // The program's own encoding; a program without one is not
            // judged by code.
            FT_Face face = program->face.get();
            bool own_encoding = false;
            for (const FT_Encoding own : {FT_ENCODING_ADOBE_CUSTOM, FT_ENCODING_ADOBE_STANDARD}) {
                if (FT_Select_Charmap(face, own) == 0) {
                    glyph = FT_Get_Char_Index(face, code);
                    own_encoding = true;
                    break;
                }
            }
            // Leaves the whole font unjudged, not just this code.
            if (!own_encoding) return;
        }
        // Glyph 0 is .notdef and counts as missing, as does any index past the program's glyph
        // count.
        if (glyph == 0 || glyph >= program->glyphs()) {
            walk_.refuse("a glyph its font's program lacks", label);
            continue;
        }
        double width = missing;
        // With /FirstChar 32, code 65 reads entry 33; an entry that is not a number reads as 0.
        if (first && widths != nullptr && code >= *first && code - *first < static_cast<std::int64_t>(widths->size())) {
            width = walk_.chains().number(&(*widths)[static_cast<std::size_t>(code - *first)]).value_or(0.0);
        }
        compare_width(*program, glyph, width, label);
    }
}

// A TrueType font's encoding and cmap, by whether it is symbolic: a
// symbolic one takes no /Encoding and its cmap one encoding (PDF/A-1) or
// one or (3,0) (later parts); a non-symbolic one MacRomanEncoding or
// WinAnsiEncoding, with differences only from PDF/A-2 on, of names the
// Adobe Glyph List has, for a program with a (3,1) cmap.
void FontAgreementRules::check_truetype_encoding(const Dict& font, const Program& program,
                                                 const std::vector<bool>* codes, const std::string& label) {
    const Dict* descriptor = walk_.dict_at(font.get("FontDescriptor"));
    const bool symbolic = (walk_.chains().integer(descriptor->get("Flags")).value_or(0) & symbolic_flag) != 0;
    const Object* encoding = walk_.resolved(font.get("Encoding"));
    if (symbolic) {
        if (font.contains_key("Encoding")) walk_.refuse("a symbolic TrueType font with an /Encoding", label);
        // PDF/A-1 needs exactly one cmap encoding; later parts also take a (3,0) encoding among
        // several.
        const bool fine = program.cmaps.size() == 1 || (walk_.part() != 1 && program.has_cmap({3, 0}));
        if (fine) return;
        // The encoding to keep: (3,0) before (1,0).
        const std::optional<CmapKey> kept = program.has_cmap({3, 0})   ? std::optional<CmapKey>({3, 0})
                                            : program.has_cmap({1, 0}) ? std::optional<CmapKey>({1, 0})
                                                                       : std::nullopt;
        if (!kept || !single_cmap(program.cmap, *kept)) {
            walk_.refuse("a symbolic TrueType font whose cmap holds no one encoding readers take", label);
            return;
        }
        // The mend is shared by every font on this program, so two fonts that keep different
        // encodings are refused, and the later choice is the one stored.
        ProgramMend& mend = mends_[program.num];
        mend.num = program.num;
        if (mend.cmap && *mend.cmap != *kept) {
            walk_.refuse("a symbolic TrueType font whose cmap holds no one encoding readers take", label);
        }
        mend.cmap = kept;
        return;
    }
    if (encoding == nullptr) {
        // Readers take StandardEncoding: WinAnsiEncoding draws the same where
        // it names each code shown as StandardEncoding does.
        const auto holder = holders_.find(&font);
        // Without recorded codes, or without the object that holds the font, the font cannot be
        // shown to draw the same and is refused.
        bool same = codes != nullptr && holder != holders_.end();
        // Compares, for each shown code, the character StandardEncoding gives with the one
        // WinAnsiEncoding gives, stopping at the first that differs.
        for (std::uint32_t code = 0; same && code < codes->size(); ++code) {
            if (!(*codes)[code]) continue;
            const auto c = static_cast<std::uint8_t>(code);
            same = fonts::base_encoding_char(fonts::BaseEncoding::Standard, c) ==
                   fonts::base_encoding_char(fonts::BaseEncoding::WinAnsi, c);
        }
        if (!same) {
            walk_.refuse("a non-symbolic TrueType font without /Encoding", label);
            return;
        }
        // Writes the key into the object that holds the font, as recorded by listed.
        walk_.set_key(holder->second, font, "Encoding", Name("WinAnsiEncoding"));
        return;
    }
    const Dict* dict = encoding->dict_like();
    const auto base = dict != nullptr ? walk_.name_of(dict->get("BaseEncoding")) : walk_.name_of(encoding);
    if (base != "MacRomanEncoding" && base != "WinAnsiEncoding") {
        walk_.refuse("a non-symbolic TrueType font of an encoding other than MacRomanEncoding or WinAnsiEncoding",
                     label);
        return;
    }
    const Array* differences = dict != nullptr ? walk_.array_at(dict->get("Differences")) : nullptr;
    if (differences == nullptr) return;
    if (walk_.part() == 1) {
        walk_.refuse("a non-symbolic TrueType font with /Differences (PDF/A-1 allows none)", label);
        return;
    }
    // Every name in /Differences must map to characters, and the program needs a (3,1) cmap;
    // numbers in the array are not checked.
    bool listed = program.has_cmap({3, 1});
    for (const Object& item : *differences) {
        const Object* value = walk_.resolved(&item);
        const Name* name = value != nullptr ? value->as_name() : nullptr;
        if (name != nullptr && fonts::glyph_name_chars(name->text).empty()) listed = false;
    }
    if (!listed) {
        walk_.refuse("a non-symbolic TrueType font whose /Differences name glyphs the Adobe Glyph List lacks, or "
                     "whose program has no (3,1) cmap",
                     label);
    }
}

// Composite fonts by an Identity CMap: each code its CID; a TrueType
// program's glyph by the CIDToGIDMap, a CFF program's by its charset.
void FontAgreementRules::check_composite(const Dict& font, const std::vector<bool>* codes, const std::string& label) {
    // Composite fonts are only judged by code, so unjudged ones are skipped whole.
    if (codes == nullptr) return;
    const Array* descendants = walk_.array_at(font.get("DescendantFonts"));
    // Only the first descendant is read.
    const Dict* cid_font = descendants != nullptr && !descendants->empty() ? walk_.dict_at(&descendants->front()) : nullptr;
    if (cid_font == nullptr) return;
    const Dict* descriptor = walk_.dict_at(cid_font->get("FontDescriptor"));
    auto program = open_program<Program>(walk_, descriptor);
    if (!program) return;
    const bool truetype = walk_.is_name(cid_font->get("Subtype"), "CIDFontType2");
    std::optional<cos::Bytes> map;
    // A CIDToGIDMap stream is decoded, and one that cannot be decoded leaves the font unjudged; a
    // name leaves map empty, so each glyph is its CID.
    if (const Object* value = walk_.resolved(cid_font->get("CIDToGIDMap")); value != nullptr && value->as_stream()) {
        map = walk_.decoded(value);
        if (!map) return;
    }
    // The widths /W gives, over the default /DW.
    const double default_width = walk_.chains().number(cid_font->get("DW")).value_or(1000.0);
    // The first width /W gives each CID wins; the ranges are filled within
    // the CIDs a code can name, and past a budget of what the array holds
    // (a hostile file's ranges overlapping again and again) the rest take
    // the default.
    std::vector<std::optional<double>> listed(0x10000);
    if (const Array* w = walk_.array_at(cid_font->get("W"))) {
        // The budget is 16 × 65,536 plus the array's length, and each run or range spends its
        // count of CIDs. Once one would overspend it, parsing stops and every CID still unlisted
        // takes /DW.
        std::size_t budget = 16 * listed.size() + w->size();
        const auto give = [&](std::int64_t cid, double width) {
            if (cid >= 0 && cid < static_cast<std::int64_t>(listed.size()) && !listed[static_cast<std::size_t>(cid)]) {
                listed[static_cast<std::size_t>(cid)] = width;
            }
        };
        // Entries come as either a first CID and an array of widths, or a first CID, a last CID
        // and one width; any entry of another shape ends the parse.
        for (std::size_t i = 0; i + 1 < w->size();) {
            const auto first = walk_.chains().integer(&(*w)[i]);
            if (!first) break;
            if (const Array* run = walk_.array_at(&(*w)[i + 1])) {
                if (run->size() > budget) break;
                budget -= run->size();
                for (std::size_t k = 0; k < run->size(); ++k) {
                    give(*first + static_cast<std::int64_t>(k), walk_.chains().number(&(*run)[k]).value_or(default_width));
                }
                i += 2;
                continue;
            }
            const auto last = walk_.chains().integer(&(*w)[i + 1]);
            const auto width = i + 2 < w->size() ? walk_.chains().number(&(*w)[i + 2]) : std::nullopt;
            if (!last || !width) break;
            // Ranges are clipped to 0–65535: 65530 70000 500 fills 65530–65535 and spends 6.
            const std::int64_t from = std::max<std::int64_t>(*first, 0);
            const std::int64_t to = std::min<std::int64_t>(*last, static_cast<std::int64_t>(listed.size()) - 1);
            if (to >= from) {
                if (static_cast<std::size_t>(to - from + 1) > budget) break;
                budget -= static_cast<std::size_t>(to - from + 1);
                for (std::int64_t cid = from; cid <= to; ++cid) give(cid, *width);
            }
            i += 3;
        }
    }
    // A CFF program's CIDs, by its charset (none: a name-keyed program,
    // read by glyph id).
    std::optional<CidBits> cids;
    // For a CID-keyed CFF program, cff_cids gives the CIDs its charset holds, and a program with
    // no readable charset leaves the font unjudged.
    const bool cid_keyed = !truetype && FT_IS_CID_KEYED(program->face.get());
    if (cid_keyed) {
        cids = cff_cids(program->data);
        if (!cids) return;
        // A bare CFF program is read by CID, which lifts the glyph-count bound in width.
        program->by_cid = !FT_IS_SFNT(program->face.get());
    }
    // CID 0 is .notdef and is never checked.
    for (std::uint32_t cid = 1; cid < codes->size(); ++cid) {
        if (!(*codes)[cid]) continue;
        std::uint32_t glyph = cid;
        // The map holds two bytes per CID, high byte first, so CID 5 reads bytes 10 and 11; a CID
        // past the map's end gets glyph 0 and is refused.
        if (truetype && map) glyph = 2 * cid + 1 < map->size() ? fonts::sfnt::u16(*map, 2 * cid) : 0;
        const bool present = cid_keyed ? cid < cids->size() && (*cids)[cid] : glyph != 0 && glyph < program->glyphs();
        if (!present) {
            walk_.refuse("a glyph its font's program lacks", label);
            continue;
        }
        // FreeType reads a bare CID-keyed program by CID; one inside
        // OpenType is left unmeasured.
        if (cid_keyed && FT_IS_SFNT(program->face.get())) continue;
        compare_width(*program, glyph, listed[cid].value_or(default_width), label);
    }
}

void FontAgreementRules::compare_width(const Program& program, std::uint32_t glyph, double width,
                                       const std::string& label) {
    const auto own = program.width(glyph);
    // A glyph whose advance FreeType cannot give is not judged.
    if (!own || std::fabs(*own - width) <= width_tolerance) return;
    if (!program.truetype) {
        walk_.refuse("widths that differ from the font's program", label);
        return;
    }
    // The advance in font units nearest the width, which must come within
    // the tolerance and fit the table.
    const double units = std::round(width * program.units() / 1000.0);
    const bool holds = units >= 0 && units <= 0xFFFF && std::fabs(units * 1000.0 / program.units() - width) <= width_tolerance;
    ProgramMend& mend = mends_[program.num];
    mend.num = program.num;
    // A width that cannot be held is recorded as 0 and refused. When the same glyph was already
    // given a different advance, the first stays and this one is refused.
    const auto wanted = static_cast<std::uint16_t>(holds ? units : 0);
    const auto [at, added] = mend.advances.emplace(static_cast<std::uint16_t>(glyph), wanted);
    if (!holds || (!added && at->second != wanted)) {
        walk_.refuse("widths its font's program cannot take", label);
    }
}

// The TrueType programs rebuilt with their advances and cmap mended, and
// stored with Flate.
void FontAgreementRules::apply_mends() {
    using fonts::sfnt::tag;
    for (const auto& [num, mend] : mends_) {
        // The program is read again from its stored stream by number, not from the Program opened
        // while checking.
        const Object* stored = walk_.stored(num);
        const Stream* stream = stored != nullptr ? stored->as_stream() : nullptr;
        const auto data = stream != nullptr ? walk_.decoded(stored) : std::nullopt;
        std::optional<fonts::sfnt::Directory> directory;
        if (data) {
            if (auto parsed = fonts::sfnt::Directory::parse(*data, 0)) directory = std::move(*parsed);
        }
        if (!directory) {
            walk_.refuse("widths its font's program cannot take", PlanWalk::object(num));
            continue;
        }
        std::vector<fonts::sfnt::Table> tables;
        // Each table the directory lists and can read is copied, to be edited in place.
        for (const fonts::sfnt::TableRecord& record : directory->records()) {
            const auto bytes = directory->table(record.tag);
            if (!bytes) continue;
            tables.push_back(fonts::sfnt::Table{record.tag, cos::Bytes(bytes->begin(), bytes->end())});
        }
        const auto table = [&](fonts::sfnt::Tag t) -> cos::Bytes* {
            for (auto& entry : tables) {
                if (entry.tag == t) return &entry.data;
            }
            return nullptr;
        };
        bool fine = true;
        // The cmap is replaced by one holding only the kept encoding's subtable.
        if (mend.cmap) {
            cos::Bytes* cmap = table(tag("cmap"));
            auto single = cmap != nullptr ? single_cmap(*cmap, *mend.cmap) : std::nullopt;
            if (single) {
                *cmap = std::move(*single);
            } else {
                fine = false;
            }
        }
        if (!mend.advances.empty()) {
            cos::Bytes* hhea = table(tag("hhea"));
            cos::Bytes* hmtx = table(tag("hmtx"));
            cos::Bytes* maxp = table(tag("maxp"));
            // numberOfHMetrics sits at offset 34 of hhea and numGlyphs at offset 4 of maxp, hence
            // the sizes of 36 and 6.
            if (hhea == nullptr || hmtx == nullptr || maxp == nullptr || hhea->size() < 36 || maxp->size() < 6) {
                fine = false;
            } else {
                // Every glyph gets a metric of its own, so that each advance
                // can change alone.
                const std::size_t glyphs = fonts::sfnt::u16(*maxp, 4);
                // A count of 0 is read as 1, so that long_metrics - 1 cannot wrap.
                const std::size_t long_metrics = std::max<std::size_t>(1, fonts::sfnt::u16(*hhea, 34));
                cos::Bytes metrics;
                for (std::size_t g = 0; g < glyphs; ++g) {
                    // A glyph past the long metrics repeats the last long advance and takes its
                    // bearing from the short array after them: with 3 long metrics, glyph 5 takes
                    // its advance from entry 2 and its bearing from offset 16.
                    const std::size_t from = std::min(g, long_metrics - 1);
                    std::uint16_t advance = fonts::sfnt::u16(*hmtx, 4 * from);
                    const std::uint16_t bearing = g < long_metrics
                                                      ? fonts::sfnt::u16(*hmtx, 4 * g + 2)
                                                      : fonts::sfnt::u16(*hmtx, 4 * long_metrics + 2 * (g - long_metrics));
                    if (const auto it = mend.advances.find(static_cast<std::uint16_t>(g)); it != mend.advances.end()) {
                        advance = it->second;
                    }
                    fonts::sfnt::put_u16(metrics, advance);
                    fonts::sfnt::put_u16(metrics, bearing);
                }
                *hmtx = std::move(metrics);
                // hhea now counts a long metric for every glyph, matching the rebuilt hmtx.
                fonts::sfnt::set_u16(*hhea, 34, static_cast<std::uint16_t>(glyphs));
                std::uint16_t widest = 0;
                for (std::size_t g = 0; g < glyphs; ++g) widest = std::max(widest, fonts::sfnt::u16(*hmtx, 4 * g));
                // advanceWidthMax, at offset 10 of hhea, is recomputed over the new advances.
                fonts::sfnt::set_u16(*hhea, 10, widest);
            }
        }
        if (!fine) {
            walk_.refuse("widths its font's program cannot take", PlanWalk::object(num));
            continue;
        }
        // The program is rebuilt with the same sfnt version.
        const cos::Bytes program = fonts::sfnt::build(directory->sfnt_version(), std::move(tables));
        Dict dict = stream->dict;
        // /Length1 is set to the size of the rebuilt program before compression.
        dict.set("Length1", static_cast<std::int64_t>(program.size()));
        // Replaces any mend already planned for the same object number.
        walk_.plan().mended.insert_or_assign(num, flate_stream(std::move(dict), program));
    }
}

}  // namespace folivant::pdf::edit::pdfa_rules
