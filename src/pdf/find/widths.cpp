#include "pdf/find/widths.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

#include "fonts/glyph_names.hpp"
#include "fonts/glyph_tables.hpp"
#include "fonts/standard_fonts.hpp"
#include "pdf/font_encoding.hpp"

namespace folivant::pdf::find {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;
using fonts::StandardFont;

constexpr double none = std::numeric_limits<double>::quiet_NaN();

// Glyph-space units to text-space units.
std::optional<double> width_of(const Object& value) {
    const auto number = value.as_number();
    if (!number) return std::nullopt;
    return *number / 1000.0;
}

// An Integer, or a Real truncated toward zero, as a 32-bit code (wrapping:
// a negative code lands beyond the codes a string can give).
std::optional<std::uint32_t> code_of(const Object& value) {
    if (const auto i = value.as_int()) return static_cast<std::uint32_t>(*i);
    if (const auto* d = std::get_if<double>(&value.value())) {
        if (std::isnan(*d)) return 0u;
        constexpr double limit = 9.2e18;
        return static_cast<std::uint32_t>(static_cast<std::int64_t>(std::clamp(std::trunc(*d), -limit, limit)));
    }
    return std::nullopt;
}

// The codes of a table not written yet, each found in near-constant time:
// a written code leads past itself, and every lookup shortens the path it
// walked (path halving).
class Unwritten {
public:
    explicit Unwritten(std::uint32_t size) : next_(std::size_t{size} + 1) {
        std::iota(next_.begin(), next_.end(), std::uint32_t{0});
    }

    // The first code from `code` on not written yet; the table's size when
    // none is left.
    std::uint32_t from(std::uint32_t code) {
        while (next_[code] != code) {
            next_[code] = next_[next_[code]];
            code = next_[code];
        }
        return code;
    }

    void write(std::uint32_t code) { next_[code] = code + 1; }

private:
    std::vector<std::uint32_t> next_;
};

// One entry of a /W array: a run of widths from `first` on, or the range
// first..last of one width.
struct Entry {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    double width = 0;
    const Array* run = nullptr;

    // One past the highest code below two_byte_codes it names; 0: none.
    std::uint32_t reach() const {
        if (first >= two_byte_codes) return 0;
        if (run != nullptr) {
            const std::uint64_t end = std::uint64_t{first} + run->size();
            return static_cast<std::uint32_t>(std::min<std::uint64_t>(end, two_byte_codes));
        }
        if (last < first) return 0;
        return std::min(last, two_byte_codes - 1) + 1;
    }
};

std::vector<Entry> entries_of(const Array& w, const Resolve& resolve) {
    std::vector<Entry> entries;
    std::size_t i = 0;
    while (i < w.size()) {
        const auto first = code_of(resolve(w[i]));
        if (!first || i + 1 >= w.size()) break;
        const Object& next = resolve(w[i + 1]);
        if (const auto* run = next.as_array()) {
            entries.push_back({*first, 0, 0, run});
            i += 2;
            continue;
        }
        const std::uint32_t last = code_of(next).value_or(*first);
        const double width = i + 2 < w.size() ? width_of(resolve(w[i + 2])).value_or(0.0) : 0.0;
        entries.push_back({*first, last, width, nullptr});
        i += 3;
    }
    return entries;
}

// The width of a code of a base encoding in a standard font.
std::optional<std::uint16_t> base_width(StandardFont font, fonts::BaseEncoding base, std::uint8_t code) {
    using fonts::BaseEncoding;
    switch (base) {
        case BaseEncoding::None:
        case BaseEncoding::Symbol:
        case BaseEncoding::ZapfDingbats: return fonts::standard_code_width(font, code);
        case BaseEncoding::Standard: {
            const std::string_view name = fonts::tables::standard_names()[code];
            return name.empty() ? std::nullopt : fonts::standard_glyph_width(font, name);
        }
        case BaseEncoding::MacRoman:
        case BaseEncoding::WinAnsi: {
            const auto c = fonts::base_encoding_char(base, code);
            const auto name = c ? fonts::glyph_name_of(*c) : std::nullopt;
            return name ? fonts::standard_glyph_width(font, *name) : std::nullopt;
        }
    }
    return std::nullopt;
}

// A number of thousandths, directly or through a reference, as units of
// text space.
std::optional<double> thousandths(const Object* value, const Resolve& resolve) {
    return value != nullptr ? width_of(resolve(*value)) : std::nullopt;
}

const Dict* dict_of(const Object* value, const Resolve& resolve) {
    return value != nullptr ? resolve(*value).dict_like() : nullptr;
}

const Dict* descendant(const Dict& font, const Resolve& resolve) {
    const Object* value = font.get("DescendantFonts");
    if (value == nullptr) return nullptr;
    if (const auto* list = resolve(*value).as_array()) return list->empty() ? nullptr : dict_of(&list->front(), resolve);
    return dict_of(value, resolve);
}

}  // namespace

