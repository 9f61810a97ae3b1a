/*
 * Writes one TextObject into a page's content stream. emit first checks that every Show names a
 * registered font. When given a counter, it opens the object's marked-content sequence, then
 * visits each Action with a Writer. The Writer turns each simple action into a single operator and
 * shapes Show runs into TJ arrays. emit and the Writer share one MCID counter, so ids are handed
 * out in write order: the object first, then each tagged run. The Writer collects the marks of the
 * tagged runs, and emit returns them once ET and EMC are written.
 */
#include "pdf/text/emit.hpp"

#include <cmath>
#include <string>

namespace folivant::pdf::text {

namespace {

using graphics::Content;
using graphics::TextPart;

// Returns the current value, then advances the counter. With the counter at 4, the object gets 4,
// its first tagged run gets 5, and the counter ends at 6.
std::int32_t take_mcid(std::uint32_t& counter) { return static_cast<std::int32_t>(counter++); }

std::optional<tag::StructTag> own_tag(const Action::Show& run) {
    // An absent tag and StructTag::None both mean the run opens no sequence of its own.
    if (!run.run_tag || *run.run_tag == tag::StructTag::None) return std::nullopt;
    return run.run_tag;
}

std::vector<TextPart> tj_parts(const fonts::font::Font& font, const fonts::font::Subset& subset,
                               std::span<const fonts::shape::ShapedGlyph> glyphs) {
    std::vector<TextPart> parts;
    cos::Bytes pending;
    // Each glyph takes two big-endian bytes, so reserving two per glyph avoids regrowth when no
    // adjustment splits the string.
    pending.reserve(2 * glyphs.size());
    for (const auto& glyph : glyphs) {
        // A glyph the subset has no new id for is written as code 0.
        const std::uint16_t code = subset.new_gid(glyph.glyph_id).value_or(0);
        pending.push_back(static_cast<std::uint8_t>(code >> 8));
        pending.push_back(static_cast<std::uint8_t>(code & 0xFF));
        // When the embedded width and the shaped advance differ, the bytes so far become one
        // string and the number follows. For example, width 600 and shaped 550 at 1000 units per
        // em gives 50, which pulls the next glyph back by 50 thousandths of the font size.
        const auto adj = adjustment(font.advance(glyph.glyph_id), glyph.x_advance, font.units_per_em);
        if (!adj) continue;
        parts.emplace_back(TextPart::Bytes{std::move(pending)});
        // Resets the moved-from buffer to a known empty state before more glyphs are appended.
        pending = {};
        parts.emplace_back(TextPart::Number{*adj});
    }
    // Flushes the glyphs after the last adjustment, or all of them when no adjustment was needed.
    if (!pending.empty()) parts.emplace_back(TextPart::Bytes{std::move(pending)});
    return parts;
}

// Visitor over Action::value. last_colour_ and marks_ carry over between the actions of one
// object, so a single Writer must serve the whole BT block.
class Writer {
public:
    Writer(Content& content, std::span<const font::RegisteredFont> fonts, const Subsets& subsets,
           std::uint32_t* counter, fonts::shape::ShapeCache& shapes)
        : content_(content), fonts_(fonts), subsets_(subsets), counter_(counter), shapes_(shapes) {}

    std::expected<void, BuildError> operator()(const Action::At& a) {
        content_.set_text_matrix(1, 0, 0, 1, a.x, a.y);
        return {};
    }
    std::expected<void, BuildError> operator()(const Action::NextLine&) {
        content_.next_line();
        return {};
    }
    std::expected<void, BuildError> operator()(const Action::Leading& a) {
        content_.set_leading(a.value);
        return {};
    }
    std::expected<void, BuildError> operator()(const Action::CharSpacing& a) {
        content_.set_char_spacing(a.value);
        return {};
    }
    std::expected<void, BuildError> operator()(const Action::Adjust& a) {
        // Written as a TJ array that holds only this number.
        const TextPart part{TextPart::Number{a.value}};
        content_.show_text_adjusted({&part, 1});
        return {};
    }
    std::expected<void, BuildError> operator()(const Action::Show& run);

