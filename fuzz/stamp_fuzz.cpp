// Stamping every kind onto the pages of arbitrary bytes loaded as an
// editable document: no crash, no hang, and a save that succeeds reads back
// with as many pages.

#include <cstddef>
#include <cstdint>

#include "pdf/edit/editable_doc.hpp"
#include "reload.hpp"

using namespace folivant;

namespace {

// A 1 x 1 grey image with a soft mask; the data need not decode.
images::Image tiny_image() {
    images::Image image;
    image.data = {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01};
    image.alpha = images::SoftMask{image.data, 1, 1, 8};
    image.width = 1;
    image.height = 1;
    return image;
}

void stamp(pdf::edit::EditableDoc& doc, std::size_t page, std::uint8_t seed) {
    const pdf::Rgb ink{0.1, 0.2, 0.3};
    const double turn = seed * 15.0;
    const auto align = static_cast<TextAlign>(seed % 4);
    const auto anchor = static_cast<pdf::edit::TextAnchor>(seed % 5);
    doc.stamp_space = (seed & 1) != 0;
    doc.fill_rect(page, ink, 10, 10, 50, 20, 0.5);
    doc.place_text_anchored(page, "Stamp (\xC3\xA9) \\", ink, align, 100, 100, 12, turn, anchor);
    doc.masked_text_padded(page, "masked", ink, {1, 1, 1}, 20, 20, 100, 30, 10, 2, align,
                           static_cast<pdf::edit::BoxVAlign>(seed % 3), (seed & 2) != 0);
    doc.place_paragraph_anchored(page, "a few words\n\nof a paragraph", ink, 50, 500, 80, 10, 60, 1.0, turn, align,
                                 (seed & 4) != 0, anchor);
    doc.draw_image_anchored(page, tiny_image(), (seed & 8) != 0, 30, 40, 20, 10, turn);
    const std::string_view raw = "0 0 m 10 10 l S";
    doc.overlay_page(page, cos::as_bytes(raw));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = fuzz::load_editable(cos::ByteView(data, size));
    if (!doc) return 0;
    const std::uint8_t seed = size > 0 ? data[size - 1] : 0;
    // A few pages are enough to meet every kind of page tree and box.
    for (std::size_t page = 0; page < doc->pages.size() && page < 4; ++page) stamp(*doc, page, seed);
    doc->watermark_text("DRAFT", {40, {1, 0, 0}, 0.3, 45, (seed & 16) != 0});
    doc->watermark_image(tiny_image(), 100, 50, 0.5, 30);
    const auto bytes = doc->to_bytes();
    if (bytes && fuzz::reloaded_page_count(*bytes) != doc->pages.size()) __builtin_trap();
    return 0;
}
