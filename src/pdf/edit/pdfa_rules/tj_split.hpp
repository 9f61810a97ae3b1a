#pragma once
// Numbers past the level's limits in content, split where every reader
// draws the same: an adjustment of a TJ array past the limit becomes
// several in a row that add up to it (readers move by each in turn), the
// first ones at the limit and the last the rest, written exactly as the
// digits read. No other number can be split.

#include <optional>

#include "cos/bytes.hpp"
#include "pdf/edit/pdfa_rules/limits.hpp"

namespace folivant::pdf::edit::pdfa_rules {

// The content with every adjustment of a TJ array past the limits split;
// none when a number past them stands elsewhere, or is written in a form
// that cannot be split exactly.
std::optional<cos::Bytes> split_tj_numbers(cos::ByteView content, const LevelLimits& limits);

}  // namespace folivant::pdf::edit::pdfa_rules
