#include "pdf/verify/extents.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "parser/inspect/trailer.hpp"
#include "parser/lexer.hpp"
#include "pdf/verify/content_end.hpp"
#include "pdf/verify/filter_ends.hpp"
#include "pdf/verify/object_headers.hpp"
#include "pdf/verify/string_closes.hpp"
#include "pdf/verify/value_scan.hpp"

namespace folivant::pdf::verify {

namespace {

using parser::lexer::Lexer;
using parser::lexer::Token;
using Kind = Token::Kind;

constexpr std::uint64_t unknown = unknown_end;
// Blanks looked through after a stream's length for its `endstream` (past
// them none follows), or after an object for its `endobj` (past them the
// next one in the file is taken).
constexpr std::size_t blank_run = 256;
// Distinct values that the headers of one object number may hold before
// an indirect /Length naming it counts as no length at all.
constexpr std::size_t max_held_values = 8;
// Lengths one stream may have, its /Length entries and the values they
// lead to (only a hostile file has more than one).
constexpr std::size_t max_lengths = 16;
// Objects a chain of references from one indirect /Length may pass.
constexpr std::size_t max_chain = 16;
constexpr std::size_t row_size = 20;  // one row of a classic table

bool is_blank(std::uint8_t b) { return parser::lexer::is_whitespace(b); }
bool is_regular(std::uint8_t b) { return parser::lexer::is_regular(b); }

// Where `word` stands in the data, ascending: anywhere, or (`alone`) only
// as a token of its own.
std::vector<std::uint64_t> occurrences(cos::ByteView data, std::string_view word, bool alone) {
    std::vector<std::uint64_t> out;
    const std::string_view text = cos::as_text(data);
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        if (!alone || ((at == 0 || !is_regular(data[at - 1])) && (end == data.size() || !is_regular(data[end])))) {
            out.push_back(at);
        }
    }
    return out;
}

// Sorts `values`, made of the runs that begin at each of `runs` (the last
// one its size), merging the runs that are sorted already.
void sort_runs(std::vector<std::uint64_t>& values, const std::vector<std::size_t>& runs) {
    const auto at = [&](std::size_t i) { return values.begin() + static_cast<std::ptrdiff_t>(runs[i]); };
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
        if (!std::is_sorted(at(i), at(i + 1))) std::sort(at(i), at(i + 1));
        if (i > 0) std::inplace_merge(values.begin(), at(i), at(i + 1));
    }
}

std::optional<std::uint64_t> first_from(const std::vector<std::uint64_t>& sorted, std::uint64_t from) {
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), from);
    if (it == sorted.end()) return std::nullopt;
    return *it;
}

// What one header holds, for a stream whose /Length names its number: a
// length (a real cut to its integer part, any_length for anything
// negative), a reference to follow, or neither.
struct Holding {
    std::int64_t num;
    std::optional<std::int64_t> length;
    std::optional<std::uint32_t> reference;
};

// What all headers with one number hold.
struct Held {
    std::vector<std::int64_t> lengths;
    std::vector<std::uint32_t> refs;
    bool other = false;

    void add(const Holding& holding) {
        if (holding.length) {
            add_once(lengths, *holding.length);
        } else if (holding.reference) {
            add_once(refs, *holding.reference);
        } else {
            other = true;
        }
    }

    // Too many values to tell which one a reader takes.
    bool crowded() const { return lengths.size() > max_held_values || refs.size() > max_held_values; }

private:
    template <typename T>
    static void add_once(std::vector<T>& values, T value) {
        if (values.size() <= max_held_values && std::find(values.begin(), values.end(), value) == values.end()) {
            values.push_back(value);
        }
    }
};

