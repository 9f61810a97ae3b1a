/*
 * Records, per registered font, the glyphs shown and the text each glyph stands for, so that
 * embedding includes them. record_run records one shaped run; UsageCollector feeds it every shown
 * text run of each page, optionally failing first on a missing glyph, and keeps per-font flags so
 * runs adding nothing new are skipped.
 */
#include "pdf/serialize/font_usage.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

#include "cos/utf8.hpp"

namespace folivant::pdf::serialize {

namespace {

// Any byte that is not a continuation byte (10xxxxxx) starts a character; positions past the end
// do not count.
bool char_boundary(std::string_view text, std::size_t at) {
    if (at == 0 || at == text.size()) return true;
    if (at > text.size()) return false;
    return (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

}  // namespace

void record_run(font::FontUsage& usage, std::span<const fonts::shape::ShapedGlyph> glyphs,
                std::string_view text) {
    // Cluster values are byte offsets into text; sorted and deduplicated, each one opens a span
    // that runs to the next larger start.
    std::vector<std::uint32_t> starts;
    starts.reserve(glyphs.size());
    for (const auto& glyph : glyphs) starts.push_back(glyph.cluster);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());

    // Whether the cluster at the same index of `starts` has had its glyph.
    std::vector<bool> seen(starts.size(), false);
    for (const auto& glyph : glyphs) {
        usage.glyphs.insert(glyph.glyph_id);
        // Only a cluster's first glyph met gets its text: "fi" shaped as one glyph at cluster 0,
        // next start 2, gets "fi"; later glyphs of a cluster get no text.
        const auto at = std::lower_bound(starts.begin(), starts.end(), glyph.cluster);
        const auto index = static_cast<std::size_t>(at - starts.begin());
        if (seen[index]) continue;
        seen[index] = true;
        const auto next = at + 1;
        const std::size_t begin = glyph.cluster;
        const std::size_t end = next == starts.end() ? text.size() : *next;
        // Spans off character boundaries are skipped; try_emplace keeps the text a glyph got
        // first.
        if (!char_boundary(text, begin) || !char_boundary(text, end) || end < begin) continue;
        usage.text.try_emplace(glyph.glyph_id, text.substr(begin, end - begin));
    }
}

std::optional<std::string> missing_glyph(std::span<const fonts::shape::ShapedGlyph> glyphs,
                                         std::string_view text, font::FontId id,
                                         std::string_view font_name) {
    for (const auto& glyph : glyphs) {
        // A glyph id of 0 is taken as missing; only the first is reported.
        if (glyph.glyph_id != 0) continue;
        std::size_t pos = glyph.cluster;
        // An out-of-range cluster or an ill-formed character there is reported as U+FFFD.
        const auto c = pos < text.size() ? cos::utf8::decode_one(text, pos) : std::nullopt;
        const std::uint32_t code = c ? static_cast<std::uint32_t>(*c) : 0xFFFD;
        char hex[8] = {};
        const auto end = std::to_chars(hex, hex + sizeof hex, code, 16).ptr;
        std::string digits(hex, end);
        for (char& d : digits) d = static_cast<char>(std::toupper(static_cast<unsigned char>(d)));
        // Uppercased and padded to at least four digits: 0xE9 gives 00E9, 0x1F600 stays 1F600.
        if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
        return "font " + std::to_string(id) + " (" + std::string(font_name) +
               ") has no glyph for U+" + digits;
    }
    return std::nullopt;
}

UsageCollector::UsageCollector(std::span<const font::RegisteredFont> fonts, bool require_glyphs)
    : fonts_(fonts), require_glyphs_(require_glyphs), usage_(fonts.size()), settled_(fonts.size()) {}

std::expected<void, BuildError> UsageCollector::add_page(std::span<const Drawable> page,
                                                         fonts::shape::ShapeCache& shapes) {
    for (const Drawable& drawable : page) {
        const auto* text = std::get_if<Drawable::Text>(&drawable.value);
        if (!text) continue;
        for (const text::Action& action : text->object().actions) {
            const auto* run = std::get_if<text::Action::Show>(&action.value);
            if (!run) continue;
            // Font ids are checked here, which keeps the indexing of settled_ and usage_ below in
            // range.
            const fonts::font::Font* font = font::find_font(fonts_, run->font);
            if (!font) return std::unexpected(BuildError::unknown_font(run->font, fonts_.size()));
            const auto glyphs = shapes.shape(*font, run->text, run->right_to_left);
            // Stays empty until the font first records a run; a true entry means that glyph's text
            // is already recorded.
            std::vector<bool>& settled = settled_[run->font];
            // With `require_glyphs` a missing glyph fails before it is
            // recorded, so it is never settled and never skipped.
            const bool adds_nothing =
                !settled.empty() && std::all_of(glyphs.begin(), glyphs.end(), [&](const auto& g) {
                    return settled[g.glyph_id];
                });
            if (adds_nothing) continue;
            if (require_glyphs_) {
                if (auto missing =
                        missing_glyph(glyphs, run->text, run->font, font->postscript_name)) {
                    return std::unexpected(BuildError{BuildError::Invalid{std::move(*missing)}});
                }
            }
            font::FontUsage& usage = usage_[run->font];
            record_run(usage, glyphs, run->text);
            if (settled.empty()) settled.resize(std::size_t{1} << 16);
            for (const auto& glyph : glyphs) {
                // A glyph recorded without text, such as a later glyph of a cluster, stays
                // unsettled so a later run can still give it text.
                settled[glyph.glyph_id] = usage.text.contains(glyph.glyph_id);
            }
        }
    }
    return {};
}

}  // namespace folivant::pdf::serialize
