#include "pdf/find/widths.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>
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

// One entry of a /W or /W2 array: a run of values from `first` on, N
// numbers for each code, or the range first..last of one set of N.
template <std::size_t N>
struct Entry {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::array<double, N> values{};
    const Array* run = nullptr;

    // One past the highest code below two_byte_codes it names; 0: none.
    std::uint32_t reach() const {
        if (first >= two_byte_codes) return 0;
        if (run != nullptr) {
            const std::uint64_t end = std::uint64_t{first} + run->size() / N;
            return static_cast<std::uint32_t>(std::min<std::uint64_t>(end, two_byte_codes));
        }
        if (last < first) return 0;
        return std::min(last, two_byte_codes - 1) + 1;
    }
};

template <std::size_t N>
std::vector<Entry<N>> entries_of(const Array& w, const Resolve& resolve) {
    std::vector<Entry<N>> entries;
    std::size_t i = 0;
    while (i < w.size()) {
        const auto first = code_of(resolve(w[i]));
        if (!first || i + 1 >= w.size()) break;
        const Object& next = resolve(w[i + 1]);
        if (const auto* run = next.as_array()) {
            entries.push_back({*first, 0, {}, run});
            i += 2;
            continue;
        }
        Entry<N> entry{*first, code_of(next).value_or(*first), {}, nullptr};
        for (std::size_t k = 0; k < N; ++k) {
            entry.values[k] = i + 2 + k < w.size() ? width_of(resolve(w[i + 2 + k])).value_or(0.0) : 0.0;
        }
        entries.push_back(entry);
        i += 2 + N;
    }
    return entries;
}

// The values of a /W (N 1) or /W2 (N 3) array by CID, NaN where none is
// given. Where entries overlap, the later one holds, as if each were
// written in order; yet each code is written once.
template <std::size_t N>
std::vector<std::array<double, N>> cid_table(const Array& w, const Resolve& resolve) {
    const std::vector<Entry<N>> entries = entries_of<N>(w, resolve);
    std::uint32_t size = 0;
    for (const Entry<N>& entry : entries) size = std::max(size, entry.reach());
    std::array<double, N> unset;
    unset.fill(none);
    std::vector<std::array<double, N>> table(size, unset);
    if (size == 0) return table;

    // The last entry first: a code it writes is settled, and earlier
    // entries pass over it.
    Unwritten unwritten(size);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const std::uint32_t reach = it->reach();
        if (it->run != nullptr) {
            for (std::uint32_t code = it->first; code < reach; ++code) {
                std::array<double, N> values{};
                bool numbers = true;
                for (std::size_t k = 0; k < N && numbers; ++k) {
                    const auto value = width_of(resolve((*it->run)[(code - it->first) * N + k]));
                    numbers = value.has_value();
                    values[k] = value.value_or(0.0);
                }
                if (!numbers || unwritten.from(code) != code) continue;
                table[code] = values;
                unwritten.write(code);
            }
            continue;
        }
        if (reach == 0) continue;
        for (std::uint32_t code = unwritten.from(it->first); code < reach; code = unwritten.from(code + 1)) {
            table[code] = it->values;
            unwritten.write(code);
        }
    }
    return table;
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

// FirstChar or LastChar (directly or through a reference): an Integer,
// or a Real truncated toward zero, brought within reach of the table.
std::optional<std::int64_t> bounded_code(const Object* value, const Resolve& resolve) {
    if (value == nullptr) return std::nullopt;
    // Far enough out that no entry reaches the table, small enough to add to.
    constexpr std::int64_t far = std::int64_t{1} << 40;
    const Object& found = resolve(*value);
    if (const auto i = found.as_int()) return std::clamp(*i, -far, far);
    if (const auto d = found.as_number(); d && !std::isnan(*d)) {
        return static_cast<std::int64_t>(std::clamp(std::trunc(*d), -double(far), double(far)));
    }
    return std::nullopt;
}

// A number of the dictionary, directly or through a reference.
std::optional<double> number_of(const Dict& dict, std::string_view key, const Resolve& resolve) {
    const Object* value = dict.get(key);
    if (value == nullptr) return std::nullopt;
    const auto number = resolve(*value).as_number();
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

bool is_type3(const Dict& font, const Resolve& resolve) {
    const Object* subtype = font.get("Subtype");
    return subtype != nullptr && resolve(*subtype).is_name("Type3");
}

// The number at `index` of a Type3 font's /FontMatrix: what one unit of
// its glyph space is in text space, along x (0) or y (3).
double glyph_unit(const Dict& font, std::size_t index, const Resolve& resolve) {
    constexpr double thousandth = 0.001;
    if (!is_type3(font, resolve)) return thousandth;
    const Object* matrix = font.get("FontMatrix");
    const Array* numbers = matrix != nullptr ? resolve(*matrix).as_array() : nullptr;
    if (numbers == nullptr || numbers->size() != 6) return thousandth;
    const auto v = resolve((*numbers)[index]).as_number();
    return v && std::isfinite(*v) ? *v : thousandth;
}

}  // namespace

double width_unit(const cos::object::Dict& font, const Resolve& resolve) { return glyph_unit(font, 0, resolve); }

