#pragma once
// A link annotation on a new document's page.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>

namespace folivant::pdf {

struct LinkTarget {
    // An address, written into a URI action as its UTF-8 bytes.
    struct Uri {
        std::string uri;
        bool operator==(const Uri&) const = default;
    };
    // A page of the same document, with the top of the view when given.
    struct Page {
        std::size_t index = 0;
        std::optional<double> y;
        bool operator==(const Page&) const = default;
    };

    std::variant<Uri, Page> value;

    LinkTarget(Uri u) : value(std::move(u)) {}
    LinkTarget(Page p) : value(p) {}

    bool operator==(const LinkTarget&) const = default;
};

struct LinkAnnot {
    LinkTarget target;
    // Two corners x0, y0, x1, y1, written unchanged; serialisation requires
    // x1 > x0 and y1 > y0.
    std::array<double, 4> rect{};

    bool operator==(const LinkAnnot&) const = default;
};

}  // namespace folivant::pdf
