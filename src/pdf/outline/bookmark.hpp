#pragma once
// A bookmark of a new document: an entry of the outline with its children.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace folivant::pdf::outline {

// Trees come from hosts and may nest as deep as the host likes, so copying
// and destroying walk them with a work list instead of recursing.
struct Bookmark {
    std::string title;                 // UTF-8
    std::size_t page = 0;              // target page index
    std::optional<double> y;           // target top; none keeps the view's
    std::vector<Bookmark> children;

    Bookmark() = default;
    Bookmark(std::string title_, std::size_t page_, std::optional<double> y_ = std::nullopt)
        : title(std::move(title_)), page(page_), y(y_) {}
    Bookmark(const Bookmark& other);
    Bookmark(Bookmark&& other) noexcept = default;
    Bookmark& operator=(const Bookmark& other);
    Bookmark& operator=(Bookmark&& other) noexcept;
    ~Bookmark();

    // Appends `bookmark` as the last child; returns this one.
    Bookmark& child(Bookmark bookmark);
};

}  // namespace folivant::pdf::outline
