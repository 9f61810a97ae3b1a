#include "pdf/extract/inline_image.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>

#include "cos/utf8.hpp"
#include "pdf/extract/operand.hpp"

namespace folivant::pdf::extract {

namespace {

using cos::object::Dict;
using cos::object::Object;
using parser::lexer::Token;
using Kind = parser::lexer::Token::Kind;

// The entries an image dictionary may hold, in full and abbreviated.
constexpr std::array<std::string_view, 21> image_keys = {
    "BitsPerComponent", "BPC", "ColorSpace", "CS", "Decode", "D", "DecodeParms", "DP", "Filter", "F", "Height",
    "H", "ImageMask", "IM", "Intent", "Interpolate", "I", "Width", "W", "Length", "L"};

// The abbreviated keys of an inline image's dictionary and what they stand
// for.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> abbreviated_keys = {{
    {"BPC", "BitsPerComponent"}, {"CS", "ColorSpace"}, {"D", "Decode"}, {"DP", "DecodeParms"}, {"F", "Filter"},
    {"H", "Height"}, {"IM", "ImageMask"}, {"I", "Interpolate"}, {"W", "Width"}, {"L", "Length"},
}};

// The abbreviated names of filters and colour spaces.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> abbreviated_names = {{
    {"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"}, {"LZW", "LZWDecode"}, {"Fl", "FlateDecode"},
    {"RL", "RunLengthDecode"}, {"CCF", "CCITTFaxDecode"}, {"DCT", "DCTDecode"}, {"G", "DeviceGray"},
    {"RGB", "DeviceRGB"}, {"CMYK", "DeviceCMYK"}, {"I", "Indexed"},
}};

template <std::size_t n>
std::string_view expanded(const std::array<std::pair<std::string_view, std::string_view>, n>& table,
                          std::string_view abbr) {
    for (const auto& [short_form, full] : table) {
        if (short_form == abbr) return full;
    }
    return abbr;
}

// The value with an abbreviated name written out in full.
Object full_name(const Object& value) {
    const auto* name = value.as_name();
    if (name == nullptr) return value;
    return Object(cos::object::Name(expanded(abbreviated_names, name->text)));
}

// A filter entry (a name or a list of names), or a colour space (a name, or
// an array whose family and, for Indexed, base may be abbreviated), written
// out in full.
Object full_names(std::string_view key, const Object& value) {
    const auto* items = value.as_array();
    if (items == nullptr) return full_name(value);
    cos::object::Array out = *items;
    const auto* family = out.empty() ? nullptr : out[0].as_name();
    const bool indexed = family != nullptr && expanded(abbreviated_names, family->text) == "Indexed";
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (key == "Filter" || i == 0 || (indexed && i == 1)) out[i] = full_name(out[i]);
    }
    return Object(std::move(out));
}

bool image_key(std::string_view key) {
    for (const std::string_view k : image_keys) {
        if (k == key) return true;
    }
    return false;
}

cos::object::Name name_of(std::string_view bytes) { return cos::object::Name(cos::utf8::lossy(bytes)); }

// The value after a key; none when the content ends there. Arrays and
// dictionaries are read whole; `kept` counts the values the dictionary
// holds, nested ones included.
std::optional<Object> read_value(const NextToken& next, std::size_t& kept) {
    auto token = next();
    if (!token) return std::nullopt;
    switch (token->kind) {
        case Kind::Integer: return Object(token->integer);
        case Kind::Real: return Object(token->real);
        case Kind::Name: return Object(name_of(token->bytes));
        case Kind::Str: return Object(cos::object::PdfString(std::move(token->bytes)));
        case Kind::ArrayOpen:
        case Kind::DictOpen: {
            const auto keep = [&kept] {
                if (kept == max_image_values) return false;
                ++kept;
                return true;
            };
            return read_container(token->kind, next, keep, max_operand_nesting);
        }
        case Kind::Keyword:
            if (token->bytes == "true") return Object(true);
            if (token->bytes == "false") return Object(false);
            return Object();
        default: return Object();
    }
}

const Object* entry(const Dict& dict, std::string_view key, std::string_view abbr) {
    const Object* value = dict.get(key);
    return value != nullptr ? value : dict.get(abbr);
}

