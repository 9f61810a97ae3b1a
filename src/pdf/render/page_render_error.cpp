/*
 * Gives a page rendering error as text: the out-of-range index, or else the renderer's own
 * message.
 */
#include "pdf/render/page_render_error.hpp"

namespace folivant::pdf::render {

std::string PageRenderError::message() const {
    if (const auto* out = std::get_if<PageOutOfRange>(&value)) {
        return "page index " + std::to_string(out->index) + " out of range";
    }
    return std::get<folivant::render::RenderError>(value).message();
}

}  // namespace folivant::pdf::render
