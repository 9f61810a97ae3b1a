/*
 * Pulls the first file identifier out of a trailer dictionary and finds text in raw bytes,
 * answering with empty or none when the fact is absent.
 */
#include "parser/inspect/trailer.hpp"

namespace folivant::parser::inspect {

cos::Bytes trailer_id0(const cos::object::Dict& trailer) {
    const cos::object::Object* id = trailer.get("ID");
    const cos::object::Array* array = id != nullptr ? id->as_array() : nullptr;
    if (array == nullptr || array->empty()) return {};
    const cos::object::PdfString* first = array->front().as_string();
    if (first == nullptr) return {};
    return cos::to_bytes(first->bytes);
}

std::optional<std::size_t> find(cos::ByteView haystack, std::string_view needle) {
    // An empty needle matches at offset 0.
    const std::size_t at = cos::as_text(haystack).find(needle);
    if (at == std::string_view::npos) return std::nullopt;
    return at;
}

}  // namespace folivant::parser::inspect
