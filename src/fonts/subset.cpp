// Font::subset: HarfBuzz's subsetter makes the program, then the glyphs are
// put in the order the caller asked for.

#include <hb-subset.h>
#include <hb.h>

#include <memory>
#include <vector>

#include "fonts/font.hpp"
#include "fonts/renumber.hpp"
#include "fonts/sfnt.hpp"

namespace folivant::fonts::font {

namespace {

using sfnt::tag;

struct InputCloser {
    void operator()(hb_subset_input_t* p) const noexcept { hb_subset_input_destroy(p); }
};
struct PlanCloser {
    void operator()(hb_subset_plan_t* p) const noexcept { hb_subset_plan_destroy(p); }
};
struct FaceCloser {
    void operator()(hb_face_t* p) const noexcept { hb_face_destroy(p); }
};
struct BlobCloser {
    void operator()(hb_blob_t* p) const noexcept { hb_blob_destroy(p); }
};

const std::string kFailed = "subsetting of font failed";

// The tables a subset program keeps: those that hold no glyph ids, and the
// outlines and metrics that the renumbering pass rewrites. Layout, colour
// and math tables would only pull further glyphs in; variations are dropped
// so that the program is the default instance; character maps and vertical
// metrics are not used by an embedded composite font.
bool kept(hb_tag_t t) {
    for (const char* name : {"head", "hhea", "maxp", "OS/2", "name", "post", "cvt ", "fpgm",
                             "prep", "gasp", "glyf", "loca", "hmtx", "CFF "}) {
        if (t == tag(name)) return true;
    }
    return false;
}

std::unique_ptr<hb_subset_input_t, InputCloser> make_input(hb_face_t* face,
                                                           const std::vector<std::uint16_t>& order) {
    std::unique_ptr<hb_subset_input_t, InputCloser> input(hb_subset_input_create_or_fail());
    if (!input) return input;
    hb_set_t* drop = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
    hb_set_clear(drop);
    unsigned count = hb_face_get_table_tags(face, 0, nullptr, nullptr);
    std::vector<hb_tag_t> tags(count);
    hb_face_get_table_tags(face, 0, &count, tags.data());
    for (hb_tag_t t : tags) {
        if (!kept(t)) hb_set_add(drop, t);
    }
    hb_set_t* glyphs = hb_subset_input_glyph_set(input.get());
    for (std::uint16_t g : order) hb_set_add(glyphs, g);
    // The .notdef outline is what a reader shows for a missing glyph.
    hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
    return input;
}

// The subsetter numbers the glyphs it keeps in ascending full-font order;
// the wanted order is `order` first, then the glyphs it added, in its order.
std::vector<std::uint16_t> wanted_order(const hb_map_t* old_to_hb, unsigned full_glyphs,
                                        const std::vector<std::uint16_t>& order,
                                        std::vector<bool>& requested) {
    const unsigned kept_count = hb_map_get_population(old_to_hb);
    std::vector<std::uint16_t> old_at_hb(kept_count, 0xFFFF);
    for (unsigned old = 0; old < full_glyphs; ++old) {
        const unsigned id = hb_map_get(old_to_hb, old);
        if (id != HB_MAP_VALUE_INVALID && id < kept_count) old_at_hb[id] = static_cast<std::uint16_t>(old);
    }
    std::vector<std::uint16_t> hb_at_new;
    hb_at_new.reserve(kept_count);
    for (std::uint16_t old : order) {
        const unsigned id = hb_map_get(old_to_hb, old);
        if (id == HB_MAP_VALUE_INVALID || id >= kept_count || old >= requested.size()) return {};
        hb_at_new.push_back(static_cast<std::uint16_t>(id));
        requested[old] = true;
    }
    for (unsigned id = 0; id < kept_count; ++id) {
        if (old_at_hb[id] == 0xFFFF) return {};
        if (!requested[old_at_hb[id]]) hb_at_new.push_back(static_cast<std::uint16_t>(id));
    }
    return hb_at_new;
}

std::expected<cos::Bytes, std::string> make_program(hb_face_t* face,
                                                    const std::vector<std::uint16_t>& order) {
    auto input = make_input(face, order);
    if (!input) return std::unexpected(kFailed);
    std::unique_ptr<hb_subset_plan_t, PlanCloser> plan(
        hb_subset_plan_create_or_fail(face, input.get()));
    if (!plan) return std::unexpected(kFailed);

    const unsigned full_glyphs = hb_face_get_glyph_count(face);
    std::vector<bool> requested(full_glyphs, false);
    const auto hb_at_new = wanted_order(hb_subset_plan_old_to_new_glyph_mapping(plan.get()),
                                        full_glyphs, order, requested);
    if (hb_at_new.empty()) return std::unexpected(kFailed);

    std::unique_ptr<hb_face_t, FaceCloser> result(hb_subset_plan_execute_or_fail(plan.get()));
    if (!result) return std::unexpected(kFailed);
    std::unique_ptr<hb_blob_t, BlobCloser> blob(hb_face_reference_blob(result.get()));
    unsigned length = 0;
    const char* bytes = hb_blob_get_data(blob.get(), &length);
    if (bytes == nullptr || length == 0) return std::unexpected(kFailed);
    return renumber::reorder_glyphs(
        cos::ByteView(reinterpret_cast<const std::uint8_t*>(bytes), length), hb_at_new);
}

}  // namespace

std::expected<Subset, FontError> Font::subset(std::span<const std::uint16_t> glyphs) const {
    // Only fonts whose outlines the renumbering pass knows can be embedded.
    const auto dir = sfnt::Directory::parse(data(), face_index);
    if (!dir) return std::unexpected(FontError::subset("malformed font"));
    const bool truetype = dir->has(tag("glyf")) && dir->has(tag("loca"));
    if (!truetype && !dir->has(tag("CFF "))) {
        return std::unexpected(FontError::subset(dir->has(tag("CFF2")) ? "unsupported feature in font"
                                                                        : "unknown font kind"));
    }

    Subset subset;
    subset.old_to_new[0] = 0;
    subset.new_to_old[0] = 0;
    std::vector<std::uint16_t> order{0};
    for (std::uint16_t g : glyphs) {
        // A glyph id the font does not have cannot be embedded; it stays
        // unmapped and shows as .notdef.
        if (g >= num_glyphs || subset.old_to_new.contains(g)) continue;
        const auto id = static_cast<std::uint16_t>(order.size());
        subset.old_to_new[g] = id;
        subset.new_to_old[id] = g;
        order.push_back(g);
    }
    subset.glyph_count = static_cast<std::uint16_t>(order.size());

    auto program = make_program(hb_font_get_face(shaping_font()), order);
    if (!program) return std::unexpected(FontError::subset(program.error()));
    // The subsetter drops a table it fails to subset and still succeeds;
    // a program without its outlines, or one that does not load again, is
    // a failure here rather than a broken font in a file.
    const auto out = sfnt::Directory::parse(*program, 0);
    if (!out || !out->has(truetype ? tag("glyf") : tag("CFF "))) {
        return std::unexpected(
            FontError::subset(truetype ? kFailed : "processing CFF table failed"));
    }
    const auto reloaded = Font::from_bytes(*program);
    if (!reloaded || reloaded->num_glyphs < subset.glyph_count) {
        return std::unexpected(FontError::subset(kFailed));
    }
    subset.data = std::move(*program);
    return subset;
}

}  // namespace folivant::fonts::font
