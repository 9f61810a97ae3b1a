#pragma once
// The graphics state of the content interpreter. Copying it (on q, and when
// nested content starts) is cheap: the clip chain, the font and the parts of
// the colour spaces are shared.

#include <cstdint>
#include <memory>
#include <vector>

#include "render/canvas/canvas.hpp"
#include "render/color.hpp"

namespace folivant::render::font {
class LoadedFont;
}

namespace folivant::render::gstate {

struct GState {
    std::vector<float> dash;
    color::ColorSpace fill_space{color::ColorSpace::Gray{}};
    color::ColorSpace stroke_space{color::ColorSpace::Gray{}};
    canvas::Matrix ctm;
    canvas::Clip clip;  // none: no clipping
    std::shared_ptr<const font::LoadedFont> font;
    color::Rgb fill_rgb{0, 0, 0};
    color::Rgb stroke_rgb{0, 0, 0};
    float line_width = 1;
    float miter_limit = 10;
    float dash_phase = 0;
    float fill_alpha = 1;
    float stroke_alpha = 1;
    // The opacity the innermost transparency group was drawn at (its fill
    // opacity, for a group is painted as a fill is): the group's objects
    // are painted one by one, so an opacity set within it, fill or stroke,
    // is painted times this.
    float group_alpha = 1;
    float font_size = 0;
    float char_spacing = 0;
    float word_spacing = 0;
    float horiz_scale = 1;
    float leading = 0;
    float rise = 0;
    canvas::LineCap line_cap = canvas::LineCap::Butt;
    canvas::LineJoin line_join = canvas::LineJoin::Miter;
    std::uint8_t render_mode = 0;
    canvas::BlendMode blend_mode = canvas::BlendMode::Normal;
    bool lost = false;  // restored from a level let go: what it paints is unknown
    // Within a colourless Type3 glyph (d1), which paints in the colour
    // current where it is shown: colour operators and images other than
    // image masks are ignored.
    bool colourless = false;
};

}  // namespace folivant::render::gstate
