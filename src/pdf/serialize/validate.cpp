/*
 * Checks a Document before it is serialized and returns the first problem as a BuildError::Invalid
 * message, or nothing. validate runs the checks in a fixed order and stops at the first failure.
 * check_images, check_field and check_link each look at one part of the document. quoted_name and
 * rect_text render user-supplied names and rectangles, so the messages show control characters and
 * non-finite numbers readably.
 */
#include "pdf/serialize/validate.hpp"

#include <charconv>
#include <cmath>
#include <set>
#include <variant>
#include <vector>

#include "cos/utf8.hpp"
#include "pdf/pdfa_image.hpp"

namespace folivant::pdf::serialize {

namespace {

// Every failure here is reported as the Invalid alternative, carrying only the message.
BuildError invalid(std::string text) { return {BuildError::Invalid{std::move(text)}}; }

std::string decimal(std::size_t value) { return std::to_string(value); }

// Strict comparisons, so equal corners and NaN both fail.
bool degenerate(const std::array<double, 4>& r) { return !(r[2] > r[0]) || !(r[3] > r[1]); }

std::string number_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The fixed form of the largest double has 309 digits.
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string text(buf, ec == std::errc() ? end : buf);
    // The fixed form of an integral value has no point, e.g. 10 gives "10", so ".0" is added to
    // make "10.0"; 0.5 stays "0.5".
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

void append_hex(std::string& out, char32_t c) {
    char buf[16];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint32_t>(c), 16);
    (void)ec;
    out.append("\\u{").append(buf, end).push_back('}');
}

// The rectangles the field's widgets get: one, or one per radio button.
std::vector<std::array<double, 4>> field_rects(const form::FormField& field) {
    // The visitor names each field kind; the kinds with a single rectangle all give a one-element
    // list.
    struct Rects {
        std::vector<std::array<double, 4>> operator()(const form::FieldKind::Text& k) const {
            return {k.rect};
        }
        std::vector<std::array<double, 4>> operator()(const form::FieldKind::Checkbox& k) const {
            return {k.rect};
        }
        std::vector<std::array<double, 4>> operator()(const form::FieldKind::Dropdown& k) const {
            return {k.rect};
        }
        std::vector<std::array<double, 4>> operator()(const form::FieldKind::RadioGroup& k) const {
            std::vector<std::array<double, 4>> rects;
            rects.reserve(k.buttons.size());
            for (const auto& button : k.buttons) rects.push_back(button.rect);
            return rects;
        }
    };
    return std::visit(Rects{}, field.kind.value);
}

std::optional<BuildError> check_field(const form::FormField& field, std::size_t page_count) {
    // Page indices start at 0, so an index equal to the page count is already out of range.
    if (field.page >= page_count) {
        return invalid("form field " + quoted_name(field.name) + " targets page index " +
                       decimal(field.page) + " but the document has " + decimal(page_count) +
                       " page(s)");
    }
    // For a radio group, each button is checked in order and the first degenerate one is reported.
    for (const auto& rect : field_rects(field)) {
        if (degenerate(rect)) {
            return invalid("form field " + quoted_name(field.name) + " has a degenerate rectangle " +
                           rect_text(rect) + " (need x1 > x0 and y1 > y0)");
        }
    }
    return std::nullopt;
}

std::optional<BuildError> check_link(const LinkAnnot& link, std::size_t page, std::size_t page_count) {
    if (degenerate(link.rect)) {
        return invalid("link on page " + decimal(page) + " has a degenerate rectangle " +
                       rect_text(link.rect) + " (need x1 > x0 and y1 > y0)");
    }
    // Only internal page targets are checked against the page count; other targets pass.
    if (const auto* target = std::get_if<LinkTarget::Page>(&link.target.value);
        target && target->index >= page_count) {
        return invalid("internal link on page " + decimal(page) + " targets page index " +
                       decimal(target->index) + " but the document has " + decimal(page_count) +
                       " page(s)");
    }
    return std::nullopt;
}

// Images some page draws that the level forbids beside the sRGB output
// intent every PDF/A document gets (an id no image has is the writer's to
// report).
std::optional<BuildError> check_images(const Document& doc) {
    // Without a PDF/A level, images are not restricted.
    if (doc.pdfa == PdfaLevel::None) return std::nullopt;
    // The set gives each id once and in ascending order, so an image drawn on several pages is
    // checked once, and the lowest faulty id is the one reported.
    std::set<ImageId> drawn;
    for (const Page& page : doc.pages) drawn.insert(page.images.begin(), page.images.end());
    for (const ImageId id : drawn) {
        // The ids are ascending, so once one is past the table, every later one is too.
        if (id >= doc.images.size()) break;
        // 3 is the component count of the sRGB output intent.
        if (auto fault = pdfa_image_fault(doc.pdfa, 3, doc.images[id])) {
            return invalid("image " + decimal(id) + " is " + *fault);
        }
    }
    return std::nullopt;
}

}  // namespace

std::string quoted_name(std::string_view name) {
    std::string out = "\"";
    std::size_t pos = 0;
    while (pos < name.size()) {
        const char32_t c = cos::utf8::decode_one(name, pos).value_or(U'\uFFFD');
        switch (c) {
            // continue goes to the next character of the while loop, skipping the general path
            // below; break only leaves the switch.
            case U'"': out += "\\\""; continue;
            case U'\\': out += "\\\\"; continue;
            case U'\n': out += "\\n"; continue;
            case U'\r': out += "\\r"; continue;
            case U'\t': out += "\\t"; continue;
            default: break;
        }
        // This covers the C0 controls, DEL and the C1 range; U+00A0 and later characters are kept
        // as UTF-8.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            append_hex(out, c);
        } else {
            cos::utf8::append_utf8(out, c);
        }
    }
    out += '"';
    return out;
}

std::string rect_text(const std::array<double, 4>& rect) {
    std::string out = "[";
    for (std::size_t i = 0; i < rect.size(); ++i) {
        if (i > 0) out += ", ";
        out += number_text(rect[i]);
    }
    out += ']';
    return out;
}

std::optional<BuildError> validate(const Document& doc) {
    // The order of the checks decides which error is reported when a document has several.
    if (doc.pages.empty()) {
        return invalid("document has no pages; add at least one page before serializing");
    }
    if (pdfa_requires_attachment(doc.pdfa) && doc.attachments.empty()) {
        return invalid("PDF/A-4f requires at least one embedded file; call attach_file() first");
    }
    if (auto error = check_images(doc)) return error;
    const std::size_t page_count = doc.pages.size();
    for (const form::FormField& field : doc.fields) {
        if (auto error = check_field(field, page_count)) return error;
    }
    for (std::size_t i = 0; i < page_count; ++i) {
        // The page index i is passed along only so that the message can name the link's page.
        for (const LinkAnnot& link : doc.pages[i].links) {
            if (auto error = check_link(link, i, page_count)) return error;
        }
    }
    return std::nullopt;
}

}  // namespace folivant::pdf::serialize
