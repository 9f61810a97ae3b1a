// Editable documents: registering stamp fonts and stamping text, masked
// text and paragraphs.

#include <cmath>
#include <optional>
#include <string>

#include "ffi/build/image_file.hpp"
#include "ffi/convert.hpp"
#include "ffi/editable/handle.hpp"
#include "ffi/editable/stamp_args.hpp"
#include "ffi/guard.hpp"
#include "ffi/last_error.hpp"
#include "folivant.h"

namespace {

using namespace folivant;
using pdf::Rgb;
using pdf::edit::BoxVAlign;
using pdf::edit::EditableDoc;
using pdf::edit::TextAnchor;
using pdf_ffi::code;
using pdf_ffi::fail;
using pdf_ffi::PdfStatus;
namespace editable = pdf_ffi::editable;
namespace stamp = pdf_ffi::editable::stamp;

// The document returns the new font's index as a size_t. It is cast to int32_t and written through
// write_id, and that index is the font argument later exports take.
int32_t register_font(EditableDoc& doc, fonts::font::Font font, int32_t* out_id) {
    const std::size_t id = doc.register_stamp_font(std::move(font));
    return pdf_ffi::build::write_id(out_id, static_cast<int32_t>(id));
}

// A Helvetica stamp (font negative) of text no embedded font shows, on a
// document that claims PDF/A: why it is refused.
std::optional<std::string> helvetica_fault(EditableDoc& doc, int32_t font, std::string_view text) {
    if (font >= 0) return std::nullopt;
    const auto stand_in = doc.helvetica_stand_in(text);
    return stand_in ? std::nullopt : std::optional(stand_in.error());
}

// A line of text in Helvetica (font negative) or a registered font.
bool place_line(EditableDoc& doc, std::size_t page, std::string_view text, Rgb colour, uint32_t align,
                uint32_t anchor, int32_t font, double x, double y, double size, double rotation) {
    // align goes through text_align_from_code and anchor through stamp::anchor, where codes above
    // 4 become Baseline.
    const auto a = text_align_from_code(align);
    const auto k = stamp::anchor(anchor);
    // A negative font draws in Helvetica. Any other value is used as the registered-font index,
    // unchecked here.
    if (font < 0) return doc.place_text_anchored(page, text, colour, a, x, y, size, rotation, k);
    return doc.place_text_with_font_anchored(page, text, colour, a, x, y, size, rotation,
                                             static_cast<std::size_t>(font), k);
}

// Groups the box geometry and font size so the masked exports pass one value instead of five.
struct Box {
    double x, y, w, h, size;
};

// The caller's valign and padding reach the document as given. Only use_padding is derived here,
// and the font choice follows the same negative-means-Helvetica rule as place_line.
bool place_masked(EditableDoc& doc, std::size_t page, std::string_view text, uint32_t align, BoxVAlign valign,
                  int32_t font, const Box& box, Rgb text_colour, Rgb box_colour, double padding) {
    // A negative padding, such as the -1 the simpler exports pass, or NaN turns padding off. A
    // padding of 0 stays on, with zero width.
    const bool use_padding = padding >= 0;  // false for NaN
    const auto a = text_align_from_code(align);
    if (font < 0) {
        // The Helvetica and registered-font paths take the same box and padding; the font index is
        // passed to the document unchecked.
        return doc.masked_text_padded(page, text, text_colour, box_colour, box.x, box.y, box.w, box.h,
                                      box.size, padding, a, valign, use_padding);
    }
    return doc.masked_text_with_font_padded(page, text, text_colour, box_colour, box.x, box.y, box.w,
                                            box.h, box.size, padding, a, static_cast<std::size_t>(font), valign,
                                            use_padding);
}

// Position, wrap width, size, colour and layout limits of a paragraph, gathered for
// place_paragraph.
struct Paragraph {
    double x, y, width, size;
    Rgb colour;
    double max_height, line_spacing, rotation;
};

// Returns the document's result unchanged; paragraph_done treats an empty optional as nothing
// placed.
std::optional<pdf::edit::ParagraphResult> place_paragraph(EditableDoc& doc, std::size_t page, std::string_view text,
                                                          uint32_t align, TextAnchor anchor, int32_t font,
                                                          const Paragraph& p) {
    // A positive max_height turns fitting on. 0, negatives and NaN lay out the paragraph without
    // it.
    const bool fit = p.max_height > 0;
    // A spacing of 0, a negative one or NaN falls back to 1.0, while 1.5 passes through unchanged.
    const double spacing = p.line_spacing > 0 ? p.line_spacing : 1.0;
    const auto a = text_align_from_code(align);
    // A negative font lays the paragraph out in Helvetica; otherwise the registered font at that
    // index is used.
    if (font < 0) {
        return doc.place_paragraph_anchored(page, text, p.colour, p.x, p.y, p.width, p.size,
                                            p.max_height, spacing, p.rotation, a, fit, anchor);
    }
    return doc.place_paragraph_with_font_anchored(page, text, p.colour, p.x, p.y, p.width, p.size,
                                                  p.max_height, spacing, p.rotation, a,
                                                  static_cast<std::size_t>(font), fit, anchor);
}

// Each out-parameter is written only when the host passed one, so NULL height or lines are
// allowed.
int32_t paragraph_done(const std::optional<pdf::edit::ParagraphResult>& result, double* height, int32_t* lines,
                       int32_t* placed) {
    // An empty result means nothing was placed. Height and lines become 0 and placed becomes 0,
    // yet the call still returns Ok.
    if (height != nullptr) *height = result ? result->height : 0.0;
    // A result of 3 lines gives 3, while a count above INT32_MAX stops at INT32_MAX instead of
    // wrapping negative.
    if (lines != nullptr) *lines = result ? static_cast<int32_t>(std::min<std::size_t>(result->lines, INT32_MAX)) : 0;
    return stamp::done(placed, result.has_value());
}

}  // namespace