// Everything one pass over the file found: where the ends lie, and what
// each extent is made of.
class Scan {
public:
    Scan(cos::ByteView data, const HeldInteger& held, bool encrypted, const HeldFilter& filter_of,
         const HeldStreams& streams)
        : data_(data),
          reader_held_(held),
          encrypted_(encrypted),
          filter_of_(filter_of),
          streams_(streams),
          endstreams_(occurrences(data, "endstream", true)),
          endobjs_(occurrences(data, "endobj", true)),
          trailers_(occurrences(data, "trailer", false)),
          stretch_(data.size()),
          work_(2 * data.size() + 65536),
          lex_work_(4 * data.size() + 65536),
          string_closes_(data) {}

    // Every start, ascending: a header's first token (`runs` of them, each
    // ascending as a rule), a `trailer` keyword.
    void set_starts(std::vector<std::uint64_t> headers, std::vector<std::size_t> runs) {
        starts_ = std::move(headers);
        runs.push_back(starts_.size());
        starts_.insert(starts_.end(), trailers_.begin(), trailers_.end());
        runs.push_back(starts_.size());
        sort_runs(starts_, runs);
        starts_.erase(std::unique(starts_.begin(), starts_.end()), starts_.end());
    }

    const std::vector<std::uint64_t>& starts() const { return starts_; }
    bool is_trailer(std::uint64_t at) const { return std::binary_search(trailers_.begin(), trailers_.end(), at); }

    // The object whose header starts at `at` (or whose `obj` keyword stands
    // there), when one does; its extent is settled now or, for a stream
    // with an indirect /Length, by finish().
    void object_at(std::uint64_t at) {
        Window window(*this, at);
        const cos::ByteView bytes = window.bytes();
        const auto header = read_header(bytes, static_cast<std::size_t>(at));
        if (!header && !keyword_at(at)) return;
        std::size_t pos = header ? header->end : static_cast<std::size_t>(at + 3);
        ValueScan value = scan_value(bytes, pos);
        window.pay(value.end);
        // A number a reader may cut to 32 bits, or one with a minus sign, may
        // be any object's.
        const auto num = header ? header->number : std::nullopt;
        holdings_.push_back({num && *num <= UINT32_MAX ? *num : anywhere, value.integer, value.reference});
        links_.insert(links_.end(), value.links.begin(), value.links.end());
        if (!value.length_refs.empty()) {
            pending_.emplace_back(at, std::move(value));
            return;
        }
        add_object(at, value);
    }

    // The dictionary after the `trailer` keyword at `at`.
    void trailer_at(std::uint64_t at) {
        std::size_t pos = static_cast<std::size_t>(at + 7);
        Window window(*this, at);
        ValueScan value = scan_value(window.bytes(), pos);
        window.pay(value.end);
        if (!value.dict) return;
        links_.insert(links_.end(), value.links.begin(), value.links.end());
        const std::uint64_t end = value.end == unknown || value.unclosed ? data_.size() : value.end;
        trailer_ends_.emplace(at, end);
        extents_.push_back({at, end});
    }

