#include "pdf/edit/stamp_fonts.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "pdf/edit/editable_doc.hpp"
#include "pdf/font.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::object::Object;
using cos::object::Reference;

// Numbers the font's objects from `next` on, holding them until they are
// placed.
class NumberedSink final : public ObjectSink {
public:
    explicit NumberedSink(std::uint32_t next) : next_(next) {}
    Reference add(Object object) override {
        made_.emplace_back(next_, std::move(object));
        return Reference{next_++, 0};
    }
    std::vector<std::pair<std::uint32_t, Object>>& made() { return made_; }

private:
    std::uint32_t next_;
    std::vector<std::pair<std::uint32_t, Object>> made_;
};

}  // namespace

std::expected<void, BuildError> embed_stamp_fonts(std::span<const StampFont> fonts, font::EmbedOptions options,
                                                  Finalized& objects, std::uint32_t first_free) {
    // Above every reserved number too: a font registered after the last
    // object was made has its number above all objects.
    std::uint32_t next = std::max(objects.highest(), first_free > 0 ? first_free - 1 : 0);
    for (const StampFont& stamp : fonts) next = std::max(next, stamp.obj_num);
    ++next;
    for (std::size_t index = 0; index < fonts.size(); ++index) {
        const StampFont& stamp = fonts[index];
        if (stamp.used.empty()) continue;
        const font::FontUsage usage{stamp.used, stamp.to_unicode};
        NumberedSink sink(next);
        auto built = font::build_font(sink, stamp.font, usage, index, options, font::CidKeys::FullFont);
        if (!built) return std::unexpected(BuildError{BuildError::Font{std::move(built.error())}});
        // The Type0 dictionary comes last and nothing among the font's
        // objects refers to it: it moves to the number pages already use,
        // and its own number is free for the next font.
        for (auto& [num, object] : sink.made()) {
            objects.put(num == built->font.num ? stamp.obj_num : num, std::move(object));
        }
        next = built->font.num;
    }
    return {};
}

}  // namespace folivant::pdf::edit
