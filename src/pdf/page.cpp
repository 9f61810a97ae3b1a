/*
 * Page's methods append to its item list in drawing order. Drawing calls reuse a trailing Graphics
 * item, while text and paragraphs always add new items, so drawing after text opens a fresh
 * Graphics item after it.
 */
#include "pdf/page.hpp"

#include <string>

namespace folivant::pdf {

graphics::Content& Page::content() {
    if (items.empty() || !std::holds_alternative<PageItem::Graphics>(items.back().value)) {
        items.emplace_back(PageItem::Graphics{});
    }
    return std::get<PageItem::Graphics>(items.back().value);
}

Page& Page::draw_image(ImageId image, double x, double y, double width, double height) {
    // The image id goes into the page's set, which keeps one entry however often the same image is
    // drawn.
    images.insert(image);
    content().draw_image("Im" + std::to_string(image), x, y, width, height);
    return *this;
}

Page& Page::link_to_page(std::array<double, 4> rect, std::size_t page, std::optional<double> y) {
    links.push_back(LinkAnnot{LinkTarget::Page{page, y}, rect});
    return *this;
}

text::TextObject& Page::text(font::FontId font, double size) {
    text::TextObject object;
    object.font = font;
    object.size = size;
    items.emplace_back(std::move(object));
    return std::get<PageItem::Text>(items.back().value);
}

Page& Page::paragraph(paragraph::Paragraph paragraph) {
    items.emplace_back(std::move(paragraph));
    return *this;
}

}  // namespace folivant::pdf
