#include "pdf/extract/font_info.hpp"

#include <algorithm>

#include "pdf/extract/page_source.hpp"

namespace folivant::pdf::extract {

using cos::object::Dict;
using cos::object::Object;

CodeTexts::CodeTexts(CodeMap map) {
    codes_.reserve(map.size());
    texts_.reserve(map.size());
    for (auto& [code, text] : map) {
        codes_.push_back(code);
        texts_.push_back(std::move(text));
    }
}

const std::string* CodeTexts::find(std::uint32_t code) const {
    const auto it = std::lower_bound(codes_.begin(), codes_.end(), code);
    if (it == codes_.end() || *it != code) return nullptr;
    return &texts_[static_cast<std::size_t>(it - codes_.begin())];
}

bool is_type0(const Dict& font) {
    const Object* subtype = font.get("Subtype");
    return subtype != nullptr && subtype->is_name("Type0");
}

CodeTexts to_unicode(const parser::reader::PdfReader& reader, const Dict& font) {
    const Object* entry = font.get("ToUnicode");
    if (entry == nullptr) return {};
    const auto* stream = reader.resolve(*entry).as_stream();
    if (stream == nullptr) return {};
    const auto data = decoded(reader, *stream);
    if (!data) return {};
    return CodeTexts(parse_cmap(*data));
}

}  // namespace folivant::pdf::extract
