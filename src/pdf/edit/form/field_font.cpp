/*
 * Reads the font a field's /DA names in the form's /DR, and draws field text with it, when that
 * font is a Type0 font with Identity-H encoding over one CIDFontType2 descendant. FieldFont::load
 * decodes three things: the embedded TrueType program, the CIDToGIDMap stream when there is one,
 * and the ToUnicode map. For each character it keeps the first single-character code that maps to
 * it, with that code's width from /W. shows() checks, caching per code, that every character of
 * the lines has a code, a width and a drawn glyph. width() and operand() measure and encode a run
 * through the same character-to-code map. FieldFonts caches each font by resource name and object
 * number, so it is loaded at most once.
 */
#include "pdf/edit/form/field_font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <set>

#include "cos/utf8.hpp"
#include "fonts/font.hpp"
#include "parser/filters/filters.hpp"
#include "parser/xref/xref.hpp"
#include "pdf/edit/form/form_ops.hpp"
#include "pdf/extract/cmap.hpp"
#include "pdf/resolve.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;

// A ToUnicode map or a font program decodes to no more than this.
constexpr std::size_t max_decoded = std::size_t{32} << 20;

// Upper-case hex digits, indexed by a nibble, used by operand() to spell each code.
constexpr char hex_digits[] = "0123456789ABCDEF";

// The stream's data with its /Filter chain applied and capped at max_decoded; none when the value
// is absent, resolves to no stream, or a filter fails.
std::optional<cos::Bytes> decoded(const Resolve& resolve, const Object* value) {
    const Object* object = value != nullptr ? &resolve(*value) : nullptr;
    const auto* stream = object != nullptr ? object->as_stream() : nullptr;
    if (stream == nullptr) return std::nullopt;
    const parser::xref::FilterChain chain = parser::xref::filter_chain(*stream, resolve);
    auto data = parser::filters::apply_filters(stream->data, chain.names, chain.params, max_decoded);
    if (!data) return std::nullopt;
    return std::move(*data);
}

// The dictionary-like object the key's value resolves to; null when the key is absent or its value
// is neither a dictionary nor dictionary-like.
const Dict* dict_of(const Resolve& resolve, const Dict& dict, std::string_view key) {
    const Object* value = dict.get(key);
    return value != nullptr ? resolve(*value).dict_like() : nullptr;
}

bool is_name(const Resolve& resolve, const Dict& dict, std::string_view key, std::string_view name) {
    const Object* value = dict.get(key);
    return value != nullptr && resolve(*value).is_name(name);
}

// The widths /W gives the codes asked for (Identity-H makes a code its
// CID); each code its first width. A code leaves `codes` once it has one,
// so that overlapping ranges cost no more than the array.
std::map<std::uint16_t, double> widths_of(const Resolve& resolve, const Array& w, std::set<std::uint16_t> codes) {
    std::map<std::uint16_t, double> widths;
    // Records, for each still-wanted code in [first, last], the width width_of gives it. A code
    // whose entry is no number stays wanted, so a later /W entry can still supply it. Inverted
    // ranges, and ranges starting above 0xFFFF, are skipped.
    const auto take = [&](std::int64_t first, std::int64_t last, const auto& width_of) {
        if (last < first || first > 0xFFFF) return;
        for (auto it = codes.lower_bound(static_cast<std::uint16_t>(first)); it != codes.end() && *it <= last;) {
            if (const auto v = width_of(*it)) {
                widths.emplace(*it, *v);
                it = codes.erase(it);
            } else {
                ++it;
            }
        }
    };
    // /W mixes two forms. "first [w1 w2 ...]" gives consecutive codes from first, and "first last
    // w" gives one width to a whole range. For example, [10 [500 600] 20 30 250] gives 10→500,
    // 11→600 and 20..30→250. The walk ends early once every wanted code has a width.
    for (std::size_t i = 0; i + 1 < w.size() && !codes.empty();) {
        const auto first = resolve(w[i]).as_int();
        // A negative or non-integer start ends the walk; later entries are not read, but widths
        // already taken are kept.
        if (!first || *first < 0) break;
        const Object& next = resolve(w[i + 1]);
        if (const Array* list = next.as_array()) {
            // A list of n widths covers first .. first+n-1, so code minus first indexes the list,
            // always in bounds because take only visits codes in that range.
            take(*first, *first + static_cast<std::int64_t>(list->size()) - 1, [&](std::uint16_t code) {
                return resolve((*list)[static_cast<std::size_t>(code - *first)]).as_number();
            });
            i += 2;
            continue;
        }
        // The range form needs three entries; a trailing pair without its width ends the walk.
        if (i + 2 >= w.size()) break;
        const auto last = next.as_int();
        const auto v = resolve(w[i + 2]).as_number();
        if (!last || !v) break;
        take(*first, *last, [&](std::uint16_t) { return v; });
        i += 3;
    }
    return widths;
}

