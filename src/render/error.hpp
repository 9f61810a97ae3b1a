#pragma once
// The error of rendering one page, with its display texts.

#include <cstdint>
#include <string>
#include <variant>

#include "parser/error.hpp"
#include "parser/reader/stream_reads.hpp"

namespace folivant::render {

struct RenderError {
    struct NoMediaBox {};
    struct BitmapTooLarge {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    struct PixmapAllocFailed {};
    struct ParseFailed {
        parser::error::PdfError error;
    };
    struct PngEncodeFailed {
        std::string message;
    };
    // The content needs more work than one render may do.
    struct TooMuchWork {};
    // A stream the page needs was refused for a limit, or the page passes
    // one (parser/reader/stream_reads.hpp).
    struct ContentRefused {
        parser::reader::Refusal refusal;
    };

    std::variant<NoMediaBox, BitmapTooLarge, PixmapAllocFailed, ParseFailed, PngEncodeFailed, TooMuchWork,
                 ContentRefused>
        value;

    std::string message() const;
};

}  // namespace folivant::render
