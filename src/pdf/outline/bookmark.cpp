#include "pdf/outline/bookmark.hpp"

#include <utility>

namespace folivant::pdf::outline {

namespace {

// Takes every descendant out of `children` into one flat list, so that each
// bookmark is destroyed with no children left to recurse into.
void dismantle(std::vector<Bookmark>& children) {
    std::vector<Bookmark> pending = std::move(children);
    children.clear();
    while (!pending.empty()) {
        Bookmark last = std::move(pending.back());
        pending.pop_back();
        for (Bookmark& c : last.children) pending.push_back(std::move(c));
        last.children.clear();
    }
}

Bookmark shallow(const Bookmark& b) { return Bookmark(b.title, b.page, b.y); }

}  // namespace

Bookmark::Bookmark(const Bookmark& other) : title(other.title), page(other.page), y(other.y) {
    // Pairs of (source, copy whose children are still to be made).
    std::vector<std::pair<const Bookmark*, Bookmark*>> work{{&other, this}};
    while (!work.empty()) {
        const auto [source, copy] = work.back();
        work.pop_back();
        // Reserved up front: the copies' addresses stay put while queued.
        copy->children.reserve(source->children.size());
        for (const Bookmark& c : source->children) {
            copy->children.push_back(shallow(c));
            work.emplace_back(&c, &copy->children.back());
        }
    }
}

Bookmark& Bookmark::operator=(const Bookmark& other) {
    if (this != &other) *this = Bookmark(other);
    return *this;
}

Bookmark& Bookmark::operator=(Bookmark&& other) noexcept {
    if (this == &other) return *this;
    // `other` may live among this bookmark's own descendants: take it out
    // before they go.
    Bookmark taken(std::move(other));
    dismantle(children);
    title = std::move(taken.title);
    page = taken.page;
    y = taken.y;
    children = std::move(taken.children);
    return *this;
}

Bookmark::~Bookmark() { dismantle(children); }

Bookmark& Bookmark::child(Bookmark bookmark) {
    children.push_back(std::move(bookmark));
    return *this;
}

}  // namespace folivant::pdf::outline
