// The members of an object stream. Each member is read within the window
// that the next member's offset leaves it, so that a member with an
// unterminated string costs its own bytes, not the rest of the stream.

#include <algorithm>

#include "parser/lexer.hpp"
#include "parser/object.hpp"
#include "parser/reader/reader.hpp"

namespace folivant::parser::reader {

namespace {

using cos::object::Object;

// A direct integer entry, negative values counting as 0; 0 when absent.
std::size_t count_of(const cos::object::Dict& dict, std::string_view key) {
    const Object* value = dict.get(key);
    const auto n = value != nullptr ? value->as_int() : std::nullopt;
    // An absent or non-integer entry gives nullopt and so 0, as does a negative one; with /N -3
    // the header loop below reads no pairs.
    return n && *n > 0 ? static_cast<std::size_t>(*n) : 0;
}

const Object& as_is(const Object& o) { return o; }

}  // namespace

// Null when `index` is past the header's pairs or its member failed to parse; otherwise the slot
// indexes `objects`.
const Object* ObjStmMembers::at(std::size_t index) const {
    if (index >= slots.size() || !slots[index]) return nullptr;
    return &objects[*slots[index]];
}

error::Result<ObjStmMembers> objstm_objects(const cos::object::Stream& stream, const xref::Resolver& resolve,
                                            std::size_t decode_limit) {
    const xref::FilterChain chain = xref::filter_chain(stream, resolve);
    // The stream's filters are applied with output capped at `decode_limit`; a decoding failure
    // fails the whole stream.
    auto decoded = filters::apply_filters(stream.data, chain.names, chain.params, decode_limit);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    const cos::ByteView data = *decoded;

    const std::size_t n = count_of(stream.dict, "N");
    const std::size_t first = count_of(stream.dict, "First");

    // The header: up to N pairs of object number and relative offset.
    std::vector<std::size_t> starts;
    std::vector<std::uint32_t> numbers;
    lexer::Lexer header{data};
    // Stops at the first pair that is not two non-negative integers, so fewer than N members may
    // come out.
    while (starts.size() < n) {
        const auto num = header.next_token();
        const auto off = header.next_token();
        if (!num || !off || num->kind != lexer::Token::Kind::Integer || num->integer < 0 ||
            off->kind != lexer::Token::Kind::Integer || off->integer < 0) {
            break;
        }
        const auto rel = static_cast<std::uint64_t>(off->integer);
        // Compared against the room left after `first` so that `first + rel` cannot overflow: with
        // 100 bytes, First 90 and rel 20, 20 > 10 gives 100, the end.
        const std::uint64_t at = rel > data.size() - std::min(first, data.size()) ? data.size() : first + rel;
        starts.push_back(static_cast<std::size_t>(std::min<std::uint64_t>(at, data.size())));
        numbers.push_back(static_cast<std::uint32_t>(std::min<std::int64_t>(num->integer, UINT32_MAX)));
    }

    // Each distinct offset is parsed once, and its window ends at the next distinct offset.
    std::vector<std::size_t> distinct = starts;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());

    ObjStmMembers members;
    members.decoded_size = data.size();
    std::vector<std::optional<std::size_t>> read(distinct.size());
    members.objects.reserve(distinct.size());
    members.spans.reserve(distinct.size());
    object::Parser parser;
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        const std::size_t end = i + 1 < distinct.size() ? distinct[i + 1] : data.size();
        // The lexer ends at the window, so an unterminated member cannot read into the next one.
        lexer::Lexer lexer{data.first(end)};
        lexer.seek(distinct[i]);
        auto parsed = parser.parse_value(lexer);
        // A member that fails leaves `read[i]` empty, and every header pair pointing at it gets an
        // empty slot.
        if (!parsed) continue;
        read[i] = members.objects.size();
        members.objects.push_back(std::move(*parsed));
        members.spans.push_back(end - distinct[i]);
    }
    members.slots.reserve(starts.size());
    for (const std::size_t start : starts) {
        // Every start is in `distinct`, so `lower_bound` finds its exact position; pairs sharing
        // an offset share one object.
        const auto at = std::lower_bound(distinct.begin(), distinct.end(), start) - distinct.begin();
        members.slots.push_back(read[static_cast<std::size_t>(at)]);
    }
    members.numbers = std::move(numbers);
    members.shadowed = parser.take_shadowed();
    return members;
}

error::Result<ObjStmMembers> objstm_objects(const cos::object::Stream& stream) {
    // `as_is` hands each object back unchanged, so the filter entries are used as they stand.
    return objstm_objects(stream, as_is);
}

}  // namespace folivant::parser::reader
