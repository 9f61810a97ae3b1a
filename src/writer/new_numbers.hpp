#pragma once
// The one rule for the numbers of new objects, whatever adds them (edits of
// a document, complete saves, incremental updates, signatures): above every
// number the file or document uses or names, as long as that stays within
// the highest number readers take; past it, the lowest numbers that nothing
// uses or names. A number past the limit would be an object no reader
// finds.

#include <cstdint>
#include <functional>
#include <optional>

#include "cos/object.hpp"
#include "parser/xref/xref.hpp"

namespace folivant::writer {

using parser::xref::max_object_number;
using parser::xref::NumberSet;

// Marks every number in use or named.
using MarkInUse = std::function<void(NumberSet&)>;

class NewNumbers {
public:
    // The next new number: `next` (then advanced) while it is within
    // max_object_number, else the lowest number that `mark` leaves unmarked
    // and no earlier call gave. `mark` is called once, the first time the
    // numbers pass the limit. None when every number up to the limit is
    // taken. A caller that lowers `next` again starts a new NewNumbers.
    template <typename Next>
    std::optional<std::uint32_t> take(Next& next, const MarkInUse& mark) {
        if (next > max_object_number) return spare(mark);
        const auto num = static_cast<std::uint32_t>(next++);
        if (given_first_ == 0) given_first_ = num;
        given_last_ = num;
        return num;
    }

private:
    std::optional<std::uint32_t> spare(const MarkInUse& mark);

    // The numbers given from `next`: each of them is in use, whether or
    // not its object is made yet.
    std::uint32_t given_first_ = 0;
    std::uint32_t given_last_ = 0;
    std::optional<NumberSet> in_use_;
    std::uint32_t from_ = 1;
};

// Marks the number of every reference inside `object`, stream data aside.
void mark_references(const cos::object::Object& object, NumberSet& numbers);

}  // namespace folivant::writer
