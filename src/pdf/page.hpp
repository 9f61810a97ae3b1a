#pragma once
// A page of a new document: the items drawn on it in order, its links, its
// size and the images it draws. Nothing is laid out or checked here; text
// and paragraphs stay text until the document is serialised.

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "graphics/content.hpp"
#include "pdf/link.hpp"
#include "pdf/paragraph/paragraph.hpp"
#include "pdf/text/text_object.hpp"

namespace folivant::pdf {

// An image's position in the document's image list; it also names the page
// resource Im{id}.
using ImageId = std::size_t;

// Width and height in points.
struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct PageItem {
    // Drawing operators, written as they are (as an artifact when tagged).
    using Graphics = graphics::Content;
    using Text = text::TextObject;
    // Broken into lines and placed at serialisation.
    using Paragraph = paragraph::Paragraph;
    // An image tagged as a figure, filling the rectangle whose lower-left
    // corner is x, y.
    struct Figure {
        std::string alt;  // alternate description, UTF-8; may be empty
        ImageId image = 0;
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
    };

    std::variant<Graphics, Text, Paragraph, Figure> value;

    PageItem(Graphics g) : value(std::move(g)) {}
    PageItem(Text t) : value(std::move(t)) {}
    PageItem(Paragraph p) : value(std::move(p)) {}
    PageItem(Figure f) : value(std::move(f)) {}
};

struct Page {
    std::vector<PageItem> items;  // in drawing order
    std::vector<LinkAnnot> links;  // in the order added
    Size size;                     // the MediaBox is 0 0 width height
    std::set<ImageId> images;      // every image drawn on the page

    explicit Page(Size size_) : size(size_) {}

    // The drawing operators of the last item when it is a Graphics item;
    // otherwise a new, empty Graphics item appended for them. Consecutive
    // drawing calls share one item.
    graphics::Content& content();
    // Notes the image and draws it (resource Im{id}) filling the rectangle,
    // in the trailing Graphics item.
    Page& draw_image(ImageId image, double x, double y, double width, double height);
    // A link to another page of the document, its view's top at y when given.
    Page& link_to_page(std::array<double, 4> rect, std::size_t page, std::optional<double> y);
    // Appends a text object in the font and size, tagged P, without actions,
    // and returns it for its actions. The reference holds until the page's
    // items change.
    text::TextObject& text(font::FontId font, double size);
    Page& paragraph(paragraph::Paragraph paragraph);
};

}  // namespace folivant::pdf