// Characters drawn as blank space: the space, no-break space, U+2000 to U+200B and the ideographic
// space.
bool is_space(char32_t c) { return c == U' ' || c == U'\u00A0' || (c >= U'\u2000' && c <= U'\u200B') || c == U'\u3000'; }

// Whether the program draws the glyph: a glyph of its own, with an outline
// unless the character is a space.
bool draws(const fonts::font::Face& face, std::uint16_t glyph, char32_t c) {
    // Glyph 0 is .notdef, and a number at or past the face's glyph count names no glyph. A blank
    // character's glyph counts as drawn without an outline. Any other glyph needs at least one
    // contour; it is loaded unscaled, since only its shape is checked.
    if (glyph == 0 || glyph >= face->num_glyphs) return false;
    if (is_space(c)) return true;
    if (FT_Load_Glyph(face.get(), glyph, FT_LOAD_NO_SCALE) != 0) return false;
    return face->glyph->outline.n_contours > 0;
}

}  // namespace

std::optional<FieldFont> FieldFont::load(const EditableDoc& doc, std::string name, std::uint32_t num) {
    const Resolve resolve = resolver(doc.objects);
    const Dict* font = dict_at(doc.objects, num);
    // Only this case is read, where each two-byte code is the CID; any other font gives none and
    // the caller draws with another font.
    if (font == nullptr || !is_name(resolve, *font, "Subtype", "Type0") ||
        !is_name(resolve, *font, "Encoding", "Identity-H")) {
        return std::nullopt;
    }
    const Object* descendants_entry = font->get("DescendantFonts");
    const Array* descendants = descendants_entry != nullptr ? resolve(*descendants_entry).as_array() : nullptr;
    // Exactly one descendant is accepted, and it must be a CIDFontType2, the kind whose program is
    // TrueType.
    const Dict* cid_font =
        descendants != nullptr && descendants->size() == 1 ? resolve(descendants->front()).dict_like() : nullptr;
    if (cid_font == nullptr || !is_name(resolve, *cid_font, "Subtype", "CIDFontType2")) return std::nullopt;
    const Dict* descriptor = dict_of(resolve, *cid_font, "FontDescriptor");
    const Object* w_entry = cid_font->get("W");
    const Array* w = w_entry != nullptr ? resolve(*w_entry).as_array() : nullptr;
    // Without a descriptor there is no program to check glyphs in, and without /W no text could be
    // measured.
    if (descriptor == nullptr || w == nullptr) return std::nullopt;

    const auto program = decoded(resolve, descriptor->get("FontFile2"));
    if (!program) return std::nullopt;
    std::optional<cos::Bytes> gids;
    const Object* map = cid_font->get("CIDToGIDMap");
    // An absent CIDToGIDMap, or the name Identity, makes each CID its own glyph index and leaves
    // gids_ empty. Any other map must decode as a stream, or the font is refused.
    if (map != nullptr && !resolve(*map).is_name("Identity")) {
        gids = decoded(resolve, map);
        if (!gids) return std::nullopt;
    }
    // Without a decodable ToUnicode map no character can be given a code.
    const auto to_unicode = decoded(resolve, font->get("ToUnicode"));
    if (!to_unicode) return std::nullopt;
    auto loaded = fonts::font::Font::from_bytes(std::move(*program));
    if (!loaded) return std::nullopt;
    fonts::font::Face face = loaded->face();
    if (!face) return std::nullopt;

    FieldFont made(std::move(*loaded), std::move(face));
    made.name_ = std::move(name);
    made.num_ = num;
    made.gids_ = std::move(gids);
    // Each character by the first code the map gives it alone.
    std::set<std::uint16_t> codes;
    for (const auto& [code, text] : extract::parse_cmap(*to_unicode)) {
        std::size_t pos = 0;
        const auto c = cos::utf8::decode_one(text, pos);
        // Only mappings to exactly one character, from codes that fit in two bytes, count; a code
        // mapped to the two characters "fi" is skipped.
        if (!c || pos != text.size() || code > 0xFFFF) continue;
        // A character already mapped keeps its earlier code, and only codes that won a character
        // are looked up in /W.
        if (made.codes_.try_emplace(*c, static_cast<std::uint16_t>(code)).second) {
            codes.insert(static_cast<std::uint16_t>(code));
        }
    }
    made.widths_ = widths_of(resolve, *w, codes);
    return made;
}

