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

constexpr const char* numbers_exhausted_text = "object numbers exhausted: no number is left for a stamp font";

// New numbers for the fonts' objects. The number a Type0 dictionary leaves
// behind (it moves to the number reserved for it) goes to the next font.
class FontNumbers {
public:
    FontNumbers(const EditableDoc& doc, const Finalized& objects) : doc_(doc), objects_(objects) {
        // Above every reserved number too: a font registered after the last
        // object was made has its number above all objects.
        next_ = std::max<std::uint64_t>(objects.highest() + std::uint64_t{1}, doc.next_id);
        for (const StampFont& stamp : doc.stamp_fonts) next_ = std::max<std::uint64_t>(next_, stamp.obj_num + std::uint64_t{1});
    }

    std::optional<std::uint32_t> take() {
        if (left_) return std::exchange(left_, std::nullopt);
        return numbers_.take(next_, [this](parser::xref::NumberSet& in_use) {
            doc_.mark_numbers_in_use(in_use);
            for (const std::uint32_t num : objects_.numbers()) in_use.add(num);
        });
    }
    void leave(std::uint32_t num) { left_ = num; }

private:
    const EditableDoc& doc_;
    const Finalized& objects_;
    std::uint64_t next_ = 1;
    writer::NewNumbers numbers_;
    std::optional<std::uint32_t> left_;
};

// Holds the font's objects, numbered, until they are placed.
class NumberedSink final : public ObjectSink {
public:
    explicit NumberedSink(FontNumbers& numbers) : numbers_(numbers) {}
    Reference add(Object object) override {
        const auto num = numbers_.take();
        if (!num) {
            exhausted_ = true;
            return Reference{0, 0};
        }
        made_.emplace_back(*num, std::move(object));
        return Reference{*num, 0};
    }
    std::vector<std::pair<std::uint32_t, Object>>& made() { return made_; }
    bool exhausted() const { return exhausted_; }

private:
    FontNumbers& numbers_;
    std::vector<std::pair<std::uint32_t, Object>> made_;
    bool exhausted_ = false;
};

}  // namespace

std::expected<void, BuildError> embed_stamp_fonts(const EditableDoc& doc, font::EmbedOptions options,
                                                  Finalized& objects) {
    FontNumbers numbers(doc, objects);
    for (std::size_t index = 0; index < doc.stamp_fonts.size(); ++index) {
        const StampFont& stamp = doc.stamp_fonts[index];
        if (stamp.used.empty()) continue;
        const font::FontUsage usage{stamp.used, stamp.to_unicode};
        NumberedSink sink(numbers);
        auto built = font::build_font(sink, stamp.font, usage, index, options, font::CidKeys::FullFont);
        if (!built) return std::unexpected(BuildError{BuildError::Font{std::move(built.error())}});
        if (sink.exhausted()) return std::unexpected(BuildError{BuildError::Invalid{numbers_exhausted_text}});
        // The Type0 dictionary comes last and nothing among the font's
        // objects refers to it: it moves to the number pages already use,
        // and its own number is free for the next font.
        for (auto& [num, object] : sink.made()) {
            objects.put(num == built->font.num ? stamp.obj_num : num, std::move(object));
        }
        numbers.leave(built->font.num);
    }
    return {};
}

}  // namespace folivant::pdf::edit
