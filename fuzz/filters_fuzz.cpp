// The filter chain over arbitrary data, its filters and parameters chosen by
// the first bytes: no crash, no hang, output within the limit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cos/object.hpp"
#include "parser/filters/filters.hpp"

using namespace folivant;
using cos::object::Dict;

namespace {

// Small enough to keep runs fast; the code paths are those of the real limit.
constexpr std::size_t limit = 16 << 20;

constexpr std::array<const char*, 10> names = {
    "FlateDecode", "LZWDecode", "ASCIIHexDecode", "ASCII85Decode", "RunLengthDecode",
    "Fl", "RL", "DCT", "JPXDecode", "Unknown"};

constexpr std::array<std::int64_t, 8> predictors = {0, 1, 2, 10, 12, 14, 15, 7};
constexpr std::array<std::int64_t, 6> depths = {1, 2, 4, 8, 16, 0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // Byte 0: the number of filters (0 to 3); then three bytes per filter:
    // its name and predictor, its colours and depth, its columns.
    const std::size_t count = data[0] % 4;
    std::size_t pos = 1;
    std::vector<std::string> filters;
    std::vector<std::optional<Dict>> params;
    for (std::size_t i = 0; i < count && pos + 3 <= size; ++i, pos += 3) {
        const std::uint8_t a = data[pos], b = data[pos + 1], c = data[pos + 2];
        filters.emplace_back(names[a % names.size()]);
        if ((a >> 4) == 0) {
            params.emplace_back(std::nullopt);
            continue;
        }
        Dict p;
        p.set("Predictor", predictors[(a >> 4) % predictors.size()]);
        p.set("Colors", static_cast<std::int64_t>(b % 5));
        p.set("BitsPerComponent", depths[(b >> 3) % depths.size()]);
        p.set("Columns", static_cast<std::int64_t>(c));
        p.set("EarlyChange", static_cast<std::int64_t>(b >> 7));
        params.emplace_back(std::move(p));
    }
    const cos::ByteView payload(data + pos, size - pos);
    const auto out = parser::filters::apply_filters(payload, filters, params, limit);
    if (out && out->size() > limit) std::abort();
    return 0;
}