    // The sections startxref values, /Prev and /XRefStm name, also counted
    // from a %PDF- header that does not stand first; each is read once.
    bool named_sections() {
        for (const std::uint64_t at : occurrences(data_, "startxref", false)) {
            // The offset follows within a few blanks and comments.
            const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(data_.size(), at + 9 + blank_run));
            Lexer lexer{data_.first(end), static_cast<std::size_t>(at + 9)};
            const auto value = lexer.next_token();
            if (value && value->kind == Kind::Integer) links_.push_back(value->integer);
        }
        const auto header = parser::inspect::find(data_, "%PDF-");
        const std::uint64_t shift = header ? *header : 0;
        std::unordered_set<std::uint64_t> named;     // offsets named
        std::unordered_set<std::uint64_t> sections;  // where their first tokens stand
        while (!links_.empty()) {
            const std::int64_t link = links_.back();
            links_.pop_back();
            for (const std::uint64_t shifted : {std::uint64_t{0}, shift}) {
                if (link < 0 || static_cast<std::uint64_t>(link) >= data_.size() - shifted) continue;
                const std::uint64_t offset = static_cast<std::uint64_t>(link) + shifted;
                if (!named.insert(offset).second) continue;
                const auto at = token_start(data_, offset, work_);
                if (!at) {
                    if (work_ == 0) return false;
                    continue;
                }
                if (sections.insert(*at).second && !section_at(*at)) return false;
            }
        }
        return true;
    }

    // The extents, once every named section is read.
    std::optional<std::vector<Extent>> finish() {
        if (!pending_.empty()) {
            for (const Holding& holding : holdings_) held_[holding.num].add(holding);
        }
        for (auto& [at, value] : pending_) add_object(at, value);
        if (!string_closes_.empty()) read_on_past_strings();
        const auto order = [](const Extent& a, const Extent& b) {
            return a.begin < b.begin || (a.begin == b.begin && a.end > b.end);
        };
        // Read in the order of the starts, then the rest.
        const auto tail = extents_.begin() + static_cast<std::ptrdiff_t>(in_order_);
        std::sort(tail, extents_.end(), order);
        if (!std::is_sorted(extents_.begin(), tail, order)) std::sort(extents_.begin(), tail, order);
        std::inplace_merge(extents_.begin(), tail, extents_.end(), order);
        extents_.erase(std::unique(extents_.begin(), extents_.end(),
                                   [](const Extent& a, const Extent& b) { return a.begin == b.begin; }),
                       extents_.end());
        return std::move(extents_);
    }

    std::size_t& work() { return work_; }

    // The extents found so far come in the order of the starts.
    void starts_read() { in_order_ = extents_.size(); }

