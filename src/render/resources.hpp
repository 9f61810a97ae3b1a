#pragma once
// The resources of one content stream (a page's or a form's), indexed once
// by category and name so that operators naming a resource find it without
// scanning the dictionaries each time.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "cos/object.hpp"
#include "parser/reader/reader.hpp"
#include "render/func.hpp"

namespace folivant::render {

enum class ResourceKind : std::uint8_t { ExtGState, ColorSpace, Pattern, Shading, XObject, Font, Properties };

class Resources {
public:
    // `dict` must outlive the index (it is a page's or the reader's).
    Resources(const parser::reader::PdfReader& reader, const cos::object::Dict* dict);

    // The entry named `name` in the category's dictionary, as it is stored
    // (a reference is not followed); null when there is none.
    const cos::object::Object* find(ResourceKind kind, std::string_view name) const;

    // The dictionary indexed; null when there is none.
    const cos::object::Dict* dict() const { return dict_; }

    // Functions parsed for this content, shared by its colour spaces and
    // shadings.
    func::FunctionCache* functions() const { return &functions_; }

private:
    using Index = std::unordered_map<std::string_view, const cos::object::Object*>;

    const Index& index(ResourceKind kind) const;

    const parser::reader::PdfReader& reader_;
    const cos::object::Dict* dict_;
    // Built on first use of each category.
    mutable std::array<std::optional<Index>, 7> indexes_;
    mutable func::FunctionCache functions_;
};

}  // namespace folivant::render
