#pragma once
// A page item made ready for writing: drawing operators and figures as the
// page holds them, and text objects, paragraphs already broken into lines
// and placed. Everything but a placed paragraph is borrowed from the
// document, which must outlive the drawables.

#include <expected>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "fonts/shape_cache.hpp"
#include "graphics/content.hpp"
#include "pdf/build_error.hpp"
#include "pdf/page.hpp"
#include "pdf/registered_font.hpp"
#include "pdf/text/text_object.hpp"

namespace folivant::pdf {

struct Drawable {
    struct Graphics {
        const graphics::Content* content = nullptr;
    };
    struct Text {
        const text::TextObject* borrowed = nullptr;
        std::optional<text::TextObject> placed;  // a laid-out paragraph
        const text::TextObject& object() const { return placed ? *placed : *borrowed; }
    };
    struct Figure {
        const PageItem::Figure* figure = nullptr;
    };

    std::variant<Graphics, Text, Figure> value;
};

using PageDrawables = std::vector<Drawable>;

// The drawables of one page in item order, paragraphs shaped through
// `shapes`. Fails when a paragraph run names a font that is not registered
// or a figure an image that is not.
std::expected<PageDrawables, BuildError> drawables(const Page& page,
                                                   std::span<const font::RegisteredFont> fonts,
                                                   std::size_t image_count,
                                                   fonts::shape::ShapeCache& shapes);

}  // namespace folivant::pdf