extern "C" {

PDF_API int32_t pdf_editable_add_font(PdfEditable* doc, const uint8_t* data, size_t len, int32_t* out_id) noexcept {
    return pdf_ffi::guard([&] {
        // The handle is resolved before the font bytes are read, so a NULL handle fails without
        // parsing.
        auto d = editable::document(doc, "pdf_editable_add_font");
        if (!d) return code(d.error());
        auto font = fonts::font::Font::from_bytes(pdf_ffi::byte_copy(data, len));
        // A font that does not parse returns Font and registers nothing.
        if (!font) return fail(PdfStatus::Font, "font load failed: " + font.error().message());
        return register_font(**d, std::move(*font), out_id);
    });
}

PDF_API int32_t pdf_editable_add_font_file(PdfEditable* doc, const char* path, int32_t* out_id) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_add_font_file");
        if (!d) return code(d.error());
        const auto p = pdf_ffi::cstr(path, "pdf_editable_add_font_file:path");
        if (!p) return code(p.error());
        // The path is copied into a string so it can be both opened and quoted in the failure
        // message.
        const std::string file(*p);
        auto font = pdf_ffi::build::font_from_file(file);
        if (!font) return fail(PdfStatus::Font, "font load failed for '" + file + "': " + font.error().message());
        return register_font(**d, std::move(*font), out_id);
    });
}

PDF_API int32_t pdf_editable_set_stamp_space(PdfEditable* doc, int32_t on) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_set_stamp_space");
        if (!d) return code(d.error());
        (*d)->stamp_space = on == 1;
        // Only 1 turns stamp_space on; 0, 2 and -1 all turn it off. The flag is only stored here,
        // and done gets NULL, so it just clears the slot and returns Ok.
        return stamp::done(nullptr, true);
    });
}

PDF_API int32_t pdf_editable_place_text(PdfEditable* doc, int32_t page, const char* text, double x, double y,
                                        double size, double r, double g, double b, double rotation,
                                        int32_t* placed) noexcept {
    return pdf_ffi::guard([&] {
        // Checks run in a fixed order: handle, text, page, then the Helvetica check. A NULL text
        // is therefore reported even when the page is also out of range.
        auto d = editable::document(doc, "pdf_editable_place_text");
        if (!d) return code(d.error());
        const auto t = pdf_ffi::cstr(text, "place_text:text");
        // A NULL text returns its code without touching placed.
        if (!t) return code(t.error());
        const auto p = stamp::page(**d, page, "pdf_editable_place_text", placed);
        if (!p) return p.error();
        if (auto fault = helvetica_fault(**d, -1, *t)) return stamp::refused(placed, "place_text", *fault);
        return stamp::done(placed, place_line(**d, *p, *t, {r, g, b}, 0, 0, -1, x, y, size, rotation));
    });
}

