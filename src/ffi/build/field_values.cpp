/*
 * Converts host form-field inputs: option text separated by line feeds becomes a list, and a
 * signed index becomes an optional one.
 */
#include "ffi/build/field_values.hpp"

namespace folivant::pdf_ffi::build {

std::vector<std::string> split_options(std::string_view text) {
    std::vector<std::string> options;
    for (;;) {
        const std::size_t end = text.find('\n');
        options.emplace_back(text.substr(0, end));
        // "a\nb\n" yields "a", "b" and "": the piece after the last line feed is always kept.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return options;
}

std::optional<std::size_t> selected_index(std::int32_t selected) {
    if (selected < 0) return std::nullopt;
    return static_cast<std::size_t>(selected);
}

}  // namespace folivant::pdf_ffi::build
