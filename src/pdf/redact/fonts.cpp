#include "pdf/redact/fonts.hpp"

#include <cmath>

#include "parser/lexer.hpp"
#include "pdf/find/widths.hpp"
#include "pdf/helvetica.hpp"

namespace folivant::pdf::redact {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;

// A number directly or through a reference, as readers take it.
double number_or(const Objects& objects, const Object* value, double fallback) {
    const Object* found = value != nullptr ? look_up(objects, *value) : nullptr;
    const auto n = found != nullptr ? found->as_number() : std::nullopt;
    return n ? *n : fallback;
}

const Dict* descendant(const Objects& objects, const Dict& font) {
    const Object* value = font.get("DescendantFonts");
    const Object* found = value != nullptr ? look_up(objects, *value) : nullptr;
    if (found == nullptr) return nullptr;
    if (const Dict* dict = found->dict_like()) return dict;
    const Array* array = found->as_array();
    if (array == nullptr || array->empty()) return nullptr;
    return look_up_dict(objects, &array->front());
}

// A standard font stored without /Widths is measured as every reader
// measures it, so that glyph positions do not drift from what is shown:
// Helvetica by its own metrics, Courier 600 throughout.
void standard_widths(const Dict& dict, RFont& font) {
    const Object* base = dict.get("BaseFont");
    const auto* name = base != nullptr ? base->as_name() : nullptr;
    if (name == nullptr) return;
    if (name->text == "Helvetica") {
        font.widths.assign(find::one_byte_codes, std::nan(""));
        for (std::uint32_t code = 0; code < find::one_byte_codes; ++code) {
            if (helvetica::WIDTHS[code] != 0) font.widths[code] = helvetica::WIDTHS[code] / 1000.0;
        }
    } else if (name->text == "Courier" || name->text.starts_with("Courier-")) {
        font.widths.assign(find::one_byte_codes, 0.6);
    }
}

// Whether the CMap program sets writing mode 1 ("/WMode 1 def").
bool program_writes_vertically(StreamDecoder& decoder, const cos::object::Stream& cmap) {
    const auto data = decoder.decode(cmap);
    if (!data) return false;
    parser::lexer::Lexer lexer{*data, 0};
    bool after_key = false;
    while (auto token = lexer.next_token()) {
        using Kind = parser::lexer::Token::Kind;
        if (after_key) return token->kind == Kind::Integer && token->integer == 1;
        after_key = token->kind == Kind::Name && token->bytes == "WMode";
    }
    return false;
}

// Whether a composite font's CMap writes downwards: a predefined vertical
// CMap (their names end in -V), or an embedded one whose dictionary or
// program sets /WMode 1, or that uses a vertical one.
bool writes_vertically(const Objects& objects, StreamDecoder& decoder, const Dict& font) {
    const Object* encoding = font.get("Encoding");
    const Object* found = encoding != nullptr ? look_up(objects, *encoding) : nullptr;
    // An embedded CMap may use another, which may use another: a few steps
    // are followed, as far as any real CMap goes.
    for (int step = 0; found != nullptr && step < 8; ++step) {
        if (const auto* name = found->as_name()) return name->text.ends_with("-V");
        const auto* cmap = found->as_stream();
        if (cmap == nullptr) return false;
        const Object* mode = cmap->dict.get("WMode");
        const Object* value = mode != nullptr ? look_up(objects, *mode) : nullptr;
        if (value != nullptr) return value->as_number().value_or(0) == 1;
        if (program_writes_vertically(decoder, *cmap)) return true;
        const Object* used = cmap->dict.get("UseCMap");
        found = used != nullptr ? look_up(objects, *used) : nullptr;
    }
    return false;
}

// The font and the entries it costs: its table's and its /W array's.
std::pair<RFont, std::size_t> read_font(const Objects& objects, StreamDecoder& decoder, const Dict& dict) {
    RFont font;
    const Object* subtype = dict.get("Subtype");
    const Object* type = subtype != nullptr ? look_up(objects, *subtype) : nullptr;
    font.is_type0 = type != nullptr && type->is_name("Type0");
    if (font.is_type0) {
        font.vertical = writes_vertically(objects, decoder, dict);
        const Dict* cid = descendant(objects, dict);
        if (cid == nullptr) return {std::move(font), 0};
        font.default_width = number_or(objects, cid->get("DW"), 1000.0) / 1000.0;
        const Array* w = look_up_array(objects, cid->get("W"));
        if (w == nullptr) return {std::move(font), 0};
        font.widths = find::cid_widths(*w, resolver(objects));
        return {std::move(font), w->size() + font.widths.size()};
    }
    if (const Array* widths = look_up_array(objects, dict.get("Widths"))) {
        const find::Resolve resolve = resolver(objects);
        font.widths = find::simple_widths(*widths, dict.get("FirstChar"), find::width_unit(dict, resolve), resolve);
    } else {
        standard_widths(dict, font);
    }
    if (const Dict* descriptor = look_up_dict(objects, dict.get("FontDescriptor"))) {
        font.default_width = number_or(objects, descriptor->get("MissingWidth"), 500.0) / 1000.0;
    }
    const std::size_t entries = font.widths.size();
    return {std::move(font), entries};
}

}  // namespace

double RFont::width(std::uint32_t code) const {
    if (code < widths.size() && !std::isnan(widths[code])) return widths[code];
    return default_width;
}

std::expected<const RFont*, RedactError> PageFonts::get(const std::string& name) {
    if (const auto it = fonts_.find(name); it != fonts_.end()) return &it->second;
    const Dict* entries = resources_ != nullptr ? look_up_dict(objects_, resources_->get("Font")) : nullptr;
    const Object* entry = entries != nullptr ? entries->get(name) : nullptr;
    const Dict* dict = entry != nullptr ? look_up_dict(objects_, entry) : nullptr;
    if (dict == nullptr) return nullptr;
    auto [font, entries_read] = read_font(objects_, decoder_, *dict);
    entries_ += entries_read;
    if (entries_ > max_entries) return std::unexpected(RedactError::TooManyWidths);
    return &fonts_.emplace(name, std::move(font)).first->second;
}

}  // namespace folivant::pdf::redact