PDF_API int32_t pdf_editable_place_text_aligned(PdfEditable* doc, int32_t page, const char* text, uint32_t align,
                                                double x, double y, double size, double r, double g, double b,
                                                double rotation, int32_t* placed) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_place_text_aligned");
        if (!d) return code(d.error());
        const auto t = pdf_ffi::cstr(text, "place_text_aligned:text");
        if (!t) return code(t.error());
        const auto p = stamp::page(**d, page, "pdf_editable_place_text_aligned", placed);
        if (!p) return p.error();
        // Identical to place_text except that the host's align code is passed; the anchor stays 0
        // and the font Helvetica.
        if (auto fault = helvetica_fault(**d, -1, *t)) return stamp::refused(placed, "place_text_aligned", *fault);
        return stamp::done(placed, place_line(**d, *p, *t, {r, g, b}, align, 0, -1, x, y, size, rotation));
    });
}

PDF_API int32_t pdf_editable_place_text_anchored(PdfEditable* doc, int32_t page, const char* text, uint32_t align,
                                                 uint32_t anchor, int32_t font, double x, double y, double size,
                                                 double r, double g, double b, double rotation,
                                                 int32_t* placed) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_place_text_anchored");
        if (!d) return code(d.error());
        const auto t = pdf_ffi::cstr(text, "place_text_anchored:text");
        if (!t) return code(t.error());
        const auto p = stamp::page(**d, page, "pdf_editable_place_text_anchored", placed);
        if (!p) return p.error();
        // Here font picks the face. A negative one runs the Helvetica check; a nonnegative one
        // skips it and is passed on as a registered-font index.
        if (auto fault = helvetica_fault(**d, font, *t)) return stamp::refused(placed, "place_text_anchored", *fault);
        return stamp::done(placed, place_line(**d, *p, *t, {r, g, b}, align, anchor, font, x, y, size, rotation));
    });
}

PDF_API int32_t pdf_editable_place_text_font(PdfEditable* doc, int32_t page, const char* text, uint32_t align,
                                             int32_t font, double x, double y, double size, double r, double g,
                                             double b, double rotation, int32_t* placed) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_place_text_font");
        if (!d) return code(d.error());
        const auto t = pdf_ffi::cstr(text, "place_text_font:text");
        if (!t) return code(t.error());
        const auto p = stamp::page(**d, page, "pdf_editable_place_text_font", placed);
        if (!p) return p.error();
        // font_or_first makes the font nonnegative, so no Helvetica check is needed: -3 becomes
        // font 0, the first registered font.
        return stamp::done(placed, place_line(**d, *p, *t, {r, g, b}, align, 0, stamp::font_or_first(font), x, y,
                                              size, rotation));
    });
}

PDF_API int32_t pdf_editable_masked_text(PdfEditable* doc, int32_t page, const char* text, uint32_t align,
                                         double x, double y, double w, double h, double size, double tr, double tg,
                                         double tb, double br, double bg, double bb, int32_t* placed) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_masked_text");
        if (!d) return code(d.error());
        const auto t = pdf_ffi::cstr(text, "masked_text:text");
        if (!t) return code(t.error());
        const auto p = stamp::page(**d, page, "pdf_editable_masked_text", placed);
        if (!p) return p.error();
        if (auto fault = helvetica_fault(**d, -1, *t)) return stamp::refused(placed, "masked_text", *fault);
        // The plain masked export centres the text vertically and uses Helvetica. It passes -1
        // padding, so no padding is applied.
        return stamp::done(placed, place_masked(**d, *p, *t, align, BoxVAlign::Middle, -1, {x, y, w, h, size},
                                                {tr, tg, tb}, {br, bg, bb}, -1));
    });
}

PDF_API int32_t pdf_editable_masked_text_font(PdfEditable* doc, int32_t page, const char* text, uint32_t align,
                                              int32_t font, double x, double y, double w, double h, double size,
                                              double tr, double tg, double tb, double br, double bg, double bb,
                                              int32_t* placed) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_masked_text_font");
        if (!d) return code(d.error());
        const auto t = pdf_ffi::cstr(text, "masked_text_font:text");
        if (!t) return code(t.error());
        const auto p = stamp::page(**d, page, "pdf_editable_masked_text_font", placed);
        if (!p) return p.error();
        return stamp::done(placed, place_masked(**d, *p, *t, align, BoxVAlign::Middle, stamp::font_or_first(font),
                                                {x, y, w, h, size}, {tr, tg, tb}, {br, bg, bb}, -1));
    });
}

