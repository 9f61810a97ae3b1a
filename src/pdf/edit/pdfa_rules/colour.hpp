#pragma once
// What PDF/A asks of colour: no DeviceCMYK (the output intent conversion
// writes is sRGB), colour spaces and functions that come to an end, and
// ICC profiles, in colour spaces and output intents, of the version,
// device class and colour space the level allows, agreeing with the
// components the colour space gives them (a missing /N is read from the
// profile), DeviceN spaces of no more colourants than the level's limit.

#include <cstdint>
#include <set>
#include <utility>

#include "pdf/edit/pdfa_rules/limits.hpp"
#include "pdf/edit/pdfa_rules/plan_walk.hpp"
#include "pdf/edit/self_containing.hpp"

namespace folivant::pdf::edit::pdfa_rules {

class ColourRules {
public:
    ColourRules(PlanWalk& walk, LimitRules& limits) : walk_(walk), limits_(limits), self_(walk.chains()) {}

    void on_color_space(const cos::object::Object& space, std::uint32_t holder, bool whole);
    // A function, or a list of functions standing for one.
    void on_function(const cos::object::Object& function, std::uint32_t holder, bool whole);
    void on_output_intent(const cos::object::Dict& intent, std::uint32_t holder);
    // The profiles met, once the walk is done.
    void check_profiles();

private:
    void check_profile(std::uint32_t num, bool output);

    PlanWalk& walk_;
    LimitRules& limits_;
    SelfContaining self_;
    // ICC profile streams, by number and whether an output intent names them.
    std::set<std::pair<std::uint32_t, bool>> profiles_;
};

void refuse_cmyk(PlanWalk& walk, std::uint32_t num);

}  // namespace folivant::pdf::edit::pdfa_rules
