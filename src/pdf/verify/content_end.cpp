#include "pdf/verify/content_end.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/verify/cutter.hpp"
#include "pdf/verify/filter_ends.hpp"

namespace folivant::pdf::verify {

namespace {

using namespace cutting;

// What an inline image's dictionary says of the size of its data.
struct ImageSize {
    std::optional<std::int64_t> width, height, bits;
    std::optional<std::int64_t> components;
    std::optional<bool> mask;
    std::optional<std::string> filter;  // the first one
    bool doubt = false;  // a key twice, a length, a colour space only resources name...

    template <typename T>
    void set(std::optional<T>& field, std::optional<T> value) {
        doubt = doubt || field.has_value() || !value;
        field = value;
    }

    // The bytes of the samples, rows padded to whole bytes.
    std::optional<std::uint64_t> bytes() const {
        std::int64_t per_pixel = 0;
        if (mask.value_or(false)) {
            if (components || bits.value_or(1) != 1) return std::nullopt;
            per_pixel = 1;
        } else {
            const std::int64_t b = bits.value_or(0);
            if (!components || !(b == 1 || b == 2 || b == 4 || b == 8 || b == 16)) return std::nullopt;
            per_pixel = *components * b;
        }
        constexpr std::int64_t max_side = std::int64_t{1} << 24;
        if (doubt || !width || !height || *width <= 0 || *height <= 0 || *width > max_side || *height > max_side) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>((*width * per_pixel + 7) / 8) * static_cast<std::uint64_t>(*height);
    }
};

// The components of an inline image's colour space `value`: a device
// space by name or abbreviation, or an Indexed array; none for a name
// only the resources define.
std::optional<std::int64_t> components(Cutter& cutter, const Token& value) {
    std::string_view name;
    if (value.kind == Kind::Name) {
        name = cutter.text(value).substr(1);
    } else if (value.kind == Kind::Open) {
        const std::size_t at = cutter.pos();
        const auto base = cutter.next();
        cutter.seek(at);
        if (!base || base->kind != Kind::Name) return std::nullopt;
        const std::string_view family = cutter.text(*base).substr(1);
        return family == "I" || family == "Indexed" ? std::optional<std::int64_t>(1) : std::nullopt;
    }
    if (name == "G" || name == "DeviceGray") return 1;
    if (name == "RGB" || name == "DeviceRGB") return 3;
    if (name == "CMYK" || name == "DeviceCMYK") return 4;
    return std::nullopt;
}

// Past the rest of the container `open` began; false at the data's end.
bool skip_container(Cutter& cutter, const Token& open) {
    if (open.kind != Kind::Open && open.kind != Kind::DictOpen) return true;
    for (std::size_t depth = 1; depth > 0;) {
        const auto token = cutter.next();
        if (!token) return false;
        if (token->kind == Kind::Open || token->kind == Kind::DictOpen) ++depth;
        if (token->kind == Kind::Close || token->kind == Kind::DictClose) --depth;
    }
    return true;
}

// The first filter an inline image's /F value names; none for anything
// else.
std::optional<std::string> first_filter(Cutter& cutter, const Token& value) {
    std::optional<Token> first = value;
    if (value.kind == Kind::Open) {
        const std::size_t at = cutter.pos();
        first = cutter.next();
        cutter.seek(at);
    }
    if (!first || first->kind != Kind::Name) return std::nullopt;
    return cutter.name(*first);
}

// What the inline image's dictionary that follows `BI` says, the cutter
// left just past `ID`; none when it is cut off or not a dictionary.
std::optional<ImageSize> image_size(Cutter& cutter) {
    ImageSize size;
    for (;;) {
        const auto key = cutter.next();
        if (!key || cutter.is_keyword(*key, "ID")) return key ? std::optional<ImageSize>(size) : std::nullopt;
        const auto value = cutter.next();
        if (key->kind != Kind::Name || !value || cutter.is_keyword(*value, "ID")) return std::nullopt;
        const std::string_view name = cutter.text(*key).substr(1);
        if (name == "W" || name == "Width") {
            size.set(size.width, cutter.integer(*value));
        } else if (name == "H" || name == "Height") {
            size.set(size.height, cutter.integer(*value));
        } else if (name == "BPC" || name == "BitsPerComponent") {
            size.set(size.bits, cutter.integer(*value));
        } else if (name == "CS" || name == "ColorSpace") {
            size.set(size.components, components(cutter, *value));
        } else if (name == "IM" || name == "ImageMask") {
            const bool flag = cutter.is_keyword(*value, "true");
            size.set(size.mask, flag || cutter.is_keyword(*value, "false") ? std::optional<bool>(flag) : std::nullopt);
        } else if (name == "F" || name == "Filter") {
            size.set(size.filter, first_filter(cutter, *value));
        } else if (name == "L" || name == "Length" || name.find('#') != name.npos) {
            size.doubt = true;
        }
        if (!skip_container(cutter, *value)) return std::nullopt;
    }
}

// Where the data of the inline image whose dictionary follows `BI` end,
// from just past the blank after `ID` (the cutter left just past `ID`),
// where every reader ends them alike: the bytes of the samples, for no
// filter, a width, a height and bits given once each as integers, a device
// colour space or Indexed, or an image mask; or the end of the first
// filter's data, with no `EI` among them where a reader that stops short
// of their end could look for one. None otherwise: readers then count
// them or look for `EI` each their own way (the cutter is left where a
// filter's walk stopped, so that a caller paying for the bytes cut pays
// for those it read).
std::optional<std::size_t> inline_data_end(Cutter& cutter, cos::ByteView data) {
    const auto size = image_size(cutter);
    const std::size_t from = cutter.pos() + 1;
    if (!size || from > data.size()) return std::nullopt;
    if (!size->filter) {
        const auto samples = size->bytes();
        if (!samples || *samples > data.size() - from) return std::nullopt;
        return from + static_cast<std::size_t>(*samples);
    }
    if (size->doubt) return std::nullopt;
    const FilterReach reach = filter_reach(*size->filter, data.subspan(from));
    if (!reach.ended || cos::as_text(data.subspan(from, reach.at)).find("EI") != std::string_view::npos) {
        cutter.seek(from + reach.at);
        return std::nullopt;
    }
    return from + reach.at;
}

// Cuts content from the cutter's place to the end of `data`, or (`to_endstream`)
// to the first `endstream`, over inline images whose samples every reader
// counts alike. With `passed`, a token already passed from an earlier
// place answers at once (kept for tokens on every 32nd byte and long
// ones); `cut_short` says `data` stop short of the file, so that an answer
// their end decides is unsure, and kept for none.
ContentEnd cut_content(Cutter& cutter, cos::ByteView data, bool to_endstream,
                       std::unordered_map<std::size_t, ContentEnd>* passed = nullptr, bool cut_short = false) {
    constexpr std::size_t every = 32;
    const std::size_t n = data.size();
    std::vector<std::size_t> visited;
    const auto answer = [&](ContentEnd end) {
        if (passed != nullptr && !(cut_short && end.state == ContentEnd::State::Unsure)) {
            for (const std::size_t at : visited) passed->emplace(at, end);
        }
        return end;
    };
    std::size_t last = cutter.pos();  // where the last token began
    while (const auto token = cutter.next()) {
        last = token->begin;
        if (passed != nullptr && (last % every == 0 || token->end - token->begin >= every)) {
            if (const auto found = passed->find(last); found != passed->end()) return answer(found->second);
            visited.push_back(last);
        }
        if (to_endstream && cutter.is_keyword(*token, "endstream")) {
            return answer({ContentEnd::State::Endstream, token->end});
        }
        if (!cutter.is_keyword(*token, "BI")) continue;
        // One blank after `ID`, the data, `EI` after blanks.
        const auto end = inline_data_end(cutter, data);
        std::size_t p = cutter.pos();
        if (!end || p >= n || !is_blank(data[p]) || (data[p] == '\r' && p + 1 < n && data[p + 1] == '\n')) {
            return answer({ContentEnd::State::Unsure, p});
        }
        p = *end;
        while (p < n && is_blank(data[p])) ++p;
        if (n - p < 2 || data[p] != 'E' || data[p + 1] != 'I' || (p + 2 < n && is_regular(data[p + 2]))) {
            return answer({ContentEnd::State::Unsure, p});
        }
        cutter.seek(p + 2);
    }
    if (cut_short) return {ContentEnd::State::Unsure, n};
    if (cutter.string_open() > 0) return answer({ContentEnd::State::InString, last, cutter.string_open()});
    return answer({ContentEnd::State::Closed, n});
}

}  // namespace

ContentEnd content_end(cos::ByteView data) {
    Cutter cutter(data, 0);
    return cut_content(cutter, data, false);
}

std::optional<ContentEnd> ContentAfter::until_endstream(std::size_t from, std::size_t& budget) {
    const std::size_t cap = from + std::min(budget, data_.size() - from);
    const bool cut_short = cap < data_.size();
    Cutter cutter(data_.first(cap), from);
    cutter.use_closes(&closes_);
    const ContentEnd end = cut_content(cutter, data_.first(cap), true, &passed_, cut_short);
    budget -= std::min(budget, cutter.pos() - from - cutter.looked_past());
    if (cut_short && end.state == ContentEnd::State::Unsure) return std::nullopt;
    return end;
}

}  // namespace folivant::pdf::verify
