#pragma once
// A TrueType or OpenType font held in memory with the metrics the rest of
// the system needs, computed once at load, and the services built on it:
// glyph advances, subsetting and the face handed to outline readers.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cos/bytes.hpp"
#include "fonts/font_error.hpp"
#include "fonts/handles.hpp"

namespace folivant::fonts::font {

// A subset of a font: the subset program and the maps between the full
// font's glyph ids and the subset's. Both maps hold 0 <-> 0 (.notdef); the
// subset ids are exactly 0 .. glyph_count - 1 and each map inverts the other.
struct Subset {
    cos::Bytes data;
    std::map<std::uint16_t, std::uint16_t> old_to_new;
    std::map<std::uint16_t, std::uint16_t> new_to_old;
    // .notdef plus each distinct requested glyph. Glyphs the program needs
    // beyond these (components of composite glyphs) follow them unnumbered.
    std::uint16_t glyph_count = 1;

    std::optional<std::uint16_t> new_gid(std::uint16_t old) const;
    // True when the program's outlines are CFF ('CFF ' table) rather than
    // TrueType ('glyf' table).
    bool has_cff_outlines() const;
};

// A parsed FreeType face of a font. It keeps the font's bytes and FreeType
// library alive, so it may outlive the Font it came from; like the library,
// it is for one thread at a time.
class Face {
public:
    FT_FaceRec_* get() const { return face_.get(); }
    FT_FaceRec_* operator->() const { return face_.get(); }
    explicit operator bool() const { return face_ != nullptr; }

private:
    friend class Font;
    std::shared_ptr<FT_LibraryRec_> library_;
    std::shared_ptr<const cos::Bytes> data_;
    FtFace face_;  // last: closed before the library goes
};

class Font {
public:
    // Parses face 0 of the bytes (a font or a font collection) and computes
    // every metric. Fails with FontError::Parse.
    static std::expected<Font, FontError> from_bytes(cos::Bytes data);

    Font(const Font& other);
    Font& operator=(const Font& other);
    Font(Font&&) noexcept = default;
    Font& operator=(Font&&) noexcept = default;
    ~Font();

    // The whole font file, unchanged.
    const cos::Bytes& data() const { return *data_; }

    std::string postscript_name;
    std::array<std::int16_t, 4> bbox{};  // xMin, yMin, xMax, yMax, font units
    std::optional<std::int16_t> typo_ascender;
    std::optional<std::int16_t> typo_descender;
    std::optional<std::int16_t> typo_line_gap;
    std::optional<std::int16_t> win_ascent;
    std::optional<std::int16_t> win_descent;  // negative below the baseline
    std::uint32_t face_index = 0;
    float italic_angle = 0.0f;  // degrees
    std::uint16_t units_per_em = 0;
    std::int16_t ascender = 0;
    std::int16_t descender = 0;
    std::int16_t line_gap = 0;
    std::int16_t cap_height = 0;
    std::int16_t x_height = 0;
    std::uint16_t weight = 400;
    std::uint16_t num_glyphs = 0;
    bool italic = false;
    bool monospaced = false;
    bool serif = false;

    // The horizontal advance of a full-font glyph in font units; 0 for a
    // glyph the horizontal metrics do not cover.
    std::uint16_t advance(std::uint16_t glyph) const;

    // Subsets the font to .notdef and the given glyphs, numbered 1, 2, ...
    // in the order given (repeats and 0 add nothing). Fails with
    // FontError::Subset.
    std::expected<Subset, FontError> subset(std::span<const std::uint16_t> glyphs) const;

    // A FreeType face of the font, for readers of outlines and character
    // maps. Made from this font's own FreeType library: not to be called
    // from two threads at once on one Font, nor while another face of it is
    // in use on another thread.
    Face face() const;

    // The shaping font, immutable and shared by copies of this Font.
    hb_font_t* shaping_font() const { return hb_.get(); }

private:
    Font() = default;

    // Where the horizontal metrics are, for advance().
    struct HorizontalMetrics {
        cos::ByteView hmtx;  // into *data_; empty when unusable
        std::uint16_t long_metrics = 0;
        std::uint16_t glyph_count = 0;
    };

    std::shared_ptr<const cos::Bytes> data_;
    HorizontalMetrics metrics_;
    HbFont hb_;
    std::shared_ptr<FT_LibraryRec_> ft_;  // this font's own, shared with its faces
};

// Guesses from a PostScript name whether the face has serifs.
bool is_serif_by_name(std::string_view name);

}  // namespace folivant::fonts::font
