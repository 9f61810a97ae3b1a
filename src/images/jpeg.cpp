/*
 * Reads just enough of a JPEG to describe it as an image whose data is the file itself. from_jpeg
 * checks the SOI marker, find_frame walks the marker segments from offset 2 until the first
 * start-of-frame marker, and the component count chosen there picks the colour space.
 * Four-component files whose bytes contain the searched text also get a decode array that inverts
 * every channel.
 */
#include "images/jpeg.hpp"

#include <string>
#include <string_view>

namespace folivant::images::jpeg {

namespace {

struct Frame {
    std::uint8_t precision;
    std::uint16_t height;
    std::uint16_t width;
    std::uint8_t components;
};

std::unexpected<ImageError> fail(std::string message) {
    return std::unexpected(ImageError::format(std::move(message)));
}

std::uint16_t be16(const cos::Bytes& d, std::size_t at) {
    return static_cast<std::uint16_t>((d[at] << 8) | d[at + 1]);
}

bool is_frame_marker(std::uint8_t code) {
    // Start-of-frame markers are C0 to CF except C4, C8 and CC, which share that range but carry
    // no frame header.
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// TEM, the restart markers, SOI and EOI carry no length field, so the walk steps over the code
// byte alone.
bool stands_alone(std::uint8_t code) { return code == 0x01 || (code >= 0xD0 && code <= 0xD9); }

std::expected<Frame, ImageError> find_frame(const cos::Bytes& d) {
    const std::size_t size = d.size();
    std::size_t pos = 2;
    for (;;) {
        if (pos + 1 >= size) return fail("no SOF marker found");
        if (d[pos] != 0xFF) return fail("expected marker prefix 0xFF");
        while (pos < size && d[pos] == 0xFF) ++pos;  // the prefix and any fill bytes
        if (pos >= size) return fail("no SOF marker found");
        const std::size_t code_pos = pos;
        const std::uint8_t code = d[code_pos];
        if (stands_alone(code)) {
            pos = code_pos + 1;
            continue;
        }
        // Both length bytes, at code_pos + 1 and + 2, must lie inside the data.
        if (code_pos + 2 >= size) return fail("no SOF marker found");
        const std::size_t length = be16(d, code_pos + 1);
        // The length counts its own two bytes but not the marker, so it may run to the last byte:
        // with size 20 and the code at 10, lengths up to 9 pass.
        if (length < 2 || length > size - code_pos - 1) return fail("bad segment length");
        if (is_frame_marker(code)) {
            // Precision sits at +3, height at +4, width at +6 and component count at +8, so a
            // length of 8 reaches exactly the count.
            if (length < 8) return fail("truncated SOF");
            return Frame{d[code_pos + 3], be16(d, code_pos + 4), be16(d, code_pos + 6),
                         d[code_pos + 8]};
        }
        // Skips the code byte and the whole segment; the next round then expects a 0xFF prefix.
        pos = code_pos + 1 + length;
    }
}

}  // namespace

ImageResult<Image> from_jpeg(cos::Bytes data) {
    if (data.size() < 2 || data[0] != 0xFF || data[1] != 0xD8) return fail("not a JPEG (no SOI marker)");
    // find_frame starts at offset 2 and needs at least a prefix and a code byte there.
    if (data.size() < 4) return fail("no SOF marker found");
    const auto frame = find_frame(data);
    if (!frame) return std::unexpected(frame.error());

    Image image;
    switch (frame->components) {
        case 1: image.color_space = ColorSpace::gray(); break;
        case 3: image.color_space = ColorSpace::rgb(); break;
        case 4:
            image.color_space = ColorSpace::cmyk();
            // Adobe's CMYK JPEGs store inverted samples.
            if (cos::as_text(data).find("Adobe") != std::string_view::npos) {
                // Each [1 0] pair maps a sample inversely, for all four channels.
                image.decode = std::vector<float>{1, 0, 1, 0, 1, 0, 1, 0};
            }
            break;
        default: return fail("unsupported JPEG components: " + std::to_string(frame->components));
    }
    image.width = frame->width;
    image.height = frame->height;
    // The frame precision is stored as the depth without any check of its value.
    image.bits = frame->precision;
    image.filter = Filter::DctDecode;
    image.data = std::move(data);
    return image;
}

}  // namespace folivant::images::jpeg
