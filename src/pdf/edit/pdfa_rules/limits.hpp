#pragma once
// The implementation limits PDF/A sets on what a file holds, as validators
// read them, by part: PDF/A-1 takes integers within 32 bits, reals within
// ±32767, strings of 65,535 bytes, names of 127 bytes, arrays of 8,191
// elements, dictionaries of 4,095 entries, graphics states nested 28 deep
// and DeviceN spaces of 8 colourants; PDF/A-2 and 3 the same integers,
// reals within ±3.403e38 and none closer to zero than ±1.175e-38 (but
// zero), strings of 32,767 bytes, names of 127 bytes, 28 nested graphics
// states and 32 colourants, and no bound on arrays and dictionaries;
// PDF/A-4 none.
//
// Objects are judged as the save writes them (a whole real is written as
// an integer), content as it is stored; names in content are not judged,
// which validators do not.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "parser/lexer.hpp"
#include "pdf/edit/pdfa_rules/plan_walk.hpp"

namespace folivant::pdf::edit::pdfa_rules {

struct LevelLimits {
    std::optional<std::int64_t> integer;  // largest; the smallest is one less than its negative
    std::optional<double> real;           // largest magnitude
    std::optional<double> tiny;           // smallest magnitude but zero
    std::optional<std::size_t> string;    // bytes
    std::optional<std::size_t> name;      // bytes
    std::optional<std::size_t> array;     // elements
    std::optional<std::size_t> dict;      // entries
    std::optional<std::size_t> nesting;   // of q
    std::optional<std::size_t> colourants;

    bool any() const { return integer.has_value(); }
};

LevelLimits level_limits(std::uint8_t part);

// Checks a value (and all it holds, without recursion) against the
// limits, refusing the first fault of each kind at `where`.
class ValueLimits {
public:
    ValueLimits(PlanWalk& walk, const LevelLimits& limits) : walk_(walk), limits_(limits) {}

    // A value of the saved file, as the save writes it.
    void check(const cos::object::Object& value, const std::string& where);
    // A number or string of content, as it is stored; false for a number
    // past the level's integers or reals, which the caller may split.
    bool check_token(const parser::lexer::Token& token, const std::string& where);

    void integer(std::int64_t value, const std::string& where);
    void real(double value, const std::string& where);
    void string(std::size_t bytes, const std::string& where);
    void name(std::size_t bytes, const std::string& where);
    void array(std::size_t elements, const std::string& where);
    void dict(std::size_t entries, const std::string& where);
    void nesting(std::size_t depth, const std::string& where);

private:
    PlanWalk& walk_;
    const LevelLimits& limits_;
};

class LimitRules {
public:
    explicit LimitRules(PlanWalk& walk) : walk_(walk), limits_(level_limits(walk.part())), values_(walk, limits_) {}

    const LevelLimits& limits() const { return limits_; }
    ValueLimits& values() { return values_; }

    // A DeviceN (or NChannel) colour space's colourants.
    void check_colourants(std::size_t count, std::uint32_t holder);
    // Everything the saved file holds, once the plan is made: the
    // document's objects as mended, the values edits set, the information
    // entries and identifier that conversion writes, and the page tree the
    // save writes.
    void check_saved();

private:
    PlanWalk& walk_;
    LevelLimits limits_;
    ValueLimits values_;
};

// The limits of one run of content (a page's streams, or a form): its
// numbers, strings, arrays and dictionaries, and how deep it nests q.
class ContentLimits {
public:
    ContentLimits(ValueLimits& values, const LevelLimits& limits) : values_(values), limits_(limits) {}

    // A stream of the run, read the first time: its tokens and the
    // dictionaries of its inline images. `oversized` tells whether a
    // number past the level's integers or reals was met.
    void start(std::uint32_t num);
    void token(const parser::lexer::Token& token);
    void op(std::string_view op);
    void inline_image(const cos::object::Dict& dict);
    bool oversized() const { return oversized_; }

private:
    ValueLimits& values_;
    const LevelLimits& limits_;
    std::string where_;
    std::vector<std::size_t> counts_;  // of the arrays and dictionaries open
    std::vector<bool> is_dict_;
    std::size_t depth_ = 0;  // of q, across the run
    bool oversized_ = false;
};

}  // namespace folivant::pdf::edit::pdfa_rules
