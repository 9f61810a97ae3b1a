#pragma once
// The error of rendering a page of a file given as bytes (and of counting
// its pages): a page index out of range, or the renderer's own error.

#include <cstddef>
#include <string>
#include <variant>

#include "render/error.hpp"

namespace folivant::pdf::render {

struct PageRenderError {
    struct PageOutOfRange {
        std::size_t index = 0;
    };

    std::variant<PageOutOfRange, folivant::render::RenderError> value;

    // A file that cannot be opened, as the renderer reports it.
    static PageRenderError parse_failed(parser::error::PdfError error) {
        return {folivant::render::RenderError{folivant::render::RenderError::ParseFailed{std::move(error)}}};
    }

    std::string message() const;
};

}  // namespace folivant::pdf::render