double width_unit(const cos::object::Dict& font, const Resolve& resolve) {
    constexpr double thousandth = 0.001;
    const Object* subtype = font.get("Subtype");
    if (subtype == nullptr || !resolve(*subtype).is_name("Type3")) return thousandth;
    const Object* matrix = font.get("FontMatrix");
    const Array* numbers = matrix != nullptr ? resolve(*matrix).as_array() : nullptr;
    if (numbers == nullptr || numbers->size() != 6) return thousandth;
    const auto a = resolve(numbers->front()).as_number();
    return a && std::isfinite(*a) ? *a : thousandth;
}

std::vector<double> simple_widths(const Array& widths, const Object* first_char, double unit,
                                  const Resolve& resolve) {
    std::vector<double> table(one_byte_codes, none);
    // Far enough out that no entry reaches the table, small enough to add to.
    constexpr std::int64_t far = std::int64_t{1} << 40;
    std::int64_t first = 0;
    if (first_char != nullptr) {
        first_char = &resolve(*first_char);
        if (const auto i = first_char->as_int()) {
            first = std::clamp(*i, -far, far);
        } else if (const auto d = first_char->as_number(); d && !std::isnan(*d)) {
            first = static_cast<std::int64_t>(std::clamp(std::trunc(*d), -double(far), double(far)));
        }
    }
    const std::int64_t begin = std::max<std::int64_t>(0, -first);
    const std::int64_t end = std::min<std::int64_t>(static_cast<std::int64_t>(widths.size()), one_byte_codes - first);
    for (std::int64_t i = begin; i < end; ++i) {
        if (const auto width = resolve(widths[static_cast<std::size_t>(i)]).as_number()) {
            table[static_cast<std::size_t>(first + i)] = *width * unit;
        }
    }
    return table;
}

std::vector<double> cid_widths(const Array& w, const Resolve& resolve) {
    const std::vector<Entry> entries = entries_of(w, resolve);
    std::uint32_t size = 0;
    for (const Entry& entry : entries) size = std::max(size, entry.reach());
    std::vector<double> table(size, none);
    if (size == 0) return table;

    // The last entry first: a code it writes is settled, and earlier
    // entries pass over it.
    Unwritten unwritten(size);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const std::uint32_t reach = it->reach();
        if (it->run != nullptr) {
            for (std::uint32_t code = it->first; code < reach; ++code) {
                const auto width = width_of(resolve((*it->run)[code - it->first]));
                if (!width || unwritten.from(code) != code) continue;
                table[code] = *width;
                unwritten.write(code);
            }
            continue;
        }
        if (reach == 0) continue;
        for (std::uint32_t code = unwritten.from(it->first); code < reach; code = unwritten.from(code + 1)) {
            table[code] = it->width;
            unwritten.write(code);
        }
    }
    return table;
}

std::vector<double> standard_widths(const Dict& font, const Resolve& resolve) {
    const Object* base_font = font.get("BaseFont");
    const auto* name = base_font != nullptr ? resolve(*base_font).as_name() : nullptr;
    const auto standard = name != nullptr ? fonts::standard_font_named(name->text) : std::nullopt;
    if (!standard) return {};
    const SimpleEncoding encoding = simple_encoding(resolve, font);
    // Symbol and ZapfDingbats draw a code whose name they lack (a letter
    // of a Latin encoding, as pdfkit writes them) by their own encoding,
    // as readers that draw them do.
    const bool own_codes = *standard == StandardFont::Symbol || *standard == StandardFont::ZapfDingbats;
    std::vector<double> table(one_byte_codes, none);
    for (std::size_t c = 0; c < one_byte_codes; ++c) {
        const auto code = static_cast<std::uint8_t>(c);
        const auto& differences = encoding.differences[c];
        auto width = differences ? fonts::standard_glyph_width(*standard, *differences)
                                 : base_width(*standard, encoding.base, code);
        if (!width && own_codes) width = fonts::standard_code_width(*standard, code);
        if (width) table[c] = *width / 1000.0;
    }
    return table;
}

double FontWidths::width(std::uint32_t index) const {
    if (index < table.size() && !std::isnan(table[index])) return table[index];
    return default_width;
}

FontWidths font_widths(const Dict& font, bool composite, const Resolve& resolve) {
    FontWidths widths;
    if (composite) {
        widths.default_width = 1.0;
        const Dict* cid_font = descendant(font, resolve);
        if (cid_font == nullptr) return widths;
        widths.default_width = thousandths(cid_font->get("DW"), resolve).value_or(1.0);
        const Object* w = cid_font->get("W");
        const Array* array = w != nullptr ? resolve(*w).as_array() : nullptr;
        if (array == nullptr) return widths;
        widths.table = cid_widths(*array, resolve);
        widths.entries = array->size() + widths.table.size();
        return widths;
    }
    const Object* list = font.get("Widths");
    if (const Array* array = list != nullptr ? resolve(*list).as_array() : nullptr) {
        widths.table = simple_widths(*array, font.get("FirstChar"), width_unit(font, resolve), resolve);
    } else {
        widths.table = standard_widths(font, resolve);
    }
    widths.entries = widths.table.size();
    const Dict* descriptor = dict_of(font.get("FontDescriptor"), resolve);
    if (descriptor != nullptr) widths.default_width = thousandths(descriptor->get("MissingWidth"), resolve).value_or(0.5);
    return widths;
}

}  // namespace folivant::pdf::find
