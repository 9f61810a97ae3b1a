/*
 * Writes one page's content stream by visiting each drawable with a PageWriter, which appends
 * everything to a single graphics::Content buffer. When the page is tagged, the writer numbers
 * marked content from 0 and records a tag-tree leaf for each text object and figure.
 * write_page_content stops at the first drawable that fails and returns its error; otherwise
 * finish moves out the stream bytes and the leaves. Text goes through text::emit, which is handed
 * the writer's counter so that its ids continue the page's one sequence.
 */
#include "pdf/serialize/page_content.hpp"

#include <string>

namespace folivant::pdf::serialize {

namespace {

class PageWriter {
public:
    PageWriter(std::span<const font::RegisteredFont> fonts, const text::Subsets& subsets,
               std::size_t page_index, bool tagged, fonts::shape::ShapeCache& shapes,
               std::size_t expected_size)
        : fonts_(fonts),
          subsets_(subsets),
          page_index_(page_index),
          tagged_(tagged),
          shapes_(shapes) {
        content_.reserve(expected_size);
    }

    std::expected<void, BuildError> operator()(const Drawable::Graphics& g) {
        // Graphics are wrapped as an artifact so that, when tagged, they take no marked-content id
        // and produce no leaf.
        if (tagged_) content_.begin_artifact();
        content_.append_raw(g.content->bytes());
        if (tagged_) content_.end_marked_content();
        return {};
    }

    std::expected<void, BuildError> operator()(const Drawable::Text& t) {
        const text::TextObject& object = t.object();
        // The id is read before emit runs, because emit gets a pointer to counter_ when tagged;
        // the leaf is keyed to the value the text object starts at.
        const std::uint32_t mcid = counter_;
        auto runs =
            text::emit(object, content_, fonts_, subsets_, tagged_ ? &counter_ : nullptr, shapes_);
        // The stream is left partly written here; write_page_content passes the error up and drops
        // the writer.
        if (!runs) return std::unexpected(std::move(runs.error()));
        if (tagged_) {
            tagtree::Leaf leaf = leaf_at(object.tag, mcid);
            leaf.group_path = object.group_path;
            leaf.column = object.column;
            // The runs emit reports for this object become the leaf's runs.
            leaf.runs = std::move(*runs);
            leaves_.push_back(std::move(leaf));
        }
        return {};
    }

    std::expected<void, BuildError> operator()(const Drawable::Figure& f) {
        const PageItem::Figure& figure = *f.figure;
        // The resource name is "Im" followed by the image index; image 3, for example, is drawn as
        // "Im3".
        const std::string name = "Im" + std::to_string(figure.image);
        if (!tagged_) {
            content_.draw_image(name, figure.x, figure.y, figure.width, figure.height);
            return {};
        }
        // Post-increment: this figure takes the current id and the next drawable gets the one
        // after, so two figures on a page are 0 and 1.
        const std::uint32_t mcid = counter_++;
        content_.begin_marked_content(tag::name(tag::StructTag::Figure), static_cast<std::int32_t>(mcid));
        content_.draw_image(name, figure.x, figure.y, figure.width, figure.height);
        content_.end_marked_content();
        tagtree::Leaf leaf = leaf_at(tag::StructTag::Figure, mcid);
        leaf.alt = figure.alt;
        leaves_.push_back(std::move(leaf));
        return {};
    }

    // Callable only on an rvalue, because it moves the buffer and the leaves out of the writer.
    PageContent finish() && { return {std::move(content_).take(), std::move(leaves_)}; }

private:
    tagtree::Leaf leaf_at(tag::StructTag tag, std::uint32_t mcid) const {
        tagtree::Leaf leaf;
        leaf.tag = tag;
        leaf.mcid = static_cast<std::int32_t>(mcid);
        leaf.page_index = page_index_;
        return leaf;
    }

    std::span<const font::RegisteredFont> fonts_;
    const text::Subsets& subsets_;
    std::size_t page_index_;
    bool tagged_;
    fonts::shape::ShapeCache& shapes_;
    graphics::Content content_;
    std::uint32_t counter_ = 0;  // the page's next marked-content id
    std::vector<tagtree::Leaf> leaves_;
};

}  // namespace

std::expected<PageContent, BuildError> write_page_content(
    std::span<const Drawable> drawables, std::span<const font::RegisteredFont> fonts,
    const text::Subsets& subsets, std::size_t page_index, bool tagged,
    fonts::shape::ShapeCache& shapes, std::size_t expected_size) {
    PageWriter writer(fonts, subsets, page_index, tagged, shapes, expected_size);
    for (const Drawable& drawable : drawables) {
        // std::visit calls the operator() overload for whichever alternative the drawable holds;
        // the first error ends the loop.
        if (auto written = std::visit(writer, drawable.value); !written) {
            return std::unexpected(std::move(written.error()));
        }
    }
    return std::move(writer).finish();
}

}  // namespace folivant::pdf::serialize
