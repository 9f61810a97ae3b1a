// The TIFF (2) and PNG (10 to 15) predictors that may follow Flate and LZW.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "parser/filters/filters.hpp"
#include "parser/filters/png_rows.hpp"

namespace folivant::parser::filters {

namespace {

using cos::object::Dict;

std::optional<std::int64_t> int_entry(const Dict& params, std::string_view key) {
    const auto* entry = params.get(key);
    return entry ? entry->as_int() : std::nullopt;
}

// An integer of at least 2, else 1.
std::uint64_t at_least_one(const Dict& params, std::string_view key) {
    const auto value = int_entry(params, key);
    return value && *value >= 2 ? static_cast<std::uint64_t>(*value) : 1;
}

struct Layout {
    std::uint64_t colors = 1;
    std::uint64_t bits_per_component = 8;
    std::uint64_t bytes_per_pixel = 1;
    std::uint64_t row_width = 0;  // bytes
};

std::optional<Layout> layout_of(const Dict& params) {
    Layout l;
    l.colors = at_least_one(params, "Colors");
    const auto bpc = int_entry(params, "BitsPerComponent");
    l.bits_per_component = !bpc ? 8 : *bpc >= 2 ? static_cast<std::uint64_t>(*bpc) : 1;
    const std::uint64_t columns = at_least_one(params, "Columns");
    std::uint64_t pixel_bits = 0;
    std::uint64_t row_bits = 0;
    if (__builtin_mul_overflow(l.colors, l.bits_per_component, &pixel_bits) ||
        __builtin_mul_overflow(pixel_bits, columns, &row_bits)) {
        return std::nullopt;
    }
    l.bytes_per_pixel = std::max<std::uint64_t>(1, pixel_bits / 8 + (pixel_bits % 8 != 0));
    l.row_width = row_bits / 8 + (row_bits % 8 != 0);
    return l;
}

// Horizontal differencing of 8-bit components, in place.
void undo_tiff(cos::Bytes& data, std::size_t colors, std::size_t row_width) {
    for (std::size_t row = 0; row < data.size(); row += row_width) {
        const std::size_t end = std::min(data.size(), row + row_width);
        for (std::size_t i = row + colors; i < end; ++i) {
            data[i] = static_cast<std::uint8_t>(data[i] + data[i - colors]);
        }
    }
}

// Rows of `row_width` bytes, each after a filter-type byte and decoded
// against the row above it. Decodes in place: row r moves down from
// r * (row_width + 1) + 1 to r * row_width, onto bytes already read.
void undo_png(cos::Bytes& data, std::size_t bpp, std::size_t row_width) {
    const std::size_t piece = row_width + 1;
    const std::size_t in_size = data.size();
    std::size_t rows = in_size / piece;
    if (in_size % piece >= 2) ++rows;  // a short last row is padded; a lone type byte dropped
    const std::size_t out_size = rows * row_width;
    if (out_size > in_size) data.resize(out_size);  // room for a padded last row
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t in = r * piece;
        const std::uint8_t type = data[in];
        const std::size_t available = std::min(row_width, in_size - in - 1);
        std::uint8_t* row = data.data() + r * row_width;
        const std::uint8_t* above = r > 0 ? row - row_width : nullptr;
        std::memmove(row, data.data() + in + 1, available);
        std::fill(row + available, row + row_width, std::uint8_t{0});
        unfilter_png_row(type, row, above, row_width, bpp);
    }
    data.resize(out_size);
}

}  // namespace

error::Result<cos::Bytes> predictor_decode(cos::Bytes data, const Dict* params, std::size_t limit) {
    if (!params) return data;
    const auto predictor = int_entry(*params, "Predictor");
    if (!predictor || *predictor < 2) return data;
    const auto layout = layout_of(*params);
    if (!layout || static_cast<std::uint64_t>(data.size()) + 1 < layout->row_width) return data;
    // From here the row width is at most the data length plus one.
    const auto row_width = static_cast<std::size_t>(layout->row_width);

    if (*predictor == 2) {
        if (layout->bits_per_component == 8) {
            undo_tiff(data, static_cast<std::size_t>(layout->colors), row_width);
        }
        return data;
    }
    if (row_width == 0) return data;
    const std::size_t piece = row_width + 1;
    const std::size_t rows = data.size() / piece + (data.size() % piece >= 2);
    if (rows > limit / row_width) {
        return std::unexpected(error::PdfError::filter_limit("predictor output exceeds size limit"));
    }
    undo_png(data, static_cast<std::size_t>(layout->bytes_per_pixel), row_width);
    return data;
}

}  // namespace folivant::parser::filters
