/*
 * Locates system fonts for tests and edits them table by table. font_file reads a font only when
 * its path exists. tables_of splits the first face into a tag-keyed map of table bytes, callers
 * change or erase entries (put16 patches a 16-bit field), and font_from assembles the map into a
 * new font. FV_LOAD_FONT ties font_file to Font::from_bytes, skipping the test when the file is
 * absent or failing it under FOLIVANT_REQUIRE_CHECKERS.
 */
#pragma once
// Fonts the tests load, from Debian packages (scripts/install-deps.sh), and
// a way to make variants of them with tables changed or removed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "cos/bytes.hpp"
#include "fonts/font.hpp"
#include "fonts/sfnt.hpp"
#include "support/tools.hpp"

namespace fvtest::fonts {

// Absolute paths where the distribution packages install these fonts. A missing file is detected
// by font_file, not here.
inline const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
inline const std::string kDejaVuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline const std::string kLiberationSans =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
inline const std::string kLiberationMono =
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf";
inline const std::string kLiberationSerifItalic =
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf";
inline const std::string kNimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
inline const std::string kNotoSans = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";

inline std::optional<cos::Bytes> font_file(const std::string& path) {
    // nullopt tells an absent file apart from one that exists but reads empty.
    if (!std::filesystem::exists(path)) return std::nullopt;
    return read_file(path);
}

// The tables of a single-face font by tag, and the font made from them again.
using Tables = std::map<folivant::fonts::sfnt::Tag, cos::Bytes>;

inline Tables tables_of(const cos::Bytes& font) {
    Tables tables;
    // Offset 0 reads the first table directory, so only the first face of a collection is seen.
    const auto dir = folivant::fonts::sfnt::Directory::parse(font, 0);
    // A parse failure is a non-fatal expectation, and the empty map returned lets the test go on.
    EXPECT_TRUE(dir.has_value());
    if (!dir) return tables;
    for (const auto& record : dir->records()) {
        const auto data = dir->table(record.tag);
        // Tables the directory lists but whose data cannot be returned are left out of the map.
        if (data) tables[record.tag] = cos::Bytes(data->begin(), data->end());
    }
    return tables;
}

// The version is passed unchanged to sfnt::build. Callers rebuilding a font whose own version
// differs from the default pass that version here.
inline cos::Bytes font_from(const Tables& tables, std::uint32_t version = 0x00010000) {
    std::vector<folivant::fonts::sfnt::Table> list;
    // std::map iterates in tag order, so the rebuilt font lists its tables sorted by tag, whatever
    // order the source used.
    for (const auto& [tag, data] : tables) list.push_back({tag, data});
    return folivant::fonts::sfnt::build(version, std::move(list));
}

inline folivant::fonts::sfnt::Tag tag(const char* four) { return folivant::fonts::sfnt::tag(four); }

inline void put16(cos::Bytes& table, std::size_t offset, std::uint16_t value) {
    folivant::fonts::sfnt::set_u16(table, offset, value);
}

}  // namespace fvtest::fonts

// Loads a test font into `var` (a folivant::fonts::font::Font), skipping the
// test when its package is not installed.
#define FV_LOAD_FONT(var, path)                                                 \
    auto var##_bytes = ::fvtest::fonts::font_file(path);                        \
    if (!var##_bytes) {                                                         \
        if (std::getenv("FOLIVANT_REQUIRE_CHECKERS")) FAIL() << path << " missing"; \
        GTEST_SKIP() << path << " missing";                                     \
    }                                                                           \
    auto var##_loaded = ::folivant::fonts::font::Font::from_bytes(*var##_bytes); \
    ASSERT_TRUE(var##_loaded.has_value()) << var##_loaded.error().message();    \
    const ::folivant::fonts::font::Font& var = *var##_loaded
