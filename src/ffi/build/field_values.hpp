#pragma once
// Form-field values as hosts pass them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folivant::pdf_ffi::build {

// The options of a drop-down from one text: every piece between line feeds
// is an option, so "" gives one empty option and a trailing line feed a
// trailing empty one; carriage returns stay in their option.
std::vector<std::string> split_options(std::string_view text);

// A host's selected index; negative means none.
std::optional<std::size_t> selected_index(std::int32_t selected);

}  // namespace folivant::pdf_ffi::build
