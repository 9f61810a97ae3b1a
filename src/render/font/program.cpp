/*
 * Opens font data with FreeType and answers the glyph questions text painting asks: glyph indices
 * by Unicode value, by raw one-byte code through the character maps, by glyph name or by the
 * program's own encoding, plus advances and outlines in unscaled font units. Each character-map
 * lookup selects or sets its own map on the face first, because every lookup changes the face's
 * active map and none can rely on what an earlier one left. Outlines come from FreeType's
 * decomposition callbacks feeding a Sink that builds a canvas path. load_program tries the
 * descriptor's embedded streams in order and falls back to the stored Roboto data when none opens.
 */
#include "render/font/program.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H

#include <string>

#include "render/font/roboto.hpp"

namespace folivant::render::font {

namespace {

// FreeType's outline walk into a path builder, coordinates in font units.
struct Sink {
    canvas::PathBuilder builder;
    // Whether a contour has been started and not yet closed; move_to and outline use it so each
    // contour is closed exactly once.
    bool open = false;
};

// FreeType starts each contour with a move, so closing the previous open contour here ends it
// before the new one begins.
int move_to(const FT_Vector* to, void* user) {
    auto* sink = static_cast<Sink*>(user);
    if (sink->open) sink->builder.close();
    sink->builder.move_to(static_cast<float>(to->x), static_cast<float>(to->y));
    sink->open = true;
    return 0;
}

int line_to(const FT_Vector* to, void* user) {
    static_cast<Sink*>(user)->builder.line_to(static_cast<float>(to->x), static_cast<float>(to->y));
    return 0;
}

// FreeType's conic segments are quadratic Béziers, so they map straight onto quad_to.
int conic_to(const FT_Vector* control, const FT_Vector* to, void* user) {
    static_cast<Sink*>(user)->builder.quad_to(static_cast<float>(control->x), static_cast<float>(control->y),
                                              static_cast<float>(to->x), static_cast<float>(to->y));
    return 0;
}

int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    static_cast<Sink*>(user)->builder.cubic_to(static_cast<float>(c1->x), static_cast<float>(c1->y),
                                               static_cast<float>(c2->x), static_cast<float>(c2->y),
                                               static_cast<float>(to->x), static_cast<float>(to->y));
    return 0;
}

// No scaling keeps coordinates and advances in font units, no hinting keeps the outlines
// unaltered, and no bitmap ensures an outline rather than an embedded strike is loaded.
constexpr FT_Int32 load_flags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

// Glyph 0 is the missing-glyph answer of FreeType's lookups, and indices above 0xFFFF cannot fit
// the 16-bit result, so both give none.
std::optional<std::uint16_t> found(FT_UInt glyph) {
    if (glyph == 0 || glyph > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(glyph);
}

}  // namespace

std::optional<Program> Program::open(std::shared_ptr<FT_LibraryRec_> library, std::shared_ptr<const cos::Bytes> data,
                                     cos::ByteView bytes) {
    // An empty buffer cannot hold a font, so FreeType is not asked.
    if (library == nullptr || bytes.empty()) return std::nullopt;
    FT_Face face = nullptr;
    // Face index 0 is taken, so only the first face of a collection is ever opened.
    if (FT_New_Memory_Face(library.get(), bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0) {
        return std::nullopt;
    }
    Program program;
    program.library_ = std::move(library);
    program.data_ = std::move(data);
    // The face is handed to the program before the scalability check, so the early return below
    // disposes of it through the program's own members.
    program.face_.reset(face);
    // Bitmap-only faces have no outlines to draw and are refused.
    if (!FT_IS_SCALABLE(face)) return std::nullopt;
    program.sfnt_ = FT_IS_SFNT(face);
    return program;
}

float Program::units_per_em() const {
    const auto upm = face_->units_per_EM;
    // Never below 1: a face reporting 0 units per em gives 1.0, so division by the result stays
    // finite.
    return upm >= 1 ? static_cast<float>(upm) : 1.0f;
}

std::uint32_t Program::glyph_count() const { return static_cast<std::uint32_t>(face_->num_glyphs); }

std::optional<canvas::Path> Program::outline(std::uint32_t glyph) const {
    if (FT_Load_Glyph(face_.get(), glyph, load_flags) != 0) return std::nullopt;
    const FT_GlyphSlot slot = face_->glyph;
    // A glyph that loads but is not an outline (for example a bitmap) gives none.
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return std::nullopt;
    // Shift and delta are 0, so FreeType passes coordinates through unchanged, in font units.
    static constexpr FT_Outline_Funcs funcs{move_to, line_to, conic_to, cubic_to, 0, 0};
    Sink sink;
    if (FT_Outline_Decompose(&slot->outline, &funcs, &sink) != 0) return std::nullopt;
    // The last contour is never followed by another move, so it is closed here.
    if (sink.open) sink.builder.close();
    return sink.builder.finish();
}

std::optional<float> Program::advance(std::uint32_t glyph) const {
    FT_Fixed value = 0;
    // Indices at or past the face's glyph count give none without calling FreeType; with the
    // no-scale flags the advance is in font units.
    if (glyph >= glyph_count() || FT_Get_Advance(face_.get(), glyph, load_flags, &value) != 0) return std::nullopt;
    return static_cast<float>(value);
}

std::optional<std::uint16_t> Program::unicode_glyph(char32_t value) const {
    // Selecting the map on every call matters because raw_glyph and encoded_glyph leave other maps
    // active.
    if (FT_Select_Charmap(face_.get(), FT_ENCODING_UNICODE) != 0) return std::nullopt;
    return found(FT_Get_Char_Index(face_.get(), value));
}

std::optional<std::uint16_t> Program::raw_glyph(std::uint8_t code) const {
    std::optional<std::uint16_t> mac;
    std::optional<std::uint16_t> unicode;
    for (FT_Int i = 0; i < face_->num_charmaps; ++i) {
        const FT_CharMap map = face_->charmaps[i];
        // Platform 3 encoding 0 is the Windows Symbol map, platform 1 encoding 0 Macintosh Roman,
        // and platform 0 or platform 3 encoding 1 Unicode; other maps are skipped.
        const bool symbol = map->platform_id == 3 && map->encoding_id == 0;
        const bool roman = map->platform_id == 1 && map->encoding_id == 0;
        const bool uni = map->platform_id == 0 || (map->platform_id == 3 && map->encoding_id == 1);
        if ((!symbol && !roman && !uni) || FT_Set_Charmap(face_.get(), map) != 0) continue;
        // A Symbol map answers at once: the code OR'd into the 0xF000 range is tried first, then
        // the bare code.
        if (symbol) {
            if (auto g = found(FT_Get_Char_Index(face_.get(), 0xF000u | code))) return g;
            if (auto g = found(FT_Get_Char_Index(face_.get(), code))) return g;
        } else if (roman && !mac) {
            // Only the first Roman map is consulted; its answer, even none, is kept until the loop
            // ends.
            mac = found(FT_Get_Char_Index(face_.get(), code));
        } else if (uni && !unicode) {
            unicode = found(FT_Get_Char_Index(face_.get(), code));
        }
    }
    // Roman wins over Unicode; for example, with no Symbol map, code 0x41 giving glyph 36 in the
    // Roman map and 34 in the Unicode map returns 36.
    return mac ? mac : unicode;
}

std::optional<std::uint16_t> Program::named_glyph(std::string_view name) const {
    if (!FT_HAS_GLYPH_NAMES(face_.get()) || name.empty()) return std::nullopt;
    // FreeType needs a null-terminated name, which a string_view does not guarantee.
    const std::string text(name);
    const FT_UInt glyph = FT_Get_Name_Index(face_.get(), text.c_str());
    if (glyph == 0) return std::nullopt;
    // FreeType answers 0 for a missing name, and for .notdef itself.
    return found(glyph);
}

std::optional<std::uint16_t> Program::encoded_glyph(std::uint8_t code) const {
    for (const FT_Encoding encoding : {FT_ENCODING_ADOBE_CUSTOM, FT_ENCODING_ADOBE_STANDARD, FT_ENCODING_ADOBE_EXPERT,
                                       FT_ENCODING_ADOBE_LATIN_1}) {
        // The first Adobe encoding FreeType can select decides the answer; a code missing there
        // gives none without trying the next encoding.
        if (FT_Select_Charmap(face_.get(), encoding) == 0) return found(FT_Get_Char_Index(face_.get(), code));
    }
    return std::nullopt;
}

std::optional<LoadedProgram> load_program(parser::reader::StreamReads& reads,
                                          const std::shared_ptr<FT_LibraryRec_>& library,
                                          const cos::object::Dict* descriptor, bool bold) {
    if (descriptor != nullptr) {
        // The keys are tried in this order, and a missing, non-stream, undecodable or unopenable
        // entry moves on to the next.
        for (const char* key : {"FontFile2", "FontFile3", "FontFile"}) {
            const auto* entry = descriptor->get(key);
            const auto* stream = entry != nullptr ? reads.reader().resolve(*entry).as_stream() : nullptr;
            if (stream == nullptr) continue;
            auto data = reads.decode(*stream, {"font program", {}, entry});
            if (!data) continue;
            auto shared = std::make_shared<const cos::Bytes>(std::move(*data));
            // The view points into the shared buffer, which the Program keeps alive through its
            // data member once open succeeds.
            const cos::ByteView bytes = *shared;
            if (auto program = Program::open(library, std::move(shared), bytes)) {
                return LoadedProgram{std::make_shared<const Program>(std::move(*program)), true};
            }
        }
    }
    // The stored fonts outlive every program, so no owner is passed with their bytes.
    auto fallback = Program::open(library, nullptr, roboto(bold));
    if (!fallback) return std::nullopt;
    return LoadedProgram{std::make_shared<const Program>(std::move(*fallback)), false};
}

}  // namespace folivant::render::font
