// Text and fonts: the interpreter reaches them through these calls. They
// paint nothing yet.

#include "render/content.hpp"

namespace folivant::render::content {

void Renderer::show_text(std::string_view, gstate::GState&, TextPosition&) {}

void Renderer::show_text_array(const cos::object::Array&, gstate::GState&, TextPosition&) {}

std::shared_ptr<const font::LoadedFont> Renderer::load_font(std::string_view, const Resources&) { return nullptr; }

}  // namespace folivant::render::content