// An Integer, or a Real truncated toward zero (NaN as 0), within 64 bits.
std::optional<std::int64_t> whole(const Object* value) {
    if (value == nullptr) return std::nullopt;
    if (const auto i = value->as_int()) return *i;
    const auto* d = std::get_if<double>(&value->value());
    if (d == nullptr) return std::nullopt;
    if (std::isnan(*d)) return 0;
    if (*d >= 9.2e18) return INT64_MAX;
    if (*d <= -9.2e18) return INT64_MIN;
    return static_cast<std::int64_t>(*d);
}

// A width or height: its low 32 bits, when not negative and not 0 there.
std::optional<std::uint64_t> dimension(const Dict& dict, std::string_view key, std::string_view abbr) {
    const auto value = whole(entry(dict, key, abbr));
    if (!value || *value < 0) return std::nullopt;
    const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*value));
    if (low == 0) return std::nullopt;
    return low;
}

bool filtered(const Dict& dict) {
    const Object* filter = entry(dict, "Filter", "F");
    if (filter == nullptr) return false;
    if (const auto* name = filter->as_name()) return !name->text.empty();
    if (const auto* list = filter->as_array()) return !list->empty();
    return false;
}

bool image_mask(const Dict& dict) {
    for (const std::string_view key : {"ImageMask", "IM"}) {
        const Object* value = dict.get(key);
        if (const auto flag = value != nullptr ? value->as_bool() : std::nullopt) return *flag;
    }
    return false;
}

// The components of a colour space, followed through resource names and
// ICC alternates a few steps at most (a chain may loop); none where they
// cannot be told.
std::optional<std::uint64_t> components(const Object& space, const ColorSpaceResources& spaces) {
    const auto resolve = [&](const Object& o) -> const Object& {
        return spaces.reader != nullptr ? spaces.reader->resolve(o) : o;
    };
    const Object* current = &space;
    for (int step = 0; step < 8; ++step) {
        const Object& value = resolve(*current);
        if (const auto* name = value.as_name()) {
            const std::string_view n = name->text;
            if (n == "G" || n == "DeviceGray" || n == "CalGray" || n == "I" || n == "Indexed") return 1;
            if (n == "RGB" || n == "DeviceRGB" || n == "CalRGB" || n == "Lab") return 3;
            if (n == "CMYK" || n == "DeviceCMYK") return 4;
            current = spaces.spaces != nullptr && n != "Pattern" ? spaces.spaces->get(n) : nullptr;
            if (current == nullptr) return std::nullopt;
            continue;
        }
        const auto* items = value.as_array();
        const auto* family = items != nullptr && !items->empty() ? resolve(items->front()).as_name() : nullptr;
        if (family == nullptr) return std::nullopt;
        const std::string_view f = family->text;
        const Object* second = items->size() > 1 ? &(*items)[1] : nullptr;
        if (f == "I" || f == "Indexed" || f == "CalGray" || f == "Separation") return 1;
        if (f == "CalRGB" || f == "Lab") return 3;
        if (f == "DeviceN") {
            const auto* names = second != nullptr ? resolve(*second).as_array() : nullptr;
            return names != nullptr && !names->empty() ? std::min<std::uint64_t>(names->size(), 32) : 1;
        }
        if (f != "ICCBased") return std::nullopt;
        const auto* stream = second != nullptr ? resolve(*second).as_stream() : nullptr;
        if (stream == nullptr) return 3;
        if (const Object* alternate = stream->dict.get("Alternate")) {
            current = alternate;
            continue;
        }
        const auto n = whole(stream->dict.get("N")).value_or(3);
        return n == 1 || n == 4 ? static_cast<std::uint64_t>(n) : 3;
    }
    return std::nullopt;
}

// Where the data of `size` bytes from `start` end, when EI follows them
// (after white space, if any) as a token of its own: the position after
// that EI.
std::optional<std::size_t> sized_end(cos::ByteView content, std::size_t start, std::uint64_t size) {
    if (size > content.size() - start) return std::nullopt;
    std::size_t p = start + static_cast<std::size_t>(size);
    while (p < content.size() && parser::lexer::is_whitespace(content[p])) ++p;
    if (content.size() - p < 2 || content[p] != 'E' || content[p + 1] != 'I') return std::nullopt;
    if (p + 2 < content.size() && !parser::lexer::is_delimiter(content[p + 2])) return std::nullopt;
    return p + 2;
}

