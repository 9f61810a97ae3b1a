#include "pdf/extract/predefined_cmaps.hpp"

#include <algorithm>

#include "parser/filters/filters.hpp"

namespace folivant::pdf::extract {

std::optional<cos::Bytes> predefined_cmap(std::string_view name) {
    const auto cmaps = stored_cmaps();
    const auto it = std::lower_bound(cmaps.begin(), cmaps.end(), name,
                                     [](const StoredCMap& cmap, std::string_view n) { return cmap.name < n; });
    if (it == cmaps.end() || it->name != name) return std::nullopt;
    // gzip's header as the build writes it: no name, comment or extra
    // field, so the deflate data start after ten bytes.
    constexpr std::size_t header = 10;
    const cos::ByteView stored(it->begin, static_cast<std::size_t>(it->end - it->begin));
    if (stored.size() <= header || stored[0] != 0x1F || stored[1] != 0x8B || stored[3] != 0) return std::nullopt;
    auto program = parser::filters::flate_decode(stored.subspan(header));
    if (!program) return std::nullopt;
    return std::move(*program);
}

}  // namespace folivant::pdf::extract
