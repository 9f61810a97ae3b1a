#pragma once
// Where each object of an existing file lives, and what its trailer says:
// the chain of cross-reference sections from the last startxref (classic
// tables, cross-reference streams, hybrid files, /Prev links), with a
// recovery scan of the bytes when the chain cannot be read.
//
// Offsets count from the first byte of the data handed in, wherever the
// %PDF- header stands in it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/error.hpp"
#include "parser/object.hpp"

namespace folivant::parser::xref {

// Where one object is stored. Generations of the cross-reference data are
// not kept.
struct ObjLoc {
    // Its header (number, generation, obj) starts at this byte offset.
    struct InFile {
        std::uint64_t offset = 0;
        bool operator==(const InFile&) const = default;
    };
    // It is member `index` of the object stream numbered `stream`.
    struct InStream {
        std::uint32_t stream = 0;
        std::uint32_t index = 0;
        bool operator==(const InStream&) const = default;
    };

    std::variant<InFile, InStream> where;

    static ObjLoc in_file(std::uint64_t offset) { return {InFile{offset}}; }
    static ObjLoc in_stream(std::uint32_t stream, std::uint32_t index) { return {InStream{stream, index}}; }
    const InFile* file() const { return std::get_if<InFile>(&where); }
    const InStream* stream() const { return std::get_if<InStream>(&where); }
    bool operator==(const ObjLoc&) const = default;
};

// Object number to location, iterated in ascending number.
using Entries = std::map<std::uint32_t, ObjLoc>;

// Bounds on the work of reading one file's cross-reference data, so that
// overlapping or self-similar sections cannot multiply it. Each is sized
// from the input; a well-formed file stays far below all of them.
struct Limits {
    std::size_t max_entries = 0;    // entries the map may hold
    std::size_t section_bytes = 0;  // bytes the sections may span, all together
    std::size_t stream_bytes = 0;   // decoded bytes of cross-reference streams, all together

    static Limits for_input(std::size_t size);
};

// A chain of more sections than this is cut after the last one.
inline constexpr std::size_t max_sections = 4096;

// The highest object number that PDF readers take as one; files that name
// higher ones are damaged or hostile.
inline constexpr std::uint32_t max_object_number = 8'388'607;

// A set of object numbers up to max_object_number, one bit each (at most
// 1 MiB); higher numbers are left out.
class NumberSet {
public:
    void add(std::uint64_t num) {
        if (num > max_object_number) return;
        const auto n = static_cast<std::uint32_t>(num);
        if (n >= bits_.size()) bits_.resize(std::max<std::size_t>(n + 1, bits_.size() * 2));
        bits_[n] = true;
        highest_ = std::max(highest_, n);
    }
    void add(const NumberSet& other) {
        for (std::uint32_t n = 0; n <= other.highest_ && n < other.bits_.size(); ++n) {
            if (other.bits_[n]) add(n);
        }
    }
    bool contains(std::uint32_t num) const { return num < bits_.size() && bits_[num]; }
    // The highest number in the set; 0 when it is empty.
    std::uint32_t highest() const { return highest_; }

private:
    std::vector<bool> bits_;
    std::uint32_t highest_ = 0;
};

struct Xref {
    Entries entries;
    cos::object::Dict trailer;  // merged over all sections, the newest key winning
    // The numbers (up to max_object_number) that the data read name: entries
    // of either kind, free rows and the object streams that entries point
    // into.
    NumberSet known;
    // Some entries (after recover(), all) come from the recovery scan, which
    // sees no members of object streams.
    bool scanned = false;
    // Where the sections read begin (their first token), ascending; none
    // after recover(), which reads no section.
    std::vector<std::uint64_t> sections;

    // The chain (read_chain), else the chain counted from the %PDF- header
    // (read_shifted_chain), else the recovery scan (recover). Never fails
    // but with PdfError::Xref "recovery found no objects".
    static error::Result<Xref> read(cos::ByteView data);
};

// The chain of sections from the last startxref, when it reads whole and
// yields entries and a /Root. A chain whose /Prev returns to a section
// already read is damaged: what it read stands, and the recovery scan adds
// the objects and trailer keys it lacks.
std::optional<Xref> read_chain(cos::ByteView data);

// The chain read as if the file began at its %PDF- header, for files that
// gained bytes in front after they were written; its offsets are then moved
// back to count from the start of `data`. None when the header is at 0.
std::optional<Xref> read_shifted_chain(cos::ByteView data);

// Every object header `num gen obj` in the bytes but object 0's (never in
// use), each number at its last header (later copies are later updates),
// at most `max_entries` numbers.
Entries scan_headers(cos::ByteView data, std::size_t max_entries = SIZE_MAX);

// Rebuilds the cross-reference data from the bytes alone: the object
// headers found by scan_headers, and a trailer merged from every `trailer`
// dictionary and every cross-reference stream's dictionary, later over
// earlier. Without a /Root key there, the first /Type /Catalog dictionary
// is named. Fails with PdfError::Xref "recovery found no objects".
error::Result<Xref> recover(cos::ByteView data);

// What reading a chain of sections builds up, newest section first.
struct SectionChain {
    Entries entries;
    cos::object::Dict trailer;
    std::vector<std::uint64_t> offsets;  // sections read, where their first token stands
    Limits limits;
    NumberSet known;  // as Xref::known
    // A /Prev of the main chain named a section of that chain already read.
    bool looped = false;

