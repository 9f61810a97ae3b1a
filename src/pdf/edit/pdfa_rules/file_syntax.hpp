#pragma once
// What PDF/A asks of every object the file holds, wherever it stands and
// whether anything reaches it or not (a save writes them all, and
// validators read them all): stream filters of the standard, none
// encrypted, no data in external files, no LZW (which conversion
// re-encodes with Flate), and no chain of references that leads nowhere
// (written as null, which it is to readers).

#include <cstdint>

#include "pdf/edit/pdfa_rules/plan_walk.hpp"

namespace folivant::pdf::edit::pdfa_rules {

class FileSyntaxRules {
public:
    explicit FileSyntaxRules(PlanWalk& walk) : walk_(walk) {}

    void on_stored(std::uint32_t num, const cos::object::Object& object);

private:
    void check_filters(std::uint32_t num, const cos::object::Stream& stream);
    std::optional<cos::Bytes> reencode_lzw(std::uint32_t num, const cos::object::Stream& stream,
                                           cos::object::Dict& dict);

    PlanWalk& walk_;
};

// Whether a filter name is LZW's, in full or abbreviated.
bool is_lzw(std::string_view filter);

}  // namespace folivant::pdf::edit::pdfa_rules
