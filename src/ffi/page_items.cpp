// Text, paragraphs, figures and links on the last page of a new document.
// Each converts its string before it looks at the handle.

#include <string>
#include <utility>

#include "ffi/build/handle.hpp"
#include "ffi/convert.hpp"
#include "ffi/guard.hpp"
#include "folivant.h"
#include "pdf/tag/struct_tag.hpp"

using folivant::pdf_ffi::code;
using folivant::pdf_ffi::cstr;
using folivant::pdf_ffi::guard;
namespace build = folivant::pdf_ffi::build;
namespace pdf = folivant::pdf;

extern "C" {

// The page hands back a text object for this font id and size. heading_level picks its tag, and
// the object gets a position and its own copy of the string.
PDF_API int32_t pdf_page_show_text(PdfDocument* doc, int32_t font_id, const char* text, uint32_t heading_level,
                                   double size, double x, double y) noexcept {
    return guard([&] {
        auto t = cstr(text, "pdf_page_show_text");
        if (!t) return code(t.error());
        auto page = build::last_page(doc, "pdf_page_show_text");
        if (!page) return code(page.error());
        pdf::text::TextObject& object = (*page)->text(build::model_id(font_id), size);
        object.tag = pdf::tag::heading(heading_level);
        object.at(x, y).show(std::string(*t));
        return build::done();
    });
}

PDF_API int32_t pdf_page_paragraph(PdfDocument* doc, int32_t font_id, int32_t align, const char* text, double size,
                                   double x, double y, double width) noexcept {
    return guard([&] {
        auto t = cstr(text, "pdf_page_paragraph");
        if (!t) return code(t.error());
        auto page = build::last_page(doc, "pdf_page_paragraph");
        if (!page) return code(page.error());
        const auto font = build::model_id(font_id);
        pdf::paragraph::Paragraph paragraph;
        // A single run carries the whole string in one font and size, with its first field left
        // empty.
        paragraph.runs.push_back(pdf::paragraph::Run{std::nullopt, font, size, std::string(*t)});
        paragraph.x = x;
        paragraph.y = y;
        paragraph.width = width;
        // Line spacing is fixed at 1.4 times the font size, so size 10 gives a leading of 14.
        paragraph.leading = 1.4 * size;
        // align is the host's raw code, turned into an alignment by text_align_from_code.
        paragraph.align = folivant::text_align_from_code(align);
        // The font and size go on the paragraph as well as on its run.
        paragraph.font = font;
        paragraph.size = size;
        (*page)->paragraph(std::move(paragraph));
        return build::done();
    });
}

PDF_API int32_t pdf_page_figure(PdfDocument* doc, int32_t image_id, const char* alt, double x, double y,
                                double width, double height) noexcept {
    return guard([&] {
        auto a = cstr(alt, "pdf_page_figure");
        if (!a) return code(a.error());
        auto page = build::last_page(doc, "pdf_page_figure");
        if (!page) return code(page.error());
        const auto image = build::model_id(image_id);
        (*page)->images.insert(image);
        (*page)->items.emplace_back(pdf::PageItem::Figure{std::string(*a), image, x, y, width, height});
        return build::done();
    });
}

PDF_API int32_t pdf_page_link_uri(PdfDocument* doc, const char* uri, double x0, double y0, double x1,
                                  double y1) noexcept {
    return guard([&] {
        auto u = cstr(uri, "pdf_page_link_uri");
        if (!u) return code(u.error());
        auto page = build::last_page(doc, "pdf_page_link_uri");
        if (!page) return code(page.error());
        (*page)->links.push_back(pdf::LinkAnnot{pdf::LinkTarget::Uri{std::string(*u)}, {x0, y0, x1, y1}});
        return build::done();
    });
}

// There is no string to convert, so the handle is the only check here. Any non-zero has_y passes y
// as the target height; zero leaves it unset. page_index is passed on without a range check in
// this function.
PDF_API int32_t pdf_page_link_to_page(PdfDocument* doc, size_t page_index, int32_t has_y, double x0, double y0,
                                      double x1, double y1, double y) noexcept {
    return guard([&] {
        auto page = build::last_page(doc, "pdf_page_link_to_page");
        if (!page) return code(page.error());
        (*page)->link_to_page({x0, y0, x1, y1}, page_index, has_y != 0 ? std::optional<double>(y) : std::nullopt);
        return build::done();
    });
}

}  // extern "C"
