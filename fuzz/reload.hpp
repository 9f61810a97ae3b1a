#pragma once
// For the editing fuzzers: a saved file must load again, and its page count
// is what they compare.

#include <cstddef>
#include <utility>

#include "parser/reader/reader.hpp"
#include "pdf/edit/editable_doc.hpp"

namespace fuzz {

// The bytes read without a password and loaded as an editable document.
inline folivant::parser::error::Result<folivant::pdf::edit::EditableDoc> load_editable(folivant::cos::ByteView file) {
    using namespace folivant;
    auto reader = parser::reader::PdfReader::parse_with_password(file, {});
    if (!reader) return std::unexpected(std::move(reader.error()));
    return pdf::edit::EditableDoc::load(std::move(*reader));
}

inline std::size_t reloaded_page_count(const folivant::cos::Bytes& file) {
    auto doc = load_editable(file);
    if (!doc) __builtin_trap();
    return doc->pages.size();
}

}  // namespace fuzz
