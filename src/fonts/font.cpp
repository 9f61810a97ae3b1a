/*
 * Loads a TrueType or OpenType font from memory. The table directory, head, hhea and the glyph
 * count must all read or the load fails, while OS/2 and post are optional and only refine the
 * metrics. The bytes sit behind a shared pointer that the HarfBuzz blob, every copy of the Font
 * and every Face keep alive. Each Font owns its FreeType library, so a copy makes a new one while
 * sharing the bytes and the immutable shaping font, and face() opens a fresh FreeType face on each
 * call, which from_bytes has already checked can succeed.
 */
#include "fonts/font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "fonts/saturate.hpp"
#include "fonts/sfnt.hpp"
#include "fonts/tables.hpp"

namespace folivant::fonts::font {

namespace {

using sfnt::tag;

// HarfBuzz reads the font from the same bytes; the blob keeps them alive
// through a reference of its own.
void release_bytes(void* user_data) {
    // Frees the heap copy of the shared pointer handed to the blob, which drops the blob's
    // reference to the bytes when HarfBuzz destroys the blob.
    delete static_cast<std::shared_ptr<const cos::Bytes>*>(user_data);
}

HbFont make_shaping_font(const std::shared_ptr<const cos::Bytes>& data, std::uint32_t index) {
    // This heap copy of the shared pointer is the blob's user data, so the bytes live as long as
    // the shaping font does, even after the Font is gone.
    auto* keep = new std::shared_ptr<const cos::Bytes>(data);
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data->data()),
                                     static_cast<unsigned>(data->size()),
                                     HB_MEMORY_MODE_READONLY, keep, release_bytes);
    hb_face_t* face = hb_face_create(blob, index);
    // The face holds its own reference to the blob, and the font its own to the face, so the local
    // references are dropped at once.
    hb_blob_destroy(blob);
    hb_font_t* font = hb_font_create(face);
    hb_face_destroy(face);
    // No scale is set: positions come out in font units. No variation
    // coordinates either: a variable font is read at its default instance.
    hb_font_make_immutable(font);
    return HbFont(font);
}

std::shared_ptr<FT_LibraryRec_> library_or_throw() {
    FtLibrary library = new_ft_library();
    // An empty handle from new_ft_library is reported as std::bad_alloc.
    if (!library) throw std::bad_alloc();
    return std::shared_ptr<FT_LibraryRec_>(std::move(library));
}

FtFace open_face(FT_LibraryRec_* library, const cos::Bytes& data, std::uint32_t index) {
    FT_Face face = nullptr;
    // FreeType reads the bytes in place, so they must outlive the face; Face does this through its
    // data_ member.
    if (FT_New_Memory_Face(library, data.data(), static_cast<FT_Long>(data.size()),
                           static_cast<FT_Long>(index), &face) != 0) {
        // Any FreeType error comes back as an empty handle rather than an error code.
        return nullptr;
    }
    return FtFace(face);
}

struct VerticalMetrics {
    std::int16_t ascender, descender, line_gap;
};

// hhea first; OS/2 where hhea says nothing, or throughout when the font asks
// for its typographic metrics (honoured from OS/2 version 4).
VerticalMetrics vertical_metrics(const tables::Hhea& hhea, const std::optional<tables::Os2>& os2,
                                 std::int16_t win_ascent, std::int16_t win_descent) {
    // Bit 7 of fsSelection is USE_TYPO_METRICS.
    constexpr std::uint16_t kUseTypoMetrics = 1u << 7;
    if (os2 && os2->version >= 4 && (os2->fs_selection & kUseTypoMetrics)) {
        return {os2->typo_ascender, os2->typo_descender, os2->typo_line_gap};
    }
    VerticalMetrics m{hhea.ascender, hhea.descender, hhea.line_gap};
    if (!os2) return m;
    // A zero hhea ascender falls back to the OS/2 typo ascender, and to the Windows ascent only
    // when that is zero too; for example, hhea 0, typo 0 and winAscent 900 give 900.
    if (m.ascender == 0) m.ascender = os2->typo_ascender != 0 ? os2->typo_ascender : win_ascent;
    if (m.descender == 0) {
        m.descender = os2->typo_descender != 0 ? os2->typo_descender : win_descent;
    }
    // The line gap is replaced only when hhea lacked an ascender or a descender. It becomes the
    // typo gap when OS/2 has any typo ascender or descender, and 0 otherwise, never hhea's own
    // gap.
    if (hhea.ascender == 0 || hhea.descender == 0) {
        const bool typo = os2->typo_ascender != 0 || os2->typo_descender != 0;
        m.line_gap = typo ? os2->typo_line_gap : std::int16_t(0);
    }
    return m;
}

