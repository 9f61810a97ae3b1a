// Redacting the first page of arbitrary bytes loaded as an editable
// document, then saving it: no crash, no hang, bounded memory, and a save
// that succeeds reads back with as many pages.

#include <cstddef>
#include <cstdint>

#include "parser/reader/reader.hpp"
#include "pdf/edit/editable_doc.hpp"
#include "pdf/redact/redact.hpp"
#include "reload.hpp"

using namespace folivant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto reader = parser::reader::PdfReader::parse_with_password(cos::ByteView(data, size), {});
    if (!reader) return 0;
    auto doc = pdf::edit::EditableDoc::load(std::move(*reader));
    if (!doc) return 0;
    const auto done = pdf::redact::redact(*doc, 0, {{0, 0, 300, 400}, {500, 700, 100, 600}});
    if (!done || !*done) return 0;
    const auto bytes = doc->to_bytes();
    if (bytes && fuzz::reloaded_page_count(*bytes) != doc->pages.size()) __builtin_trap();
    return 0;
}
