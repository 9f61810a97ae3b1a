// Text, fonts, images and form XObjects: the interpreter reaches them
// through these calls. They paint nothing yet; until they do, pages render
// their vector graphics and shadings alone.

#include "render/content.hpp"

namespace folivant::render::content {

void Renderer::show_text(std::string_view, gstate::GState&, TextPosition&) {}

void Renderer::show_text_array(const cos::object::Array&, gstate::GState&, TextPosition&) {}

std::shared_ptr<const font::LoadedFont> Renderer::load_font(std::string_view, const Resources&) { return nullptr; }

void Renderer::do_xobject(std::string_view, const Resources&, const gstate::GState&, std::uint32_t) {}

void Renderer::draw_inline_image(const cos::object::Dict&, cos::ByteView, const Resources&, const gstate::GState&) {}

}  // namespace folivant::render::content
