#pragma once
// The fields of the head, hhea, maxp, OS/2, post and name tables that the
// font loader reads, each table checked for the length its fields need.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "fonts/sfnt.hpp"

namespace folivant::fonts::tables {

struct Head {
    std::uint16_t units_per_em = 0;
    std::int16_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
    std::int16_t index_to_loc_format = 0;
};

struct Hhea {
    std::int16_t ascender = 0, descender = 0, line_gap = 0;
    std::uint16_t long_metrics = 0;  // numberOfHMetrics
};

struct Os2 {
    std::uint16_t version = 0;
    std::uint16_t weight = 0;
    std::uint16_t fs_selection = 0;
    std::int16_t typo_ascender = 0, typo_descender = 0, typo_line_gap = 0;
    std::uint16_t win_ascent = 0, win_descent = 0;
    std::int16_t x_height = 0, cap_height = 0;  // version 2 and later
};

struct Post {
    float italic_angle = 0.0f;
    bool fixed_pitch = false;
};

// The messages are the loader's: "the head table is missing or malformed"
// and so on. A units-per-em value outside 16..16384 counts as malformed.
std::expected<Head, std::string> read_head(const sfnt::Directory& dir);
std::expected<Hhea, std::string> read_hhea(const sfnt::Directory& dir);
std::expected<std::uint16_t, std::string> read_num_glyphs(const sfnt::Directory& dir);

// Absent when the font has no table, or one too short for its version.
std::optional<Os2> read_os2(const sfnt::Directory& dir);
std::optional<Post> read_post(const sfnt::Directory& dir);

// The first name record, in table order, with name ID 6 whose text decodes
// (Unicode platform, or Windows platform with encoding 0 or 1, strict
// UTF-16BE); nothing when none qualifies.
std::optional<std::string> read_postscript_name(const sfnt::Directory& dir);

}  // namespace folivant::fonts::tables
