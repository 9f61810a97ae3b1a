#pragma once
// What PDF/A asks of annotations and interactive forms: annotations of the
// kinds the level allows, printed and never hidden, with a normal
// appearance where the level wants one and no other; no transparency at
// PDF/A-1; no XFA; forms that ask for no appearances to be made; and a
// field tree whose kids and parents come to an end.

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "pdf/edit/pdfa_rules/plan_walk.hpp"

namespace folivant::pdf::edit::pdfa_rules {

class AnnotationRules {
public:
    explicit AnnotationRules(PlanWalk& walk) : walk_(walk) {}

    void on_catalog(const cos::object::Dict& catalog);
    void on_annotation(const cos::object::Dict& annotation, std::uint32_t holder);
    // Only the normal appearance stays: a stream, or streams by state.
    void on_appearance(const cos::object::Object& value, const cos::object::Dict& appearance, std::uint32_t holder);
    void on_form_dictionary(const cos::object::Dict& form, std::uint32_t holder);

private:
    void check_annotation(const cos::object::Dict& dict, std::string_view subtype, std::uint32_t num);
    bool zero_sized(const cos::object::Dict& annotation) const;
    void walk_fields(const cos::object::Object* fields, std::uint32_t holder);
    void check_parents(const cos::object::Dict& start, std::uint32_t holder);

    PlanWalk& walk_;
    std::unordered_set<const cos::object::Dict*> fields_seen_;
    std::unordered_map<const cos::object::Dict*, bool> parents_end_;
};

}  // namespace folivant::pdf::edit::pdfa_rules
