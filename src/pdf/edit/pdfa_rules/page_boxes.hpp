#pragma once
// What PDF/A-2 and later ask of page boxes: each between 3 and 14,400
// units wide and high. A box many pages share is judged once.

#include "pdf/edit/pdfa_rules/plan_walk.hpp"

namespace folivant::pdf::edit::pdfa_rules {

void check_page_boxes(PlanWalk& walk);

}  // namespace folivant::pdf::edit::pdfa_rules