    explicit SectionChain(Limits l) : limits(l) {}

    // The keys of `trailer`, so that merging stays linear in what is added.
    std::unordered_set<std::string> trailer_keys;
    std::unordered_set<std::uint64_t> seen;
    std::unordered_set<std::uint64_t> main_chain;  // the sections of `seen` read through /Prev links
};

// Reads the section at `offset` and every section it links to (an /XRefStm
// stream, whose failure is forgotten, and /Prev, whose failure is the
// chain's). Walks the links with a stack of its own, never recursing.
// A /Prev link of the main chain back to one of its own sections sets
// `looped` and ends the chain there.
error::Result<void> parse_section(cos::ByteView data, std::uint64_t offset, SectionChain& chain);

// Reads the classic table at `offset` into `entries` (a number that already
// has an entry keeps it) and returns the trailer dictionary after it.
error::Result<cos::object::Dict> parse_classic(cos::ByteView data, std::uint64_t offset, Entries& entries,
                                               std::size_t max_entries = SIZE_MAX);

// One indirect object read at an offset: the number and generation written
// in its header, and the object.
struct Indirect {
    std::uint32_t num = 0;
    std::uint16_t gen = 0;
    cos::object::Object object;
    std::size_t end = 0;  // where the reading stopped: just past the object (its `endstream` for a stream)
};

// The header `num gen obj` at `offset` and the object after it.
error::Result<Indirect> parse_indirect_at(cos::ByteView data, std::uint64_t offset);

// The same, reading nothing at or past `end`: an object that does not end
// before it is read again once with `end` moved on by what `stretch`
// allows (a header found inside another object's data must not cut that
// object short), and whatever that second reading goes past `end` is taken
// from `stretch`. This bounds what hostile files can make the objects of
// one file cost together: an unterminated string or stream costs its
// window, not the rest of the file.
//
// A stream is read by its length wherever `endstream` follows it, as other
// readers read it, even past `end`: a stream whose data hold an early
// `endstream` is read again over its whole length, from `stretch` too. The
// length is its direct /Length, or `length` (what an indirect /Length
// names) when given.
error::Result<Indirect> parse_indirect_bounded(cos::ByteView data, std::uint64_t offset, std::size_t end,
                                               std::size_t& stretch);
// The same through a parser kept for many objects in a row.
error::Result<Indirect> parse_indirect_bounded(cos::ByteView data, std::uint64_t offset, std::size_t end,
                                               std::size_t& stretch, object::Parser& parser,
                                               std::optional<std::int64_t> length = std::nullopt);

// An object header `num gen obj` stands at `offset`, white space before it
// allowed, as the reading of an object there expects. Reads nothing past
// the end of `data`: callers pass the object's window.
bool header_at(cos::ByteView data, std::uint64_t offset);

// For each object offset, where the next object starts: the window within
// which parse_indirect_bounded reads it.
class ObjectWindows {
public:
    ObjectWindows(const Entries& entries, std::size_t data_size);
    // The first object offset above `offset`, or the end of the data.
    std::size_t end_of(std::uint64_t offset) const;

private:
    std::vector<std::uint64_t> starts_;  // distinct, ascending
    std::size_t size_;
};

// Adds a copy of every entry of `section` whose key `trailer` lacks.
void merge_trailer(cos::object::Dict& trailer, const cos::object::Dict& section);
void merge_trailer(SectionChain& chain, const cos::object::Dict& section);

// A stream's filters as the filter chain takes them.
struct FilterChain {
    std::vector<std::string> names;                      // raw bytes of each name
    std::vector<std::optional<cos::object::Dict>> params;  // at least one per name
};

// Follows an indirect value to the object it stands for.
using Resolver = std::function<const cos::object::Object&(const cos::object::Object&)>;

// From direct /Filter and /DecodeParms (or /DP) values only.
FilterChain filter_chain(const cos::object::Stream& stream);
// Indirect values (and indirect elements) followed through `resolve`.
FilterChain filter_chain(const cos::object::Stream& stream, const Resolver& resolve);
// The same for data kept apart from their dictionary (an inline image's).
FilterChain filter_chain(const cos::object::Dict& dict, const Resolver& resolve);

// A direct array of direct integers (an empty array included), else none.
std::optional<std::vector<std::int64_t>> array_of_ints(const cos::object::Object& object);

}  // namespace folivant::parser::xref
