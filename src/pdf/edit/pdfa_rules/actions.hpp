#pragma once
// What PDF/A asks of actions: none of the kinds it forbids (launching,
// sounds, movies, JavaScript, form resets and imports, hiding, layers'
// states, renditions, transitions, 3D views), named actions only of the
// four standard, no additional actions (/AA) on the catalog, pages,
// annotations or fields, and no document JavaScript. Outlines and the
// /Next of actions lead on to more.

#include <cstdint>

#include "pdf/edit/pdfa_rules/plan_walk.hpp"

namespace folivant::pdf::edit::pdfa_rules {

class ActionRules {
public:
    explicit ActionRules(PlanWalk& walk) : walk_(walk) {}

    void on_catalog(const cos::object::Dict& catalog, std::uint32_t num);
    void on_action(const cos::object::Dict& action, std::uint32_t holder);
    void on_outline(const cos::object::Dict& outline, std::uint32_t holder);

private:
    PlanWalk& walk_;
};

// A catalog, page, annotation or field holds no additional actions.
void check_additional_actions(PlanWalk& walk, const cos::object::Dict& dict, std::uint32_t holder);

}  // namespace folivant::pdf::edit::pdfa_rules
