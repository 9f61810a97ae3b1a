#pragma once

#include <cstdint>
#include <string>

namespace folivant::fonts::font {

// Why a font could not be loaded, subset or read from disk.
struct FontError {
    enum class Kind : std::uint8_t { Parse, Subset, Io };

    Kind kind = Kind::Parse;
    std::string detail;  // the parser's, subsetter's or file system's message

    static FontError parse(std::string m) { return {Kind::Parse, std::move(m)}; }
    static FontError subset(std::string m) { return {Kind::Subset, std::move(m)}; }
    static FontError io(std::string m) { return {Kind::Io, std::move(m)}; }

    // The display text, e.g. "font parse error: unknown magic".
    std::string message() const;
    // The variant with its quoted message, e.g. Parse("unknown magic").
    std::string debug() const;

    bool operator==(const FontError&) const = default;
};

}  // namespace folivant::fonts::font
