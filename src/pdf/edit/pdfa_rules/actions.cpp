/*
 * Checks each action the walk reaches against the kinds PDF/A forbids and the standard named
 * actions. It follows /Next chains and the outline tree, so every chained action and outline item
 * is read. The /AA test is shared with pages, annotations and fields.
 */
#include "pdf/edit/pdfa_rules/actions.hpp"

namespace folivant::pdf::edit::pdfa_rules {

namespace {

using cos::object::Dict;
using cos::object::Object;

constexpr std::string_view forbidden_actions[] = {"Launch",      "Sound", "Movie",     "ResetForm",
                                                  "ImportData",  "JavaScript", "Hide", "SetOCGState",
                                                  "Rendition",   "Trans", "GoTo3DView"};
constexpr std::string_view named_actions[] = {"NextPage", "PrevPage", "FirstPage", "LastPage"};

}  // namespace

// The key's presence alone refuses, whatever it holds.
void check_additional_actions(PlanWalk& walk, const Dict& dict, std::uint32_t holder) {
    if (dict.contains_key("AA")) walk.refuse("additional actions (/AA)", PlanWalk::object(holder));
}

void ActionRules::on_catalog(const Dict& catalog, std::uint32_t num) {
    const Dict* names = walk_.dict_at(catalog.get("Names"));
    if (names != nullptr && names->contains_key("JavaScript")) walk_.refuse("JavaScript", "the catalog");
    check_additional_actions(walk_, catalog, num);
}

void ActionRules::on_action(const Dict& action, std::uint32_t holder) {
    const auto kind = walk_.name_of(action.get("S"));
    const auto type = walk_.name_of(action.get("Type"));
    // Kinds are judged only when /Type is absent or /Action; another dictionary is not judged, but
    // its /Next is still followed.
    if (kind && (!type || *type == "Action")) {
        if (one_of(*kind, forbidden_actions)) {
            walk_.refuse("an action PDF/A does not allow (/" + std::string(*kind) + ")", PlanWalk::object(holder));
        } else if (*kind == "Named") {
            const auto named = walk_.name_of(action.get("N"));
            if (!named || !one_of(*named, named_actions)) {
                walk_.refuse("a named action of no standard", PlanWalk::object(holder));
            }
        }
    }
    const Object* next = action.get("Next");
    // /Next holds either one action or an array of them.
    if (walk_.array_at(next) != nullptr) {
        walk_.push_each(next, Role::Action, holder);
    } else {
        walk_.push(next, Role::Action, holder);
    }
}

// /First and /Next reach every item of the outline, and an item's /A is read as an action.
void ActionRules::on_outline(const Dict& outline, std::uint32_t holder) {
    walk_.push(outline.get("First"), Role::Outline, holder);
    walk_.push(outline.get("Next"), Role::Outline, holder);
    walk_.push(outline.get("A"), Role::Action, holder);
}

}  // namespace folivant::pdf::edit::pdfa_rules
