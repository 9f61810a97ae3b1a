/*
 * Turns one page's items into drawables in item order. Graphics, text objects and figures are
 * borrowed by pointer, and paragraphs are broken and placed into owned text objects. The
 * serialiser calls this for every page when counting glyphs and again when writing it.
 */
#include "pdf/drawable.hpp"

#include "pdf/paragraph/place.hpp"

namespace folivant::pdf {

std::expected<PageDrawables, BuildError> drawables(const Page& page,
                                                   std::span<const font::RegisteredFont> fonts,
                                                   std::size_t image_count,
                                                   fonts::shape::ShapeCache& shapes) {
    PageDrawables out;
    // One drawable per item, so this reservation is exact.
    out.reserve(page.items.size());
    for (const PageItem& item : page.items) {
        if (const auto* g = std::get_if<PageItem::Graphics>(&item.value)) {
            out.push_back(Drawable{Drawable::Graphics{g}});
        } else if (const auto* t = std::get_if<PageItem::Text>(&item.value)) {
            out.push_back(Drawable{Drawable::Text{t, std::nullopt}});
        } else if (const auto* p = std::get_if<PageItem::Paragraph>(&item.value)) {
            auto lines = p->break_lines(fonts, shapes);
            // The first failing paragraph ends the call, and the drawables built so far are
            // dropped.
            if (!lines) return std::unexpected(std::move(lines.error()));
            out.push_back(Drawable{Drawable::Text{nullptr, paragraph::place(*p, *lines)}});
        } else {
            const auto& figure = std::get<PageItem::Figure>(item.value);
            // Example: with 3 images, ids 0 to 2 pass and 3 fails with unknown_image(3, 3).
            if (figure.image >= image_count) {
                return std::unexpected(BuildError::unknown_image(figure.image, image_count));
            }
            out.push_back(Drawable{Drawable::Figure{&figure}});
        }
    }
    return out;
}

}  // namespace folivant::pdf