    // Rvalue-qualified, so the marks are moved out once, after every action is written.
    std::vector<RunMark> take_marks() && { return std::move(marks_); }

private:
    Content& content_;
    std::span<const font::RegisteredFont> fonts_;
    const Subsets& subsets_;
    // Null in untagged documents; then no run is marked.
    std::uint32_t* counter_;
    fonts::shape::ShapeCache& shapes_;
    std::optional<Rgb> last_colour_;  // none until the first run is written
    std::vector<RunMark> marks_;
};

std::expected<void, BuildError> Writer::operator()(const Action::Show& run) {
    // Checked by emit before anything was written.
    const fonts::font::Font& font = *font::find_font(fonts_, run.font);
    const auto glyphs = shapes_.shape(font, run.text, run.right_to_left);
    const auto subset = subsets_.find(run.font);
    // A font with no subset embeds no glyphs, so a run that shapes to nothing is skipped quietly,
    // and any other run fails.
    if (subset == subsets_.end()) {
        if (glyphs.empty()) return {};
        return std::unexpected(BuildError{BuildError::Invalid{
            "font id " + std::to_string(run.font) + " shows glyphs but was not embedded"}});
    }

    // Runs are marked only when a counter exists. Each marked run nests inside the object's
    // sequence with the next id.
    const auto run_tag = counter_ ? own_tag(run) : std::nullopt;
    if (run_tag) {
        const std::int32_t mcid = take_mcid(*counter_);
        content_.begin_marked_content(tag::name(*run_tag), mcid);
        marks_.emplace_back(*run_tag, static_cast<std::uint32_t>(mcid));
    }
    // The resource name is "F" followed by the font id, e.g. font 3 becomes F3. It is set on every
    // run because each run carries its own font and size.
    content_.set_font("F" + std::to_string(run.font), run.size);
    const Rgb colour = run.colour.value_or(Rgb{0, 0, 0});
    // Fill colour is written only when it differs from the last one in this block. For example,
    // two black runs in a row produce a single rg.
    if (!last_colour_ || *last_colour_ != colour) {
        content_.set_fill_rgb(colour[0], colour[1], colour[2]);
        last_colour_ = colour;
    }
    const auto parts = tj_parts(font, subset->second, glyphs);
    content_.show_text_adjusted(parts);
    if (run_tag) content_.end_marked_content();
    return {};
}

}  // namespace

std::optional<double> adjustment(std::uint16_t advance, std::int32_t shaped,
                                 std::uint16_t units_per_em) {
    // The subtraction is done in 64 bits so that a shaped advance larger than the width gives a
    // negative difference, with no wraparound.
    const std::int64_t difference = std::int64_t{advance} - std::int64_t{shaped};
    const double adj = static_cast<double>(difference) * 1000.0 / units_per_em;
    // Negated so that NaN also yields none. Example: a difference of 1 at 2048 units per em gives
    // 0.49, which is none; a difference of 2 gives 0.98, which rounds to 1.
    if (!(std::fabs(adj) >= 0.5)) return std::nullopt;
    return std::round(adj);
}

std::expected<std::vector<RunMark>, BuildError> emit(const TextObject& object, Content& content,
                                                     std::span<const font::RegisteredFont> fonts,
                                                     const Subsets& subsets,
                                                     std::uint32_t* mcid_counter,
                                                     fonts::shape::ShapeCache& shapes) {
    // All font ids are checked before anything is written, so an unknown font leaves the content
    // untouched.
    for (const Action& action : object.actions) {
        const auto* run = std::get_if<Action::Show>(&action.value);
        if (run && !font::find_font(fonts, run->font)) {
            return std::unexpected(BuildError::unknown_font(run->font, fonts.size()));
        }
    }

    // The object's id is taken before BT and before any run's id.
    if (mcid_counter) content.begin_marked_content(tag::name(object.tag), take_mcid(*mcid_counter));
    content.begin_text();
    Writer writer(content, fonts, subsets, mcid_counter, shapes);
    for (const Action& action : object.actions) {
        // On a run's error, returns at once; ET and the object's EMC are then not written.
        if (auto written = std::visit(writer, action.value); !written) {
            return std::unexpected(std::move(written.error()));
        }
    }
    content.end_text();
    if (mcid_counter) content.end_marked_content();
    return std::move(writer).take_marks();
}

}  // namespace folivant::pdf::text