std::vector<double> simple_widths(const Array& widths, const Object* first_char, const Object* last_char,
                                  double unit, const Resolve& resolve) {
    std::vector<double> table(one_byte_codes, none);
    const std::int64_t first = bounded_code(first_char, resolve).value_or(0);
    std::int64_t end = std::min<std::int64_t>(static_cast<std::int64_t>(widths.size()), one_byte_codes - first);
    if (const auto last = bounded_code(last_char, resolve)) end = std::min(end, *last - first + 1);
    const std::int64_t begin = std::max<std::int64_t>(0, -first);
    for (std::int64_t i = begin; i < end; ++i) {
        if (const auto width = resolve(widths[static_cast<std::size_t>(i)]).as_number()) {
            table[static_cast<std::size_t>(first + i)] = *width * unit;
        }
    }
    return table;
}

std::vector<double> cid_widths(const Array& w, const Resolve& resolve) {
    const auto table = cid_table<1>(w, resolve);
    std::vector<double> widths(table.size());
    std::transform(table.begin(), table.end(), widths.begin(), [](const std::array<double, 1>& v) { return v[0]; });
    return widths;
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

FontWidths font_widths(const Dict& font, bool composite, const Resolve& resolve) {
    FontWidths widths;
    if (composite) {
        widths.default_width = 1.0;
        widths.listed = true;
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
    const double unit = width_unit(font, resolve);
    const Dict* descriptor = dict_of(font.get("FontDescriptor"), resolve);
    const auto missing = descriptor != nullptr ? number_of(*descriptor, "MissingWidth", resolve) : std::nullopt;
    const Object* list = font.get("Widths");
    if (const Array* array = list != nullptr ? resolve(*list).as_array() : nullptr) {
        widths.table = simple_widths(*array, font.get("FirstChar"), font.get("LastChar"), unit, resolve);
        widths.listed = true;
    } else {
        widths.table = standard_widths(font, resolve);
        widths.listed = is_type3(font, resolve);
    }
    widths.entries = widths.table.size();
    // Readers measure a code a listing font leaves out by /MissingWidth,
    // nothing when there is none.
    widths.default_width = missing ? *missing * unit : widths.listed ? 0.0 : 0.5;
    return widths;
}

double em_size(const Dict& font, const FontWidths& widths, const Resolve& resolve) {
    if (!is_type3(font, resolve)) return 1.0;
    std::vector<double> positive;
    for (const double w : widths.table) {
        if (w > 0 && std::isfinite(w)) positive.push_back(w);
    }
    if (positive.empty()) return 1.0;
    const auto middle = positive.begin() + static_cast<std::ptrdiff_t>(positive.size() / 2);
    std::nth_element(positive.begin(), middle, positive.end());
    const double x_unit = glyph_unit(font, 0, resolve), y_unit = glyph_unit(font, 3, resolve);
    const double em = *middle / 0.5 * std::fabs(y_unit / x_unit);
    return std::isfinite(em) && em > 0 ? em : 1.0;
}

std::array<double, 3> VerticalMetrics::metric(std::uint32_t cid, double width) const {
    const auto after = std::upper_bound(runs.begin(), runs.end(), cid,
                                        [](std::uint32_t c, const Run& run) { return c < run.first; });
    if (after != runs.begin() && cid <= std::prev(after)->last) return std::prev(after)->metric;
    return {default_w1, width / 2, default_vy};
}

VerticalMetrics vertical_metrics(const Dict& font, const Resolve& resolve) {
    VerticalMetrics metrics;
    const Dict* cid_font = descendant(font, resolve);
    if (cid_font == nullptr) return metrics;
    const Object* dw2 = cid_font->get("DW2");
    if (const Array* pair = dw2 != nullptr ? resolve(*dw2).as_array() : nullptr; pair != nullptr && pair->size() >= 2) {
        const auto vy = width_of(resolve((*pair)[0]));
        const auto w1 = width_of(resolve((*pair)[1]));
        if (vy && w1) {
            metrics.default_vy = *vy;
            metrics.default_w1 = *w1;
        }
    }
    const Object* w2 = cid_font->get("W2");
    const Array* array = w2 != nullptr ? resolve(*w2).as_array() : nullptr;
    if (array == nullptr) return metrics;
    const auto table = cid_table<3>(*array, resolve);
    for (std::uint32_t cid = 0; cid < table.size(); ++cid) {
        const std::array<double, 3>& metric = table[cid];
        if (std::isnan(metric[0])) continue;  // none given
        if (!metrics.runs.empty() && metrics.runs.back().last + 1 == cid && metrics.runs.back().metric == metric) {
            metrics.runs.back().last = cid;
        } else {
            metrics.runs.push_back({cid, cid, metric});
        }
    }
    return metrics;
}

Extent text_extent(const Dict& font, const Resolve& resolve) {
    const Object* subtype = font.get("Subtype");
    const bool composite = subtype != nullptr && resolve(*subtype).is_name("Type0");
    const Dict* holder = composite ? descendant(font, resolve) : &font;
    const Dict* descriptor = holder != nullptr ? dict_of(holder->get("FontDescriptor"), resolve) : nullptr;
    if (descriptor == nullptr) return {};
    const auto ascent = number_of(*descriptor, "Ascent", resolve);
    const auto descent = number_of(*descriptor, "Descent", resolve);
    if (!ascent || !descent) return {};
    const double unit = glyph_unit(font, 3, resolve);
    const double a = *ascent * unit;
    const double d = *descent * unit;
    constexpr double reach = 3.0;
    if (!(a > 0 && a <= reach && d <= 0 && d >= -reach)) return {};
    return {d, a};
}

}  // namespace folivant::pdf::find
