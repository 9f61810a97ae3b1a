#pragma once
// What PDF/A asks of optional content (layers): none at PDF/A-1; from
// PDF/A-2 on, configurations each named, the names distinct, without
// automatic state changes (/AS), and an /Order that lists every group,
// which conversion mends. An order shared by configurations is read once,
// and what the orders gain is bounded by what the file lists, so that a
// small file of many configurations and groups cannot grow into a large
// one.

#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "pdf/edit/pdfa_rules/plan_walk.hpp"

namespace folivant::pdf::edit::pdfa_rules {

class OptionalContentRules {
public:
    explicit OptionalContentRules(PlanWalk& walk) : walk_(walk) {}

    void on_catalog(const cos::object::Dict& catalog);
    // Once the walk is done (PDF/A-2 on).
    void mend_configurations();

private:
    std::vector<std::uint32_t> unordered_groups(const cos::object::Array* order,
                                                const std::set<std::uint32_t>& groups);
    cos::object::Dict* changed_config(std::string_view key, std::size_t index);
    cos::object::Object* mended_copy(std::uint32_t num);
    cos::object::Object* changeable(cos::object::Object* value);

    PlanWalk& walk_;
};

}  // namespace folivant::pdf::edit::pdfa_rules
