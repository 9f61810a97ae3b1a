/*
 * Writes a bookmark tree as the outline items of a new document, with no recursion. emit_level
 * keeps a stack of Frames, one for each open level. Each level's object numbers are reserved up
 * front so siblings can point Prev and Next at each other. A parent item is written only after all
 * its children, once its First, Last and Count are known. build reserves the outline root, emits
 * the top level under it and assigns the Outlines dictionary.
 */
#include "pdf/outline/outline.hpp"

#include <vector>

#include "cos/serialize.hpp"

namespace folivant::pdf::outline {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Null;
using cos::object::Object;
using cos::object::PdfString;
using cos::object::Reference;

namespace {

// One level in progress: its items' numbers are reserved before any item is
// written, so siblings can link to each other.
struct Frame {
    std::span<const Bookmark> level;
    Reference parent;
    std::vector<Reference> refs;
    std::size_t next = 0;   // the item to write next
    std::size_t total = 0;  // items written at this level and below
};

Frame open_level(writer::Document& doc, std::span<const Bookmark> level, Reference parent) {
    Frame frame{level, parent, {}, 0, 0};
    frame.refs.reserve(level.size());
    // Reserving every sibling first lets item j name item j + 1 as Next before j + 1 is written.
    for (std::size_t i = 0; i < level.size(); ++i) frame.refs.push_back(doc.reserve());
    return frame;
}

struct Targets {
    std::span<const Reference> pages;
    std::size_t page_count;
};

// Writes the frame's next item, whose children (if any) are already written.
void write_item(writer::Document& doc, Frame& frame, const LevelResult& children,
                const Targets& targets) {
    const std::size_t j = frame.next;
    const Bookmark& bookmark = frame.level[j];
    Dict item = Dict().with("Title", PdfString::text(bookmark.title)).with("Parent", frame.parent);
    if (j > 0) item.set("Prev", frame.refs[j - 1]);
    if (j + 1 < frame.refs.size()) item.set("Next", frame.refs[j + 1]);
    // Only an item with children gets First, Last and Count, and Count covers every descendant,
    // not just the direct children.
    if (children.first && children.last) {
        item.set("First", *children.first);
        item.set("Last", *children.last);
        item.set("Count", static_cast<std::int64_t>(children.count));
    }
    // A page index past either bound gets no Dest, so the item is written without a target.
    if (bookmark.page < targets.page_count && bookmark.page < targets.pages.size()) {
        const Object top = bookmark.y ? Object(cos::serialize::computed(*bookmark.y)) : Object(Null{});
        item.set("Dest", Array{targets.pages[bookmark.page], Name("XYZ"), Null{}, top, Null{}});
    }
    doc.assign(frame.refs[j], std::move(item));
    // For example, an item with two children, one of which has three of its own, receives a count
    // of 5 and adds 6 to its level's total.
    frame.total += children.count + 1;
    ++frame.next;
}

}  // namespace

LevelResult emit_level(writer::Document& doc, Reference parent, std::span<const Bookmark> level,
                       std::span<const Reference> pages, std::size_t page_count) {
    // An empty level writes nothing and reports no first or last item and a count of 0.
    if (level.empty()) return {};
    const Targets targets{pages, page_count};
    // The levels open from the outermost down to the one being written.
    std::vector<Frame> open;
    open.push_back(open_level(doc, level, parent));
    for (;;) {
        // Fetched anew on each pass, because pushing a frame may move the vector's elements and
        // leave an older reference dangling.
        Frame& frame = open.back();
        // A finished level reports its first item, last item and total. It is popped, and the item
        // that opened it is then written in the frame below, whose next still points at that item.
        if (frame.next == frame.level.size()) {
            const LevelResult done{frame.refs.front(), frame.refs.back(), frame.total};
            open.pop_back();
            if (open.empty()) return done;
            write_item(doc, open.back(), done, targets);
            continue;
        }
        const Bookmark& bookmark = frame.level[frame.next];
        if (bookmark.children.empty()) {
            write_item(doc, frame, LevelResult{}, targets);
        } else {
            // The child level opens under this item's reserved number. next is not advanced, so
            // the item itself is written once that level finishes.
            const Reference item = frame.refs[frame.next];
            open.push_back(open_level(doc, bookmark.children, item));
        }
    }
}

Reference build(writer::Document& doc, std::span<const Reference> pages, std::size_t page_count,
                std::span<const Bookmark> bookmarks) {
    const Reference root = doc.reserve();
    const LevelResult top = emit_level(doc, root, bookmarks, pages, page_count);
    Dict dict = Dict().with("Type", Name("Outlines"));
    if (top.first && top.last) {
        dict.set("First", *top.first);
        dict.set("Last", *top.last);
    }
    // Count is written even for an empty outline, as 0.
    dict.set("Count", static_cast<std::int64_t>(top.count));
    doc.assign(root, std::move(dict));
    return root;
}

}  // namespace folivant::pdf::outline