// The first E I from `start` with white space (or the start) before it and
// a delimiter (or the end) after it; the end of the content when none.
std::size_t first_end(cos::ByteView content, std::size_t start) {
    for (std::size_t p = start; p + 1 < content.size(); ++p) {
        if (content[p] != 'E' || content[p + 1] != 'I') continue;
        const bool before = p == start || parser::lexer::is_whitespace(content[p - 1]);
        const bool after = p + 2 == content.size() || parser::lexer::is_delimiter(content[p + 2]);
        if (before && after) return p;
    }
    return content.size();
}

}  // namespace

Dict image_dictionary(const Dict& inline_dict) {
    Dict out;
    for (const auto& [key, value] : inline_dict) {
        const std::string_view full = expanded(abbreviated_keys, key.text);
        // A full key wins over its abbreviation, wherever each stands.
        if (full != key.text && inline_dict.get(full) != nullptr) continue;
        const bool named = full == "Filter" || full == "ColorSpace";
        out.set(cos::object::Name(full), named ? full_names(full, value) : value);
    }
    return out;
}

ColorSpaceResources color_spaces_of(const parser::reader::PdfReader& reader, const Dict* resources) {
    const Object* spaces = resources != nullptr ? resources->get("ColorSpace") : nullptr;
    return {&reader, spaces != nullptr ? reader.resolve_dict(*spaces) : nullptr};
}

std::optional<std::uint64_t> unfiltered_size(const Dict& dict, const ColorSpaceResources& spaces) {
    if (filtered(dict)) return std::nullopt;
    const auto width = dimension(dict, "Width", "W");
    const auto height = dimension(dict, "Height", "H");
    if (!width || !height) return std::nullopt;
    std::uint64_t bits = 1;
    std::uint64_t count = 1;
    if (!image_mask(dict)) {
        const auto declared = whole(entry(dict, "BitsPerComponent", "BPC")).value_or(8);
        if (declared < 1 || declared > 16) return std::nullopt;
        bits = static_cast<std::uint64_t>(declared);
        if (const Object* space = entry(dict, "ColorSpace", "CS")) {
            const auto n = components(*space, spaces);
            if (!n) return std::nullopt;
            count = *n;
        }
    }
    // At most 2^32 * 32 * 16 bits a row: no overflow before the height.
    const std::uint64_t row = (*width * count * bits + 7) / 8;
    if (row > UINT64_MAX / *height) return std::nullopt;
    return row * *height;
}

std::optional<InlineImage> read_inline_image(const NextToken& next, parser::lexer::Lexer& lexer,
                                             const ColorSpaceResources& spaces) {
    InlineImage image;
    std::size_t kept = 0;
    while (true) {
        auto token = next();
        if (!token) return std::nullopt;
        if (token->kind == Kind::Keyword) {
            if (token->bytes != "ID") return std::nullopt;
            break;
        }
        if (token->kind != Kind::Name) continue;
        auto value = read_value(next, kept);
        if (!value) return std::nullopt;
        if (image_key(token->bytes)) image.dict.set(name_of(token->bytes), std::move(*value));
    }
    const cos::ByteView content = lexer.data;
    std::size_t start = std::min(lexer.pos, content.size());
    if (start < content.size() && parser::lexer::is_whitespace(content[start])) ++start;

    // The sizes the dictionary gives, most explicit first, from the start
    // after one white-space byte, or after CR LF taken as one.
    std::array<std::optional<std::uint64_t>, 2> sizes;
    if (const auto length = whole(entry(image.dict, "Length", "L")); length && *length >= 0) {
        sizes[0] = static_cast<std::uint64_t>(*length);
    }
    sizes[1] = unfiltered_size(image.dict, spaces);
    const bool crlf = start > 0 && start < content.size() && content[start - 1] == '\r' && content[start] == '\n';
    for (const std::size_t from : {start, crlf ? start + 1 : start}) {
        for (const auto& size : sizes) {
            const auto after = size ? sized_end(content, from, *size) : std::nullopt;
            if (!after) continue;
            image.data = content.subspan(from, static_cast<std::size_t>(*size));
            lexer.seek(*after);
            return image;
        }
    }
    const std::size_t end = first_end(content, start);
    if (end == content.size()) {
        image.data = content.subspan(start);
        lexer.seek(content.size());
    } else {
        image.data = content.subspan(start, (end == start ? start : end - 1) - start);
        lexer.seek(end + 2);
    }
    return image;
}

}  // namespace folivant::pdf::extract
