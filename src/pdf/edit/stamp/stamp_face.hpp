#pragma once
// A font registered for stamping as the face of a text appearance: its
// runs shaped into glyph ids, which the glyph record it is given keeps
// for embedding.

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "fonts/shape_cache.hpp"
#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/stamp/stamp_ops.hpp"
#include "pdf/fields/value_appearance.hpp"

namespace folivant::pdf::edit {

// The glyphs appearances show in a registered font, as its embedding
// records them.
struct GlyphUse {
    std::set<std::uint16_t> used;
    std::map<std::uint16_t, std::string> to_unicode;
};

class StampFace final : public fields::TextFace {
public:
    StampFace(const StampFont& font, GlyphUse& use, fonts::shape::ShapeCache& shapes)
        : font_(font), use_(use), shapes_(shapes) {}
    std::string_view resource() const override { return font_.name; }
    double width(std::string_view run, double size) const override {
        double sum = 0;
        for (const auto& glyph : shapes_.shape(font_.font, run, false)) sum += glyph.x_advance;
        return size * sum / std::max<double>(font_.font.units_per_em, 1);
    }
    std::string operand(std::string_view run) const override {
        return "<" + record_glyph_run(shapes_.shape(font_.font, run, false), run, use_.used, use_.to_unicode) + ">";
    }

private:
    const StampFont& font_;
    GlyphUse& use_;
    fonts::shape::ShapeCache& shapes_;
};

}  // namespace folivant::pdf::edit