// The code the ToUnicode map gave the character; none when no single-character mapping produced
// it.
std::optional<std::uint16_t> FieldFont::code(char32_t c) const {
    const auto it = codes_.find(c);
    return it != codes_.end() ? std::optional(it->second) : std::nullopt;
}

bool FieldFont::shows(std::span<const std::string> lines) const {
    for (const std::string& line : lines) {
        for (std::size_t pos = 0; pos < line.size();) {
            const auto c = cos::utf8::decode_one(line, pos);
            // Malformed UTF-8, a character the map lacks, or a code /W gave no width makes the
            // whole set of lines unshowable.
            const auto found = c ? code(*c) : std::nullopt;
            if (!found || !widths_.contains(*found)) return false;
            // drawn_ caches per code whether its glyph is drawn, so each glyph is loaded once
            // across all calls; it is mutable because shows() is const.
            auto [known, fresh] = drawn_.try_emplace(*found, false);
            if (fresh) {
                std::uint16_t glyph = *found;
                if (gids_) {
                    // The CIDToGIDMap holds two big-endian bytes per CID: code 5 reads bytes 10
                    // and 11, so bytes 0x01 0x2C give glyph 300. A code past the map's end gets
                    // glyph 0, which draws() refuses.
                    const std::size_t at = 2 * std::size_t{*found};
                    glyph = at + 1 < gids_->size()
                                ? static_cast<std::uint16_t>(((*gids_)[at] << 8) | (*gids_)[at + 1])
                                : std::uint16_t{0};
                }
                known->second = draws(face_, glyph, *c);
            }
            if (!known->second) return false;
        }
    }
    return true;
}

const FieldFont* FieldFonts::of(const fields::FieldEntries& field, std::span<const std::string> lines) {
    auto name = fields::da_font_name(field.da());
    const Dict* form = acro_form_of(doc_);
    // Without a /DA font name or an /AcroForm there is no /DR font to try.
    if (!name || form == nullptr) return nullptr;
    const Resolve& resolve = field.resolve();
    const Dict* resources = dict_of(resolve, *form, "DR");
    const Dict* fonts = resources != nullptr ? dict_of(resolve, *resources, "Font") : nullptr;
    const Object* entry = fonts != nullptr ? fonts->get(*name) : nullptr;
    // The object number the /DR entry resolves to; without one the field gets no FieldFont.
    const auto num = entry != nullptr ? resolved_number(doc_.objects, *entry) : std::nullopt;
    if (!num) return nullptr;
    // The name is part of the key because load stores it as the font's resource name, which the
    // appearance's /Font dictionary uses.
    auto key = std::pair{std::move(*name), *num};
    auto it = known_.find(key);
    if (it == known_.end()) {
        // A failed load is cached too, as an empty optional, so a font that cannot be read is not
        // tried again for later fields.
        auto loaded = FieldFont::load(doc_, key.first, *num);
        it = known_.emplace(std::move(key), std::move(loaded)).first;
    }
    // A font that loads but cannot show these lines yields null for this call only; another field
    // naming it may still use it.
    return it->second && it->second->shows(lines) ? &*it->second : nullptr;
}

// Widths are thousandths of the font size: at size 12, codes of width 500 and 600 give 12 × 1100 /
// 1000 = 13.2. Characters without a code, and codes without a width, add nothing.
double FieldFont::width(std::string_view run, double size) const {
    double sum = 0;
    for (std::size_t pos = 0; pos < run.size();) {
        const auto c = cos::utf8::decode_one(run, pos);
        const auto found = c ? code(*c) : std::nullopt;
        if (!found) continue;
        if (const auto width = widths_.find(*found); width != widths_.end()) sum += width->second;
    }
    return size * sum / 1000.0;
}

// Each code becomes four hex digits, high nibble first, inside one hex string: codes 0x01A3 and
// 0x0020 give <01A30020>.
std::string FieldFont::operand(std::string_view run) const {
    std::string hex = "<";
    for (std::size_t pos = 0; pos < run.size();) {
        const auto c = cos::utf8::decode_one(run, pos);
        const auto found = c ? code(*c) : std::nullopt;
        if (!found) continue;  // the lines were shown() in full
        for (int shift = 12; shift >= 0; shift -= 4) hex += hex_digits[(*found >> shift) & 0xF];
    }
    return hex + ">";
}

}  // namespace folivant::pdf::edit