PDF_API int32_t pdf_editable_masked_text_pad(PdfEditable* doc, int32_t page, const char* text, uint32_t align,
                                             int32_t valign, int32_t font, double x, double y, double w, double h,
                                             double size, double tr, double tg, double tb, double br, double bg,
                                             double bb, double padding, int32_t* placed) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_masked_text_pad");
        if (!d) return code(d.error());
        const auto t = pdf_ffi::cstr(text, "masked_text_pad:text");
        if (!t) return code(t.error());
        // The page is checked before the Helvetica test, so when both would fail, placed is zeroed
        // and the page error is reported.
        const auto p = stamp::page(**d, page, "pdf_editable_masked_text_pad", placed);
        if (!p) return p.error();
        // valign goes through stamp::valign: 0 is Top, 2 is Bottom and any other code Middle.
        // Padding passes through, and a negative value turns it off.
        if (auto fault = helvetica_fault(**d, font, *t)) return stamp::refused(placed, "masked_text_pad", *fault);
        return stamp::done(placed, place_masked(**d, *p, *t, align, stamp::valign(valign), font,
                                                {x, y, w, h, size}, {tr, tg, tb}, {br, bg, bb}, padding));
    });
}

PDF_API int32_t pdf_editable_masked_text_valign(PdfEditable* doc, int32_t page, const char* text, uint32_t align,
                                                int32_t valign, int32_t font, double x, double y, double w,
                                                double h, double size, double tr, double tg, double tb, double br,
                                                double bg, double bb, int32_t* placed) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_masked_text_valign");
        if (!d) return code(d.error());
        const auto t = pdf_ffi::cstr(text, "masked_text_valign:text");
        if (!t) return code(t.error());
        const auto p = stamp::page(**d, page, "pdf_editable_masked_text_valign", placed);
        if (!p) return p.error();
        if (auto fault = helvetica_fault(**d, font, *t)) return stamp::refused(placed, "masked_text_valign", *fault);
        // Same as masked_text_pad without padding: -1 is passed, which place_masked reads as no
        // padding.
        return stamp::done(placed, place_masked(**d, *p, *t, align, stamp::valign(valign), font,
                                                {x, y, w, h, size}, {tr, tg, tb}, {br, bg, bb}, -1));
    });
}

PDF_API int32_t pdf_editable_place_paragraph(PdfEditable* doc, int32_t page, const char* text, uint32_t align,
                                             int32_t font, double x, double y, double width, double size, double r,
                                             double g, double b, double max_height, double line_spacing,
                                             int32_t* lines, int32_t* placed) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_place_paragraph");
        if (!d) return code(d.error());
        const auto t = pdf_ffi::cstr(text, "place_paragraph:text");
        if (!t) return code(t.error());
        const auto p = stamp::page(**d, page, "pdf_editable_place_paragraph", placed);
        if (!p) return p.error();
        if (auto fault = helvetica_fault(**d, font, *t)) return stamp::refused(placed, "place_paragraph", *fault);
        // This export fixes the anchor at Top and the rotation at 0. It passes NULL for height, so
        // paragraph_done writes only lines and placed.
        const auto result = place_paragraph(**d, *p, *t, align, TextAnchor::Top, font,
                                            {x, y, width, size, {r, g, b}, max_height, line_spacing, 0});
        return paragraph_done(result, nullptr, lines, placed);
    });
}

PDF_API int32_t pdf_editable_place_paragraph_anchored(PdfEditable* doc, int32_t page, const char* text,
                                                      uint32_t align, uint32_t anchor, int32_t font, double x,
                                                      double y, double width, double size, double r, double g,
                                                      double b, double max_height, double line_spacing,
                                                      double rotation, double* height, int32_t* lines,
                                                      int32_t* placed) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_place_paragraph_anchored");
        if (!d) return code(d.error());
        const auto t = pdf_ffi::cstr(text, "place_paragraph_anchored:text");
        if (!t) return code(t.error());
        const auto p = stamp::page(**d, page, "pdf_editable_place_paragraph_anchored", placed);
        if (!p) return p.error();
        // The Helvetica check runs only for a negative font, as in place_text_anchored.
        if (auto fault = helvetica_fault(**d, font, *t)) return stamp::refused(placed, "place_paragraph_anchored", *fault);
        // The host's anchor code goes through stamp::anchor, and height, lines and placed are all
        // written back when given.
        const auto result = place_paragraph(**d, *p, *t, align, stamp::anchor(anchor), font,
                                            {x, y, width, size, {r, g, b}, max_height, line_spacing, rotation});
        return paragraph_done(result, height, lines, placed);
    });
}

}  // extern "C"