private:
    // The bytes a value at `at` is read within: up to the next start, and
    // as far past it as the stretch left allows. Reading past the next
    // start pays for what it takes.
    class Window {
    public:
        Window(Scan& scan, std::uint64_t at) : scan_(scan) {
            const auto next = std::upper_bound(scan.starts_.begin(), scan.starts_.end(), at);
            end_ = next == scan.starts_.end() ? scan.data_.size() : *next;
        }
        cos::ByteView bytes() const {
            return scan_.data_.first(
                static_cast<std::size_t>(std::min<std::uint64_t>(scan_.data_.size(), end_ + scan_.stretch_)));
        }
        void pay(std::uint64_t reached) {
            if (reached == unknown) reached = end_ + scan_.stretch_;
            if (reached > end_) scan_.stretch_ -= std::min<std::uint64_t>(scan_.stretch_, reached - end_);
        }

    private:
        Scan& scan_;
        std::uint64_t end_;
    };

    bool keyword_at(std::uint64_t at) const {
        return data_.size() - at >= 3 && cos::as_text(data_.subspan(at, 3)) == "obj";
    }

    // A section named at `at`: a classic table, or an object (a
    // cross-reference stream) read unless it was.
    bool section_at(std::uint64_t at) {
        static constexpr std::string_view keyword = "xref";
        const std::string_view rest = cos::as_text(data_.subspan(at, std::min<std::size_t>(5, data_.size() - at)));
        if (rest.starts_with(keyword) && (rest.size() == keyword.size() || !is_regular(rest.back()))) {
            return table_at(at);
        }
        // The starts were all read before.
        if (!std::binary_search(starts_.begin(), starts_.end(), at)) object_at(at);
        return true;
    }

    // A classic table: each subsection's count of rows taken whole, then
    // its trailer; a table that breaks off reaches to the first trailer
    // after it, which a reader that repairs it takes.
    bool table_at(std::uint64_t at) {
        Lexer lexer{data_, static_cast<std::size_t>(at)};
        (void)lexer.next_token();
        std::size_t rows_at = lexer.pos;  // where the last subsection's rows begin
        for (;;) {
            const std::size_t before = lexer.pos;
            const auto first = lexer.next_token();
            const auto count = first && first->kind == Kind::Integer ? lexer.next_token() : std::nullopt;
            if (lexer.pos - before > work_) return false;
            work_ -= lexer.pos - before;
            if (count && count->kind == Kind::Integer && count->integer >= 0) {
                lexer.skip_whitespace();
                rows_at = lexer.pos;
                const std::uint64_t rows = std::min<std::uint64_t>(static_cast<std::uint64_t>(count->integer),
                                                                   data_.size() / row_size + 1);
                lexer.seek(static_cast<std::size_t>(std::min<std::uint64_t>(data_.size(), lexer.pos + rows * row_size)));
                continue;
            }
            // The trailer that follows the rows (rows shorter than 20 bytes
            // take the count past it); what reads as no dictionary there is
            // no trailer.
            std::uint64_t end = before;
            const auto trailer = first_from(trailers_, rows_at);
            const auto found = trailer ? trailer_ends_.find(*trailer) : trailer_ends_.end();
            if (found != trailer_ends_.end()) {
                end = std::max(end, found->second);
            } else if (first && first->is_keyword("trailer")) {
                end = lexer.pos;
            }
            extents_.push_back({at, end});
            return true;
        }
    }

    // Just past the `endobj` after `from`: the one that follows within a
    // few blanks and comments, else the next one in the file.
    std::uint64_t endobj_after(std::uint64_t from) const {
        std::size_t p = static_cast<std::size_t>(std::min<std::uint64_t>(from, data_.size()));
        const std::size_t limit = std::min(data_.size(), p + blank_run);
        while (p < limit && (is_blank(data_[p]) || data_[p] == '%')) {
            if (data_[p] == '%') {
                while (p < limit && data_[p] != '\n' && data_[p] != '\r') ++p;
            } else {
                ++p;
            }
        }
        if (std::binary_search(endobjs_.begin(), endobjs_.end(), p)) return p + 6;
        const auto next = first_from(endobjs_, from);
        return next ? *next + 6 : data_.size();
    }

    // Just past the `endstream` that follows `length` bytes of data from
    // `begin`, past blanks (a few hundred at most): where every reader that
    // takes the length ends the data. None when none follows there:
    // readers then look for the end each their own way, some lexing the
    // data (an `endstream` in a string does not end it), and may read on
    // to the end of the file.
    std::optional<std::uint64_t> landing(std::uint64_t begin, std::int64_t length) const {
        if (length < 0 || static_cast<std::uint64_t>(length) > data_.size() - begin) return std::nullopt;
        std::size_t p = static_cast<std::size_t>(begin + static_cast<std::uint64_t>(length));
        const std::size_t limit = std::min(data_.size(), p + blank_run);
        while (p < limit && is_blank(data_[p])) ++p;
        static constexpr std::string_view keyword = "endstream";
        const std::size_t end = p + keyword.size();
        if (data_.size() < end || cos::as_text(data_.subspan(p, keyword.size())) != keyword ||
            (end < data_.size() && is_regular(data_[end]))) {
            return std::nullopt;
        }
        return end;
    }

    // Adds to `out` every length a reader may find by following the
    // reference to `num`: what the reader holds there, and what each header
    // with the number (or with one a reader may cut to it) holds, through
    // further references. False when some reader may find no number on the
    // way, or the way branches too much to tell.
    bool lengths_named(std::uint32_t num, std::vector<std::int64_t>& out) const {
        std::vector<std::uint32_t> chain{num};
        const auto take = [&](const Held& held) {
            if (held.other || held.crowded()) return false;
            out.insert(out.end(), held.lengths.begin(), held.lengths.end());
            for (const std::uint32_t next : held.refs) {
                if (std::find(chain.begin(), chain.end(), next) == chain.end()) chain.push_back(next);
            }
            return true;
        };
        if (const auto any = held_.find(anywhere); any != held_.end() && !take(any->second)) return false;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            if (chain.size() > max_chain) return false;
            bool holds = false;
            if (reader_held_) {
                const auto length = reader_held_(chain[i]);
                if (!length) return false;
                out.push_back(*length);
                holds = true;
            }
            if (const auto found = held_.find(chain[i]); found != held_.end()) {
                if (!take(found->second)) return false;
                holds = true;
            }
            if (!holds) return false;
        }
        return true;
    }

    // Every length a reader may give the stream whose value is `value`;
    // none when some reader may find none (no /Length, one that is no
    // number, a reference that leads to none) or there are too many to
    // tell.
    std::optional<std::vector<std::int64_t>> stream_lengths(const ValueScan& value) const {
        if (value.length_unreadable || value.lengths.size() + value.length_refs.size() > max_lengths) {
            return std::nullopt;
        }
        std::vector<std::int64_t> lengths = value.lengths;
        for (const std::uint32_t num : value.length_refs) {
            if (!lengths_named(num, lengths)) return std::nullopt;
        }
        std::sort(lengths.begin(), lengths.end());
        lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
        if (lengths.empty() || lengths.size() > max_lengths) return std::nullopt;
        return lengths;
    }

    // The farthest end a reader may give the object at `at` whose value is
    // `value`: a stream's data reach its first `endstream`, and the
    // `endstream` that follows where each of its lengths ends, from
    // wherever a reader begins them; then its `endobj`. A stream with a
    // length after which no `endstream` follows runs to the end of the
    // file, and so does a value left unclosed at an `endobj` (a reader that
    // ignores the keyword reads on) or cut apart differently by readers.
    // Content reads on further: through an image filter to the end of the
    // file, and as far as a reader that runs it reads its data on (past a
    // filter's data that do not end, a string or an inline image the data
    // leave open), unless the reader holds the stream to its length.
    Extent object_end(std::uint64_t at, const ValueScan& value) {
        const std::uint64_t size = data_.size();
        if (value.end == unknown || value.unclosed) return {at, size};
        // Asked only of a stream that would read on as content.
        std::optional<bool> kept;
        const auto keeps_length = [&] {
            if (!kept) kept = held_to_length(at, value);
            return *kept;
        };
        if (!value.data.empty() && holds_image_filter(value) && !keeps_length()) {
            return {at, size, Reach::ImageContent};
        }
        if (value.odd) return {at, size};
        if (value.data.empty()) return {at, endobj_after(value.end)};
        const auto first = first_from(endstreams_, value.data.front());
        const auto lengths = stream_lengths(value);
        if (!first || !lengths) return {at, size};
        std::uint64_t reach = *first + 9;
        std::uint64_t read = 0;  // how far a reader reads the data on
        const std::size_t strings = open_strings_.size();
        const auto held = [&] {
            read = 0;
            open_strings_.resize(strings);
        };
        const ContentReading reading = content_reading(value);
        for (const std::int64_t length : *lengths) {
            for (const std::uint64_t begin : value.data) {
                const auto end = landing(begin, length);
                if (!end) return {at, size};
                reach = std::max(reach, *end);
                if (kept.value_or(false)) continue;
                read = std::max(read, read_reach(reading, begin, length));
                if (read == size) {
                    if (!keeps_length()) return {at, size, Reach::Data};
                    held();
                }
            }
        }
        const std::uint64_t own = endobj_after(reach);
        if ((read > own || open_strings_.size() > strings) && keeps_length()) held();
        return read > own ? Extent{at, read, Reach::Data} : Extent{at, own};
    }

    // Whether some filter of the stream may be an image filter (DCT, JPX,
    // JBIG2, CCITT fax): content through one reads the file on through its
    // decoder wherever its data have not ended, and data made to decode to
    // content can be made to end anywhere.
    bool holds_image_filter(const ValueScan& value) const {
        const auto may_hold = [this](std::uint32_t num) {
            return !streams_.chain_holds_image || streams_.chain_holds_image(num);
        };
        return value.image_filter || std::ranges::any_of(value.filter_refs, may_hold) ||
               std::ranges::any_of(value.chain_refs, may_hold);
    }

    // The reader draws the stream at `at` as an image alone (as a resource,
    // only when its own dictionary says /Subtype /Image once), or reads it
    // as data alone: readers hold such a stream to its length.
    bool held_to_length(std::uint64_t at, const ValueScan& value) const {
        const Taken held = streams_.taken_at ? streams_.taken_at(at) : Taken::Otherwise;
        return held == Taken::AsImage || held == Taken::AsData || (held == Taken::AsResource && value.image_subtype);
    }

    // The object at `at`, its extent as far as object_end() tells it now;
    // strings it leaves open lengthen it in finish().
    void add_object(std::uint64_t at, const ValueScan& value) {
        adding_ = extents_.size();
        extents_.push_back(object_end(at, value));
    }

    // How a reader may take a stream's data as content: through each of
    // these first filters, and (`raw`) straight from the file.
    struct ContentReading {
        std::vector<std::string> filters;
        bool raw = false;
    };

    // How readers may take the data of the stream whose value is `value`,
    // its filters given through references as the reader holds them. The
    // data of an encrypted file are not looked into: readers decrypt them
    // first.
    ContentReading content_reading(const ValueScan& value) const {
        if (encrypted_) return {};
        ContentReading out{value.filters, value.raw};
        for (const std::uint32_t num : value.filter_refs) {
            if (auto name = filter_of_ ? filter_of_(num) : std::nullopt) {
                out.filters.push_back(std::move(*name));
                continue;
            }
            // Any filter a reader takes content through, or none.
            out.filters.insert(out.filters.end(),
                               {"FlateDecode", "RunLengthDecode", "LZWDecode", "ASCII85Decode", "ASCIIHexDecode"});
            out.raw = true;
        }
        return out;
    }

    // How far a reader that takes the `length` bytes of data at `begin` as
    // content, as `reading` says, reads: through each first filter as far
    // as its decoder goes (past the data where they have not ended),
    // straight from the file to the end of the file over an inline image
    // whose samples readers may count past the data (a string left open
    // there is asked after, for the extent being added). So far as the end
    // of the file once the bytes this costs run past a few times the
    // file's size (only a hostile file's streams overlap that much).
    std::uint64_t read_reach(const ContentReading& reading, std::uint64_t begin, std::int64_t length) {
        const auto size = static_cast<std::size_t>(length);
        std::uint64_t reach = begin + size;
        const cos::ByteView rest = data_.subspan(static_cast<std::size_t>(begin));
        for (const std::string& filter : reading.filters) {
            if (!read_as_content(filter)) continue;
            if (size > lex_work_) return data_.size();
            const std::size_t cap = static_cast<std::size_t>(std::min<std::uint64_t>(rest.size(), size + lex_work_));
            const FilterReach read = filter_reach(filter, rest.first(cap));
            lex_work_ -= std::min(lex_work_, read.at);
            if (read.at == cap && !read.ended) return data_.size();
            reach = std::max<std::uint64_t>(reach, begin + read.at);
        }
        if (!reading.raw) return reach;
        if (size > lex_work_) return data_.size();
        lex_work_ -= size;
        const ContentEnd end = content_end(rest.first(size));
        if (end.state == ContentEnd::State::InString) {
            open_strings_.emplace_back(adding_, string_closes_.ask(begin + size, end.depth));
        }
        return end.state == ContentEnd::State::Unsure ? data_.size() : reach;
    }

    // Each extent that leaves a string open reaches on to where a reader
    // that read the string on from the file stops: the first `endstream`
    // after the string closes, or the start of a string that never closes
    // (which shows nothing, nor does one that never closes at all); the end
    // of the file where none of these comes, or an inline image leaves it
    // unsure.
    void read_on_past_strings() {
        const auto closes = string_closes_.resolve();
        ContentAfter after(data_, string_closes_);
        for (const auto& [extent, question] : open_strings_) {
            const auto close = closes[question];
            if (!close) continue;
            const auto end = after.until_endstream(static_cast<std::size_t>(*close), lex_work_);
            std::uint64_t reached = data_.size();
            if (end && end->state == ContentEnd::State::Endstream) reached = endobj_after(end->at);
            if (end && end->state == ContentEnd::State::InString) reached = end->at;
            if (reached > extents_[extent].end) extents_[extent] = {extents_[extent].begin, reached, Reach::Data};
        }
    }

    // The key of what headers hold whose number a reader may cut to any.
    static constexpr std::int64_t anywhere = -1;

    cos::ByteView data_;
    const HeldInteger& reader_held_;
    bool encrypted_;
    const HeldFilter& filter_of_;
    const HeldStreams& streams_;
    std::vector<std::uint64_t> endstreams_;  // each `endstream` token, ascending
    std::vector<std::uint64_t> endobjs_;     // each `endobj` token, ascending
    std::vector<std::uint64_t> trailers_;    // each `trailer` keyword, as the recovery scan finds them
    std::vector<std::uint64_t> starts_;
    std::uint64_t stretch_;  // bytes values may still be read past the next start
    std::size_t work_;       // bytes still to look at for tables and blanks before sections
    std::size_t lex_work_;   // bytes of raw stream data still to cut into tokens
    // What each header holds, by its number; gathered by number once
    // streams with an indirect /Length need it.
    std::vector<Holding> holdings_;
    std::unordered_map<std::int64_t, Held> held_;
    std::unordered_map<std::uint64_t, std::uint64_t> trailer_ends_;
    std::vector<std::int64_t> links_;
    std::vector<std::pair<std::uint64_t, ValueScan>> pending_;
    std::size_t adding_ = 0;  // the extent object_end() is telling
    StringCloses string_closes_;
    // Extents whose data leave a string open, with their question.
    std::vector<std::pair<std::size_t, std::size_t>> open_strings_;
    std::vector<Extent> extents_;
    std::size_t in_order_ = 0;  // extents_ up to here follow the starts
};

}  // namespace

