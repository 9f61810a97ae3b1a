#pragma once
// What PDF/A asks of the graphics a document draws: graphics states
// without transfer functions, with halftones of the kinds it allows and
// rendering intents of the standard; no transparency at PDF/A-1 (soft
// masks, opacity, blend modes, transparency groups, 16-bit images); images
// and forms not interpolated, without alternates, OPI versions or
// PostScript. Patterns, shadings and forms lead on to what they draw.

#include <cstdint>

#include "pdf/edit/pdfa_rules/plan_walk.hpp"

namespace folivant::pdf::edit::pdfa_rules {

class GraphicsRules {
public:
    explicit GraphicsRules(PlanWalk& walk) : walk_(walk) {}

    void on_ext_gstate(const cos::object::Dict& state, std::uint32_t holder);
    void on_group(const cos::object::Dict& group, std::uint32_t holder);
    void on_pattern(const cos::object::Object& value, const cos::object::Dict& pattern, std::uint32_t holder);
    void on_shading(const cos::object::Dict& shading, std::uint32_t holder);
    void on_xobject(const cos::object::Object& value, const cos::object::Dict& xobject, std::uint32_t holder);
    void on_form(const cos::object::Object& value, const cos::object::Dict& form, std::uint32_t holder);

private:
    void check_halftone(const cos::object::Object* value, std::uint32_t holder);
    void on_image(const cos::object::Object& value, const cos::object::Dict& image, std::uint32_t holder);
    void mend_xobject(const cos::object::Dict& xobject, std::uint32_t holder);

    PlanWalk& walk_;
};

// A rendering intent, where one is given, is one of the four standard.
void check_intent(PlanWalk& walk, const cos::object::Object* intent, std::uint32_t holder);
bool standard_intent(std::string_view name);

// Opaque, and painted without blending: as PDF/A-1 wants graphics states
// and annotations.
bool plain_opacity(const PlanWalk& walk, const cos::object::Dict& dict);

void refuse_transparency(PlanWalk& walk, std::uint32_t num);

}  // namespace folivant::pdf::edit::pdfa_rules
