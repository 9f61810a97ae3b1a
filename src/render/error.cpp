/*
 * Turns a RenderError into its display text: message() hands the held alternative to std::visit
 * with a visitor that has one overload per alternative, so an alternative added to the variant
 * without a matching overload here fails to compile.
 */
#include "render/error.hpp"

namespace folivant::render {

namespace {

struct Text {
    std::string operator()(const RenderError::NoMediaBox&) const { return "page has no usable MediaBox"; }
    std::string operator()(const RenderError::BitmapTooLarge& e) const {
        return "refusing to render a " + std::to_string(e.width) + "x" + std::to_string(e.height) + " bitmap";
    }
    std::string operator()(const RenderError::PixmapAllocFailed&) const {
        return "could not allocate the page pixmap";
    }
    // Parser errors and content refusals reuse their own message() texts, the first with a prefix
    // and the refusal as it stands.
    std::string operator()(const RenderError::ParseFailed& e) const { return "parser error: " + e.error.message(); }
    std::string operator()(const RenderError::PngEncodeFailed& e) const { return "PNG encode failed: " + e.message; }
    std::string operator()(const RenderError::TooMuchWork&) const {
        return "page content needs more work than one render allows";
    }
    std::string operator()(const RenderError::ContentRefused& e) const { return e.refusal.message(); }
};

}  // namespace

std::string RenderError::message() const { return std::visit(Text{}, value); }

}  // namespace folivant::render
