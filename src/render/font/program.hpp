#pragma once
// A font program as the renderer draws it: any format FreeType reads
// (TrueType, OpenType, Type 1, bare CFF), opened once per render, with the
// glyph lookups text painting needs and outlines in font units.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "fonts/handles.hpp"
#include "parser/reader/reader.hpp"
#include "parser/reader/stream_reads.hpp"
#include "render/canvas/path.hpp"

namespace folivant::render::font {

class Program {
public:
    // None when FreeType cannot open the bytes. `data` may be empty when
    // `bytes` points at data that outlives the program (the stored fonts).
    static std::optional<Program> open(std::shared_ptr<FT_LibraryRec_> library, std::shared_ptr<const cos::Bytes> data,
                                       cos::ByteView bytes);

    // True for TrueType and OpenType programs; false for Type 1 and bare
    // CFF, whose glyphs are found by name.
    bool sfnt() const { return sfnt_; }
    float units_per_em() const;
    std::uint32_t glyph_count() const;

    // The glyph's outline in font units; none for an empty or missing glyph.
    std::optional<canvas::Path> outline(std::uint32_t glyph) const;
    // The horizontal advance in font units.
    std::optional<float> advance(std::uint32_t glyph) const;

    // The glyph of a Unicode value through the program's Unicode map.
    std::optional<std::uint16_t> unicode_glyph(char32_t value) const;
    // The glyph of a one-byte code through the raw character maps: Windows
    // Symbol first, then Macintosh Roman, then Unicode.
    std::optional<std::uint16_t> raw_glyph(std::uint8_t code) const;
    // The glyph of that name, for programs with glyph names.
    std::optional<std::uint16_t> named_glyph(std::string_view name) const;
    // The glyph of a code through the program's own encoding (Type 1, CFF).
    std::optional<std::uint16_t> encoded_glyph(std::uint8_t code) const;

private:
    Program() = default;

    std::shared_ptr<FT_LibraryRec_> library_;
    std::shared_ptr<const cos::Bytes> data_;
    fonts::FtFace face_;  // last: closed before the data and the library go
    bool sfnt_ = false;
};

// The program of a font descriptor (FontFile2, FontFile3, then FontFile),
// read through `reads`, else the stored Roboto (Bold when `bold`). The flag
// tells an embedded program from the fallback. None only when FreeType
// fails altogether. A program refused for a limit leaves the fallback too,
// and reads.refusal() tells.
struct LoadedProgram {
    std::shared_ptr<const Program> program;
    bool embedded = false;
};
std::optional<LoadedProgram> load_program(parser::reader::StreamReads& reads,
                                          const std::shared_ptr<FT_LibraryRec_>& library,
                                          const cos::object::Dict* descriptor, bool bold);

}  // namespace folivant::render::font
