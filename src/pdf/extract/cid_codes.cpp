/*
 * Builds and queries the code table of a composite font. merged() stacks the CID mappings of
 * several CMap programs in a SpanMap, later ones over earlier ones, turns the result into the
 * sorted spans_, and indexes the code space ranges with index_ranges(). code_length() uses that
 * index to split shown strings into codes, and cid() finds a code's CID by binary search over
 * spans_. An identity table skips both steps: its codes are two bytes and each code is its own
 * CID.
 */
#include "pdf/extract/cid_codes.hpp"

#include <algorithm>
#include <limits>

#include "pdf/extract/span_map.hpp"

namespace folivant::pdf::extract {

namespace {

// Codes from a first one up to `last` onto CIDs: consecutive ones
// (counting, the CID of code c is c + offset) or one CID (offset).
struct CidSpan {
    std::uint32_t last = 0;
    std::int64_t offset = 0;
    bool counting = true;
};

bool matches(const CodeRange& range, std::string_view bytes) {
    for (std::size_t i = 0; i < range.bytes; ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b < range.low[i] || b > range.high[i]) return false;
    }
    return true;
}

void assign(SpanMap<CidSpan>& spans, const CidMapping& mapping) {
    // Counting: codes 0x20..0x7E mapped from CID 1 give offset 1 - 32 = -31, so code 0x41 (65)
    // gets CID 34. A single-CID mapping keeps the CID itself as its offset.
    const std::int64_t offset = mapping.counting ? std::int64_t{mapping.cid} - mapping.first : mapping.cid;
    spans.assign(mapping.first, mapping.last, CidSpan{0, offset, mapping.counting});
}

}  // namespace

CidCodes CidCodes::identity(bool vertical) {
    CidCodes codes;
    codes.vertical_ = vertical;
    return codes;
}

std::optional<CidCodes> CidCodes::merged(std::span<const CidProgram* const> programs, bool vertical) {
    CidCodes codes;
    codes.identity_ = false;
    codes.vertical_ = vertical;
    SpanMap<CidSpan> spans;
    for (const CidProgram* each : programs) {
        const CidProgram& program = *each;
        // The limit counts ranges across all the programs so far, and is checked before this
        // program's ranges are added.
        if (codes.ranges_.size() + program.code_space.size() > max_code_ranges) return std::nullopt;
        codes.ranges_.insert(codes.ranges_.end(), program.code_space.begin(), program.code_space.end());
        // A notdef range stands below the CID mappings of its program.
        for (const CidMapping& mapping : program.notdefs) assign(spans, mapping);
        for (const CidMapping& mapping : program.cids) assign(spans, mapping);
    }
    // With no code space there is nothing to split strings by, so no table is made.
    if (codes.ranges_.empty()) return std::nullopt;
    codes.index_ranges();
    codes.spans_.reserve(spans.spans().size());
    for (const auto& [first, span] : spans.spans()) {
        // Because an offset is kept rather than a starting CID, a span's CID is first + offset
        // wherever its first code ends up.
        const std::int64_t cid = span.counting ? first + span.offset : span.offset;
        // Spans whose first CID falls below zero or beyond 32 bits are dropped, so their codes
        // read as CID 0.
        if (cid < 0 || cid > std::numeric_limits<std::uint32_t>::max()) continue;
        codes.spans_.push_back({first, span.last, static_cast<std::uint32_t>(cid), span.counting});
    }
    return codes;
}

std::uint32_t CidCodes::cid(std::uint32_t code) const {
    if (identity_) return code;
    const auto it = std::upper_bound(spans_.begin(), spans_.end(), code,
                                     [](std::uint32_t c, const Span& span) { return c < span.first; });
    // The span before upper_bound's result is the only candidate, since spans are ascending and
    // disjoint. With spans 0x20..0x7E and 0x100..0x1FF, code 0x80 finds 0x20..0x7E and gets 0,
    // because it lies past 0x7E.
    if (it == spans_.begin()) return 0;
    const Span& span = *std::prev(it);
    if (code > span.last) return 0;
    if (!span.counting) return span.cid;
    // Summed in 64 bits so the addition cannot wrap; a result beyond 32 bits gives 0.
    const std::uint64_t cid = std::uint64_t{span.cid} + (code - span.first);
    return cid <= std::numeric_limits<std::uint32_t>::max() ? static_cast<std::uint32_t>(cid) : 0;
}

void CidCodes::index_ranges() {
    // Starts at 4, the longest possible code, so the minimum comes out right; merged() calls this
    // only with at least one range.
    shortest_ = 4;
    for (const CodeRange& range : ranges_) {
        shortest_ = std::min(shortest_, range.bytes);
        // A two-byte range's second bytes, set on each first byte's row at
        // once: overlapping ranges cost a row each, not a step per code.
        std::bitset<256> seconds;
        if (range.bytes == 2) {
            for (unsigned c = range.low[1]; c <= range.high[1]; ++c) seconds.set(c);
            if (two_byte_.empty()) two_byte_.resize(256);
        }
        for (unsigned b = range.low[0]; b <= range.high[0]; ++b) {
            // by_first_ keeps the shortest length among the ranges that take this first byte.
            if (by_first_[b] == 0 || range.bytes < by_first_[b]) by_first_[b] = range.bytes;
            if (range.bytes == 1) one_byte_.set(b);
            if (range.bytes == 2) two_byte_[b] |= seconds;
        }
        if (range.bytes > 2) wide_ranges_.push_back(range);
    }
}

std::size_t CidCodes::code_length(std::string_view rest) const {
    // Identity takes two bytes, or only the last byte of an odd-length string.
    if (identity_) return std::min<std::size_t>(2, rest.size());
    const auto first = static_cast<std::uint8_t>(rest[0]);
    // A one-byte range wins over longer ranges that share its first byte.
    if (one_byte_.test(first)) return 1;
    if (rest.size() >= 2 && !two_byte_.empty() && two_byte_[first].test(static_cast<std::uint8_t>(rest[1]))) return 2;
    // Three- and four-byte ranges are tried shorter length first, and only at lengths the
    // remaining bytes still hold.
    for (std::size_t length = 3; length <= 4 && length <= rest.size(); ++length) {
        for (const CodeRange& range : wide_ranges_) {
            if (range.bytes == length && matches(range, rest)) return length;
        }
    }
    // When nothing matches, the length is cut to the bytes left: a lone 0x81 with only 8140..9FFC
    // declared gets 2 from by_first_, cut to 1.
    const std::size_t length = by_first_[first] != 0 ? by_first_[first] : shortest_;
    return std::min(length, rest.size());
}

}  // namespace folivant::pdf::extract
