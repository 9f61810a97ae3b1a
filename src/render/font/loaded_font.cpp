/*
 * Builds LoadedFont values from PDF font dictionaries, picking one of three loaders by the font's
 * direct Subtype name: Type0 goes to the composite loader, Type3 to the procedure loader, every
 * other value to the simple loader. The composite and simple loaders get a glyph program through
 * load_program from the font descriptor and decode their streams through the StreamReads. Widths
 * come from pdf::find::font_widths so that they agree with search and redaction. Each loader fills
 * only the LoadedFont members of its kind: CIDs and CID widths, code glyphs and code widths, or
 * the Type3 tables. outline() then reads glyph outlines lazily and caches them.
 */
#include "render/font/loaded_font.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "pdf/find/widths.hpp"
#include "pdf/font_encoding.hpp"
#include "render/numbers.hpp"

namespace folivant::render::font {

namespace {

using cos::object::Dict;
using cos::object::Object;
using parser::reader::PdfReader;
using parser::reader::StreamReads;

// Only a direct name counts: an indirect reference or any other type yields an empty view.
std::string_view direct_name(const Dict& dict, std::string_view key) {
    const auto* entry = dict.get(key);
    const auto* name = entry != nullptr ? entry->as_name() : nullptr;
    return name != nullptr ? std::string_view{name->text} : std::string_view{};
}

const Dict* resolved_dict(const PdfReader& reader, const Dict& dict, std::string_view key) {
    const auto* entry = dict.get(key);
    return entry != nullptr ? reader.resolve_dict(*entry) : nullptr;
}

const cos::object::Array* resolved_array(const PdfReader& reader, const Dict& dict, std::string_view key) {
    const auto* entry = dict.get(key);
    return entry != nullptr ? reader.resolve(*entry).as_array() : nullptr;
}

// The numbers of an array, in order, other elements skipped.
std::vector<float> numbers(const cos::object::Array* items) {
    std::vector<float> out;
    if (items == nullptr) return out;
    for (const auto& item : *items) {
        if (const auto v = float_of(&item)) out.push_back(*v);
    }
    return out;
}

std::optional<LoadedFont> load_type3(const PdfReader& reader, const Dict& font) {
    const Dict* procs = resolved_dict(reader, font, "CharProcs");
    if (procs == nullptr) return std::nullopt;
    Type3 type3;
    // The count is taken after non-numeric elements are dropped; without exactly six numbers the
    // Type3 default matrix stays.
    if (const auto m = numbers(resolved_array(reader, font, "FontMatrix")); m.size() == 6) {
        type3.font_matrix = {m[0], m[1], m[2], m[3], m[4], m[5]};
    }
    const pdf::SimpleEncoding encoding = pdf::simple_encoding(reader, font);
    const pdf::CodeGlyphNames& names = encoding.differences;
    for (std::size_t code = 0; code < 256; ++code) {
        // Only codes that Differences names get a procedure; the CharProcs entry is kept as
        // stored, and a name CharProcs lacks leaves the slot null.
        if (names[code]) type3.char_procs[code] = procs->get(*names[code]);
    }
    const pdf::find::FontWidths widths = pdf::find::font_widths(font, false, pdf::resolver(reader));
    for (std::size_t code = 0; code < 256; ++code) {
        // Widths come from font_widths as in the simple loader (composite false) and are narrowed
        // to float per code.
        type3.widths[code] = narrow(widths.width(static_cast<std::uint32_t>(code)));
    }
    if (const auto b = numbers(resolved_array(reader, font, "FontBBox")); b.size() == 4) {
        const std::array<float, 4> box{std::min(b[0], b[2]), std::min(b[1], b[3]), std::max(b[0], b[2]),
                                       std::max(b[1], b[3])};
        // An inverted box is reordered, but a box without area, or one whose size overflows to
        // infinity, leaves font_box empty.
        if (box[2] > box[0] && box[3] > box[1] && std::isfinite(box[2] - box[0]) && std::isfinite(box[3] - box[1])) {
            type3.font_box = box;
        }
    }
    type3.resources = resolved_dict(reader, font, "Resources");
    LoadedFont loaded;
    loaded.type3 = std::move(type3);
    // Type3 fonts get a default width of 0 rather than the 0.5 the class starts with.
    loaded.default_width = 0;
    return loaded;
}

std::optional<LoadedFont> load_composite(StreamReads& reads, pdf::extract::FontCMaps& cmaps,
                                         const std::shared_ptr<FT_LibraryRec_>& library, const Dict& font) {
    const PdfReader& reader = reads.reader();
    const Dict* descendant = nullptr;
    // DescendantFonts is normally an array whose first element is used; a bare dictionary is
    // accepted too, and an empty array or any other value leaves no descendant.
    if (const auto* entry = font.get("DescendantFonts")) {
        const Object& value = reader.resolve(*entry);
        if (const auto* items = value.as_array(); items != nullptr && !items->empty()) {
            descendant = reader.resolve_dict((*items)[0]);
        } else {
            descendant = value.as_dict();
        }
    }
    if (descendant == nullptr) return std::nullopt;
    // The false fills the argument that load_simple derives from "bold" in BaseFont.
    auto program = load_program(reads, library, resolved_dict(reader, *descendant, "FontDescriptor"), false);
    if (!program) return std::nullopt;

    LoadedFont loaded;
    loaded.program = program->program;
    loaded.units_per_em = program->program->units_per_em();
    // The CMap stream is decoded through the same reads under the label CMap; when codes gives
    // none the font gets a default-constructed CidCodes.
    auto cids = cmaps.codes(font, pdf::resolver(reader), [&reads](const cos::object::Stream& stream, const Object& entry) {
        return reads.decode(stream, {"CMap", {}, &entry});
    });
    loaded.cids = cids ? std::move(*cids) : std::make_shared<const pdf::extract::CidCodes>();
    if (const auto* entry = descendant->get("CIDToGIDMap")) {
        if (const auto* stream = reader.resolve(*entry).as_stream()) {
            std::vector<std::uint16_t> map;
            if (const auto data = reads.decode(*stream, {"CIDToGIDMap", {}, entry})) {
                // The map holds big-endian 16-bit glyph ids indexed by CID, at most cid_count of
                // them; an odd trailing byte becomes a high byte with a zero low byte, e.g. bytes
                // 01 02 03 give {0x0102, 0x0300}.
                const std::size_t count = std::min((data->size() + 1) / 2, cid_count);
                map.resize(count);
                for (std::size_t i = 0; i < count; ++i) {
                    const std::uint16_t low = 2 * i + 1 < data->size() ? (*data)[2 * i + 1] : 0;
                    map[i] = static_cast<std::uint16_t>((*data)[2 * i] << 8 | low);
                }
            }
            // A stream that fails to decode still leaves an empty map here, while a non-stream
            // value such as a name leaves cid_to_gid unset.
            loaded.cid_to_gid = std::move(map);
        }
    }
    // Read as search and redaction read them, so that all three place the
    // glyphs alike.
    const pdf::find::FontWidths widths = pdf::find::font_widths(font, true, pdf::resolver(reader));
    loaded.default_width = narrow(widths.default_width);
    loaded.cid_widths.resize(widths.table.size());
    // NaN in the width table marks a CID that W leaves out, and it takes the default width.
    std::transform(widths.table.begin(), widths.table.end(), loaded.cid_widths.begin(), [&](double width) {
        return std::isnan(width) ? loaded.default_width : narrow(width);
    });
    // Vertical metrics are read only when the CMap writes vertically.
    if (loaded.cids->vertical()) loaded.column = pdf::find::vertical_metrics(font, pdf::resolver(reader));
    return loaded;
}

std::optional<LoadedFont> load_simple(StreamReads& reads, const std::shared_ptr<FT_LibraryRec_>& library,
                                      const Dict& font) {
    const PdfReader& reader = reads.reader();
    // ASCII lowercasing lets the bold test match any case, e.g. Helvetica-Bold or ARIAL-BOLDMT.
    std::string base_font(direct_name(font, "BaseFont"));
    std::transform(base_font.begin(), base_font.end(), base_font.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    const bool bold = base_font.find("bold") != std::string::npos;
    const Dict* descriptor = resolved_dict(reader, font, "FontDescriptor");
    auto loaded_program = load_program(reads, library, descriptor, bold);
    if (!loaded_program) return std::nullopt;
    const Program& program = *loaded_program->program;
    const std::int64_t flags = descriptor != nullptr ? integer_of(descriptor->get("Flags")).value_or(0) : 0;
    // Flag value 4 is Symbolic and 32 Nonsymbolic; symbolic handling also needs an embedded
    // program.
    const bool symbolic = loaded_program->embedded && (flags & 4) != 0 && (flags & 32) == 0;

    // The character each code stands for. A code /Differences renames is
    // looked up by its new name only: the base encoding's character would
    // name another glyph.
    const pdf::SimpleEncoding encoding = pdf::simple_encoding(reader, font);
    const auto& differences = encoding.differences;
    std::array<std::optional<char32_t>, 256> table{};
    for (std::size_t c = 0; c < 256; ++c) {
        const auto code = static_cast<std::uint8_t>(c);
        if (differences[c]) {
            // A Differences name that yields no character or more than one leaves the code empty;
            // with no base encoding, codes from 0x20 except 0x7F read as code page 1252.
            if (const std::u32string chars = encoding.name_chars(code); chars.size() == 1) table[c] = chars[0];
        } else if (encoding.base != fonts::BaseEncoding::None) {
            table[c] = encoding.base_char(code);
        } else if (c >= 0x20 && c != 0x7F) {
            table[c] = fonts::win1252_char(code);
        }
    }
    const bool named_base = encoding.names_base;
    const bool has_encoding = font.get("Encoding") != nullptr;

    std::array<std::uint16_t, 256> gids{};
    for (std::size_t c = 0; c < 256; ++c) {
        const auto code = static_cast<std::uint8_t>(c);
        const std::optional<char32_t> u = table[c];
        const auto by_unicode = [&]() { return u ? program.unicode_glyph(*u) : std::nullopt; };
        std::optional<std::uint16_t> gid;
        if (!program.sfnt()) {
            // Type 1 and CFF glyphs are found by name: the Differences name,
            // else the base encoding's character, else the program's own
            // encoding.
            if (differences[c]) gid = program.named_glyph(*differences[c]);
            // The Unicode lookup comes before the program's built-in encoding only when
            // Differences renamed this code or the base encoding is named; otherwise the built-in
            // encoding is tried first.
            if (!gid && (differences[c] || named_base)) gid = by_unicode();
            if (!gid) gid = program.encoded_glyph(code);
            if (!gid) gid = by_unicode();
            // Type 1 and CFF codes with no match fall back to glyph 0.
            gids[c] = gid.value_or(0);
            continue;
        }
        // A symbolic font without an Encoding entry tries the raw code first; otherwise Unicode
        // leads and the raw code is the last try.
        if (symbolic && !has_encoding) {
            gid = program.raw_glyph(code);
            if (!gid) gid = by_unicode();
        } else {
            gid = by_unicode();
            // A Differences name the Unicode map cannot place may still
            // name a glyph of the program itself.
            if (!gid && differences[c]) gid = program.named_glyph(*differences[c]);
            if (!gid) gid = program.raw_glyph(code);
        }
        // sfnt codes with no match use the code itself as the glyph id, e.g. code 65 draws glyph
        // 65.
        gids[c] = gid.value_or(code);
    }

    // The widths search and redaction measure with: /Widths, a code it
    // leaves out /MissingWidth; without them a standard font's the font
    // names, else the program's advances.
    const pdf::find::FontWidths given = pdf::find::font_widths(font, false, pdf::resolver(reader));
    std::array<float, 256> widths;
    // 0.5 is left for a code with no given width and no program advance.
    widths.fill(0.5f);
    const float upm = program.units_per_em();
    for (std::size_t c = 0; c < 256; ++c) {
        const bool entry = c < given.table.size() && !std::isnan(given.table[c]);
        // Once the font lists widths at all, every code takes given.width, including codes outside
        // the table; otherwise the advance is scaled by the em, e.g. 556 units in a 1000-unit em
        // gives 0.556.
        if (entry || given.listed) widths[c] = narrow(given.width(static_cast<std::uint32_t>(c)));
        else if (const auto advance = program.advance(gids[c])) widths[c] = *advance / upm;
    }

    LoadedFont loaded;
    loaded.program = loaded_program->program;
    loaded.units_per_em = upm;
    loaded.code_to_gid = gids;
    loaded.code_widths = widths;
    loaded.default_width = 0.5f;
    return loaded;
}

}  // namespace

std::optional<LoadedFont> LoadedFont::load(StreamReads& reads, pdf::extract::FontCMaps& cmaps,
                                           const std::shared_ptr<FT_LibraryRec_>& library, const Dict& font) {
    const std::string_view subtype = direct_name(font, "Subtype");
    // Subtype is read as a direct name only, so an indirect Subtype loads as a simple font.
    if (subtype == "Type0") return load_composite(reads, cmaps, library, font);
    if (subtype == "Type3") return load_type3(reads.reader(), font);
    return load_simple(reads, library, font);
}

std::shared_ptr<const canvas::Path> LoadedFont::outline(std::uint16_t glyph) const {
    if (program == nullptr) return nullptr;
    // try_emplace inserts an empty slot first, so a glyph without an outline is remembered as null
    // and its outline is never read again.
    const auto [slot, fresh] = outlines_.try_emplace(glyph);
    if (fresh) {
        if (auto path = program->outline(glyph)) slot->second = std::make_shared<const canvas::Path>(std::move(*path));
    }
    return slot->second;
}

}  // namespace folivant::render::font
