/*
 * Builds the content stream of a visible signature's appearance and prepares its picture.
 * appearance_content writes the picture, the frame and the text lines with small writers for
 * numbers and strings. signature_picture decodes the picture. When the file being signed claims
 * PDF/A, it checks the picture against that level and the file's output intent, and makes it
 * opaque where the level requires.
 */
#include "pdf/sign/appearance.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "cos/serialize.hpp"
#include "cos/utf8.hpp"
#include "images/jpeg.hpp"
#include "images/png_decode.hpp"
#include "pdf/helvetica.hpp"
#include "pdf/inspect/detect_pdfa.hpp"
#include "pdf/pdfa_image.hpp"

namespace folivant::pdf::sign {

namespace {

constexpr double font_size = 9.0;
// 9 × 1.3 gives a line spacing of 11.7 points.
constexpr double leading = font_size * 1.3;

// Two decimals, whatever the host's locale, within the magnitude every
// reader takes; a non-finite value writes 0.
void put_fixed2(cos::Bytes& out, double value) {
    // NaN and infinities are written as 0, and the clamp keeps the value within the range
    // cos::serialize accepts as a real.
    if (!std::isfinite(value)) value = 0;
    value = std::clamp(value, -cos::serialize::max_real, cos::serialize::max_real);
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    (void)ec;
    out.insert(out.end(), buf, end);
}

// The shortest text that reads back as the same double.
void put_shortest(cos::Bytes& out, double value) {
    char buf[64];
    // On failure nothing is written; 64 characters hold any double's shortest form.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec == std::errc{}) out.insert(out.end(), buf, end);
}

// One byte per character in WinAnsi, "?" for what it cannot show; the
// string delimiters and the backslash are escaped.
void put_line(cos::Bytes& out, std::string_view line) {
    out.push_back('(');
    std::size_t pos = 0;
    while (pos < line.size()) {
        const auto c = cos::utf8::decode_one(line, pos);
        // A byte sequence that does not decode, and a character outside WinAnsi, both become "?".
        const std::uint8_t code = c ? helvetica::unicode_to_winansi(*c).value_or('?') : '?';
        // For example, "a(b" is written as "(a\(b) Tj".
        if (code == '(' || code == ')' || code == '\\') out.push_back('\\');
        out.push_back(code);
    }
    cos::append(out, ") Tj\n");
}

// The colour components of the output intent PDF/A reads (the catalog's
// first /GTS_PDFA1 intent's profile); none without one.
std::optional<int> intent_components(const parser::reader::PdfReader& reader) {
    const auto catalog = reader.root();
    const cos::object::Object* entry = catalog ? (*catalog)->get("OutputIntents") : nullptr;
    const cos::object::Array* intents = entry != nullptr ? reader.resolve(*entry).as_array() : nullptr;
    if (intents == nullptr) return std::nullopt;
    for (const cos::object::Object& item : *intents) {
        const cos::object::Dict* intent = reader.resolve_dict(item);
        const cos::object::Object* kind = intent != nullptr ? intent->get("S") : nullptr;
        // Only GTS_PDFA1 intents count; the first one decides, so if its profile has no usable /N
        // the result is none, and later intents are not tried.
        if (kind == nullptr || !reader.resolve(*kind).is_name("GTS_PDFA1")) continue;
        const cos::object::Object* profile_entry = intent->get("DestOutputProfile");
        const cos::object::Dict* profile = profile_entry != nullptr ? reader.resolve_dict(*profile_entry) : nullptr;
        const cos::object::Object* n = profile != nullptr ? profile->get("N") : nullptr;
        const auto components = n != nullptr ? reader.resolve(*n).as_int() : std::nullopt;
        if (!components) return std::nullopt;
        return static_cast<int>(*components);
    }
    return std::nullopt;
}

}  // namespace

cos::Bytes appearance_content(const std::vector<std::string>& lines, double width, double height,
                              std::optional<std::pair<double, double>> picture,
                              const std::vector<std::string>& operands) {
    cos::Bytes out;
    cos::append(out, "q\n");
    // A picture with a zero or negative dimension is left out.
    if (picture && picture->first > 0 && picture->second > 0) {
        const auto [w, h] = *picture;
        // The smaller scale fits the picture inside the box. A 100×100 picture in a 200×50 widget
        // gives s = min(2, 0.5) = 0.5, so dw = dh = 50, placed at x 75 and y 0.
        const double s = std::min(width / w, height / h);
        const double dw = w * s;
        const double dh = h * s;
        // The inner q/Q confines the cm to the image, so the frame and text below use the box's
        // unscaled coordinates.
        cos::append(out, "q ");
        put_fixed2(out, dw);
        cos::append(out, " 0 0 ");
        put_fixed2(out, dh);
        out.push_back(' ');
        put_fixed2(out, (width - dw) * 0.5);
        out.push_back(' ');
        put_fixed2(out, (height - dh) * 0.5);
        cos::append(out, " cm /SigImg Do Q\n");
    }
    // The frame is inset by 0.4, half the 0.8 line width, so the whole stroke stays inside the
    // box.
    cos::append(out, "0.4 0.4 0.4 RG 0.8 w 0.4 0.4 ");
    put_fixed2(out, width - 0.8);
    out.push_back(' ');
    put_fixed2(out, height - 0.8);
    cos::append(out, " re S\nBT\n/Helv ");
    put_shortest(out, font_size);
    cos::append(out, " Tf ");
    put_shortest(out, leading);
    cos::append(out, " TL 0 0 0 rg\n4 ");
    // The first baseline sits 4 units from the left and font_size + 4 below the top; a height of
    // 50 gives 37.00.
    put_fixed2(out, height - font_size - 4);
    cos::append(out, " Td\n");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // T* moves down by the TL leading for each line after the first.
        if (i > 0) cos::append(out, "T*\n");
        // Operands are matched to lines by index; lines beyond the operands fall back to WinAnsi
        // through put_line.
        if (i < operands.size()) {
            cos::append(out, operands[i]);
            cos::append(out, " Tj\n");
        } else {
            put_line(out, lines[i]);
        }
    }
    cos::append(out, "ET\nQ\n");
    return out;
}

std::optional<images::Image> decode_signature_image(cos::ByteView data) {
    // PNG files start with 0x89 "PNG", and JPEG files start with the SOI marker 0xFF 0xD8.
    if (data.size() >= 4 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G') {
        auto image = images::png_decode::from_png(data);
        if (image) return std::move(*image);
        return std::nullopt;
    }
    if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
        auto image = images::jpeg::from_jpeg(cos::Bytes(data.begin(), data.end()));
        if (image) return std::move(*image);
    }
    return std::nullopt;
}

SignResult<std::optional<images::Image>> signature_picture(cos::ByteView data,
                                                           const parser::reader::PdfReader& reader) {
    auto picture = decode_signature_image(data);
    if (!picture) return std::nullopt;
    const auto claim = inspect::detect_pdfa(reader);
    // A file with no PDF/A claim gets the picture as decoded.
    const PdfaLevel level = claim ? pdfa_level_of_claim(*claim) : PdfaLevel::None;
    if (level == PdfaLevel::None) return picture;
    if (auto fault = pdfa_image_fault(level, intent_components(reader), *picture)) {
        return std::unexpected(SignError::structure("the signature's picture is " + *fault));
    }
    // A picture without alpha, or at a level that allows transparency, is returned unchanged.
    if (picture->alpha && pdfa_forbids_transparency(level)) return opaque_image(*picture);
    return picture;
}

}  // namespace folivant::pdf::sign
