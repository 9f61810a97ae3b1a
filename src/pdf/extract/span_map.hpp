#pragma once
// The mappings of a CMap as spans of codes by first code, none
// overlapping. A mapping replaces what it covers span by span, so a range
// written over many earlier ones costs a step for each span it removes
// (which paid for itself when it was made) rather than one for each code.
// Codes from 0x10000 up may be bounded: past a number of them held,
// further ones are dropped.

#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <utility>

namespace folivant::pdf::extract {

// Span: a copyable mapping of the codes from its key to its member `last`;
// a span that holds more than one code is cut in two by copying it.
template <typename Span>
class SpanMap {
public:
    explicit SpanMap(std::uint64_t max_wide = std::numeric_limits<std::uint64_t>::max()) : max_wide_(max_wide) {}

    // Maps first..last (first <= last).
    void assign(std::uint32_t first, std::uint32_t last, Span span) {
        if (first < wide_first && last >= wide_first) {
            place(first, wide_first - 1, span);
            place(wide_first, last, std::move(span));
        } else {
            place(first, last, std::move(span));
        }
    }

    std::map<std::uint32_t, Span>& spans() { return spans_; }

private:
    static constexpr std::uint32_t wide_first = 0x10000;
    static constexpr std::uint32_t top_code = 0xFFFFFFFF;

    // first..last lie on one side of wide_first.
    void place(std::uint32_t first, std::uint32_t last, Span span) {
        const bool wide = first >= wide_first;
        if (wide && wide_full_) return;
        span.last = last;
        const std::uint64_t count = std::uint64_t{last} - first + 1;
        if (spans_.empty() || first > std::prev(spans_.end())->second.last) {  // the usual ascending order
            if (wide && !take_wide(0, count)) return;
            spans_.emplace_hint(spans_.end(), first, std::move(span));
            return;
        }
        split_before(first);
        if (last < top_code) split_before(last + 1);
        const auto begin = spans_.lower_bound(first);
        const auto end = last < top_code ? spans_.lower_bound(last + 1) : spans_.end();
        std::uint64_t covered = 0;
        for (auto it = begin; it != end; ++it) covered += std::uint64_t{it->second.last} - it->first + 1;
        if (wide && !take_wide(covered, count)) return;
        spans_.emplace_hint(spans_.erase(begin, end), first, std::move(span));
    }

    // Replaces `covered` wide codes by `count`; false, and no wide code
    // taken from then on, when that passes the bound.
    bool take_wide(std::uint64_t covered, std::uint64_t count) {
        if (wide_codes_ - covered + count > max_wide_) {
            wide_full_ = true;
            return false;
        }
        wide_codes_ = wide_codes_ - covered + count;
        return true;
    }

    // Cuts the span that holds both code - 1 and code in two.
    void split_before(std::uint32_t code) {
        auto it = spans_.upper_bound(code);
        if (it == spans_.begin()) return;
        --it;
        if (it->first == code || it->second.last < code) return;
        Span tail = it->second;
        it->second.last = code - 1;
        spans_.emplace_hint(std::next(it), code, std::move(tail));
    }

    std::map<std::uint32_t, Span> spans_;
    std::uint64_t max_wide_;
    std::uint64_t wide_codes_ = 0;
    bool wide_full_ = false;
};

}  // namespace folivant::pdf::extract
