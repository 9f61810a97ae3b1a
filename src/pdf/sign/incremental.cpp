#include "pdf/sign/incremental.hpp"

#include <limits>

#include "writer/update.hpp"

namespace folivant::pdf::sign {

std::optional<std::size_t> find_startxref(cos::ByteView data) {
    const auto value = writer::last_startxref(data);
    if (!value || *value > std::numeric_limits<std::size_t>::max()) return std::nullopt;
    return static_cast<std::size_t>(*value);
}

SignResult<UpdateTarget> open_update_target(cos::ByteView pdf, std::string_view refusal) {
    auto opened = parser::reader::PdfReader::parse_with_password(pdf, {});
    if (!opened) return std::unexpected(SignError::parse(opened.error().message()));
    if (opened->security) return std::unexpected(SignError::structure(std::string(refusal)));
    const cos::object::Object* root_entry = opened->trailer.get("Root");
    const auto root = root_entry != nullptr ? root_entry->as_reference() : std::nullopt;
    if (!root) return std::unexpected(SignError::structure("no /Root"));
    const cos::object::Object* catalog = opened->get(root->num);
    if (catalog == nullptr || catalog->dict_like() == nullptr) {
        return std::unexpected(SignError::structure("catalog not a dict"));
    }
    cos::object::Dict copy = *catalog->dict_like();
    return UpdateTarget{std::move(*opened), *root, std::move(copy)};
}

}  // namespace folivant::pdf::sign