std::int16_t fallback_height(float factor, std::int16_t ascender) {
    // In single precision, as the fallback is defined: 0.7f * 1900 is 1330.
    const float value = factor * static_cast<float>(ascender);
    return saturate_trunc<std::int16_t>(value);
}

}  // namespace

std::optional<std::uint16_t> Subset::new_gid(std::uint16_t old) const {
    // A glyph outside the subset gives nothing rather than 0, so callers can tell it apart from
    // .notdef.
    const auto it = old_to_new.find(old);
    if (it == old_to_new.end()) return std::nullopt;
    return it->second;
}

bool Subset::has_cff_outlines() const {
    // The subset's table directory is parsed anew on each call; a program that cannot be parsed
    // counts as not CFF.
    const auto dir = sfnt::Directory::parse(data, 0);
    return dir && dir->has(tag("CFF "));
}

std::expected<Font, FontError> Font::from_bytes(cos::Bytes bytes) {
    // The bytes move into a shared buffer first, so the views taken below, including the hmtx view
    // kept in metrics_, point into storage the Font keeps.
    auto data = std::make_shared<const cos::Bytes>(std::move(bytes));
    const auto dir = sfnt::Directory::parse(*data, 0);
    if (!dir) return std::unexpected(FontError::parse(dir.error()));
    const auto head = tables::read_head(*dir);
    if (!head) return std::unexpected(FontError::parse(head.error()));
    const auto hhea = tables::read_hhea(*dir);
    if (!hhea) return std::unexpected(FontError::parse(hhea.error()));
    const auto num_glyphs = tables::read_num_glyphs(*dir);
    if (!num_glyphs) return std::unexpected(FontError::parse(num_glyphs.error()));

    Font font;
    // A font without a readable PostScript name is called Subset.
    font.postscript_name = tables::read_postscript_name(*dir).value_or("Subset");
    font.bbox = {head->x_min, head->y_min, head->x_max, head->y_max};
    font.units_per_em = head->units_per_em;
    font.num_glyphs = *num_glyphs;

    const auto os2 = tables::read_os2(*dir);
    std::int16_t win_ascent = 0, win_descent = 0;
    if (os2) {
        win_ascent = clamp_int<std::int16_t>(os2->win_ascent);
        // win_descent is unsigned and positive below the baseline. It is negated in 32 bits, where
        // every uint16 value fits, before clamp_int narrows it to int16.
        win_descent = clamp_int<std::int16_t>(-std::int32_t(os2->win_descent));
        font.typo_ascender = os2->typo_ascender;
        font.typo_descender = os2->typo_descender;
        font.typo_line_gap = os2->typo_line_gap;
        font.win_ascent = win_ascent;
        font.win_descent = win_descent;
        font.weight = os2->weight;
    }
    const VerticalMetrics vm = vertical_metrics(*hhea, os2, win_ascent, win_descent);
    font.ascender = vm.ascender;
    font.descender = vm.descender;
    font.line_gap = vm.line_gap;
    // Cap height and x height exist in OS/2 only from version 2. Otherwise they are estimated as
    // 0.7 and 0.5 of the ascender; for example, an ascender of 800 gives an x height of 400.
    if (os2 && os2->version >= 2) {
        font.cap_height = os2->cap_height;
        font.x_height = os2->x_height;
    } else {
        font.cap_height = fallback_height(0.7f, font.ascender);
        font.x_height = fallback_height(0.5f, font.ascender);
    }

    if (const auto post = tables::read_post(*dir)) {
        font.italic_angle = post->italic_angle;
        font.monospaced = post->fixed_pitch;
    }
    // The font is italic when fsSelection bit 0 is set or when post gives any nonzero angle.
    font.italic = (os2 && (os2->fs_selection & 1u)) || font.italic_angle != 0.0f;
    font.serif = is_serif_by_name(font.postscript_name);

    if (const auto hmtx = dir->table(tag("hmtx"))) {
        // hmtx must hold long_metrics four-byte records. Otherwise metrics_ stays empty and
        // advance() returns 0 for every glyph.
        if (hhea->long_metrics > 0 && hmtx->size() / 4 >= hhea->long_metrics) {
            font.metrics_ = {*hmtx, hhea->long_metrics, *num_glyphs};
        }
    }

    // face() must never fail later: what FreeType cannot open is refused now.
    font.ft_ = library_or_throw();
    // The face opened here is discarded at once; it only shows that face() will open the same face
    // later.
    if (!open_face(font.ft_.get(), *data, font.face_index)) {
        return std::unexpected(FontError::parse("malformed font"));
    }
    font.hb_ = make_shaping_font(data, font.face_index);
    font.data_ = std::move(data);
    return font;
}

