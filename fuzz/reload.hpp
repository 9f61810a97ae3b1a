#pragma once
// For the editing fuzzers: a saved file must load again, and its page count
// is what they compare.

#include <cstddef>

#include "parser/reader/reader.hpp"
#include "pdf/edit/editable_doc.hpp"

namespace fuzz {

inline std::size_t reloaded_page_count(const folivant::cos::Bytes& file) {
    using namespace folivant;
    auto reader = parser::reader::PdfReader::parse_with_password(file, {});
    if (!reader) __builtin_trap();
    auto doc = pdf::edit::EditableDoc::load(std::move(*reader));
    if (!doc) __builtin_trap();
    return doc->pages.size();
}

}  // namespace fuzz