std::optional<std::uint64_t> token_start(cos::ByteView data, std::uint64_t offset, std::size_t& budget) {
    if (offset >= data.size()) return std::nullopt;
    const std::size_t limit = static_cast<std::size_t>(std::min<std::uint64_t>(data.size(), offset + budget));
    Lexer lexer{data.first(limit), static_cast<std::size_t>(offset)};
    lexer.skip_space_and_comments();
    const std::size_t used = lexer.pos - static_cast<std::size_t>(offset);
    if (lexer.pos == limit && limit < data.size()) {
        budget = 0;
        return std::nullopt;
    }
    budget -= std::min(budget, used);
    return lexer.pos;
}

std::optional<std::vector<Extent>> file_extents(cos::ByteView data, std::span<const std::uint64_t> headers,
                                                const HeldInteger& held, bool encrypted, const HeldFilter& filter_of,
                                                const HeldStreams& streams) {
    Scan scan(data, held, encrypted, filter_of, streams);
    std::vector<std::uint64_t> starts = object_header_starts(data);
    const std::size_t scanned = starts.size();
    for (const std::uint64_t offset : headers) {
        const auto at = token_start(data, offset, scan.work());
        if (!at && scan.work() == 0) return std::nullopt;
        if (at) starts.push_back(*at);
    }
    scan.set_starts(std::move(starts), {0, scanned});
    for (const std::uint64_t at : scan.starts()) {
        if (scan.is_trailer(at)) {
            scan.trailer_at(at);
        } else {
            scan.object_at(at);
        }
    }
    scan.starts_read();
    if (!scan.named_sections()) return std::nullopt;
    return scan.finish();
}

}  // namespace folivant::pdf::verify