// Copies share the bytes, the hmtx view and the immutable shaping font, but each copy gets a new
// FreeType library of its own, and throws std::bad_alloc when that library cannot be made.
Font::Font(const Font& other)
    : postscript_name(other.postscript_name),
      bbox(other.bbox),
      typo_ascender(other.typo_ascender),
      typo_descender(other.typo_descender),
      typo_line_gap(other.typo_line_gap),
      win_ascent(other.win_ascent),
      win_descent(other.win_descent),
      face_index(other.face_index),
      italic_angle(other.italic_angle),
      units_per_em(other.units_per_em),
      ascender(other.ascender),
      descender(other.descender),
      line_gap(other.line_gap),
      cap_height(other.cap_height),
      x_height(other.x_height),
      weight(other.weight),
      num_glyphs(other.num_glyphs),
      italic(other.italic),
      monospaced(other.monospaced),
      serif(other.serif),
      data_(other.data_),
      metrics_(other.metrics_),
      hb_(other.hb_),
      ft_(library_or_throw()) {}

Font& Font::operator=(const Font& other) {
    // The copy is built before the noexcept move assignment, so a throw while making the library
    // leaves *this unchanged.
    if (this != &other) *this = Font(other);
    return *this;
}

Font::~Font() = default;

std::uint16_t Font::advance(std::uint16_t glyph) const {
    if (metrics_.hmtx.empty() || glyph >= metrics_.glyph_count) return 0;
    // Glyphs past the last long metric share its advance.
    const std::size_t index = std::min<std::size_t>(glyph, metrics_.long_metrics - 1u);
    return sfnt::u16(metrics_.hmtx, index * 4);
}

Face Font::face() const {
    Face face;
    face.library_ = ft_;
    face.data_ = data_;
    // Each call opens a new FreeType face from the shared bytes; the Face shares the library and
    // the bytes to keep them alive.
    face.face_ = open_face(ft_.get(), *data_, face_index);
    // from_bytes opened this same face once already, so a failure here is treated as a logic
    // error.
    if (!face.face_) throw std::logic_error("already validated at load");
    return face;
}

bool is_serif_by_name(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) {
        // Only ASCII letters are lowered; other bytes are kept as they are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // sans is checked first, so a name such as one holding sans-serif is not counted as serif.
    if (lower.find("sans") != std::string::npos) return false;
    for (const char* word : {"serif", "times", "georgia", "garamond", "roman", "minion",
                             "merriweather"}) {
        // A match anywhere in the name counts.
        if (lower.find(word) != std::string::npos) return true;
    }
    return false;
}

}  // namespace folivant::fonts::font
