#include "pdf/verify/value_scan.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "pdf/verify/cutter.hpp"
#include "pdf/verify/filter_ends.hpp"

namespace folivant::pdf::verify {

namespace {

using namespace cutting;

// Blanks counted after `stream` at most, for a reader that skips them all.
constexpr std::size_t max_blanks = 256;
// /Filter entries noted in one dictionary (only a hostile one has more).
constexpr std::size_t max_filters = 4;

// The entries of the outermost dictionary that decide where a stream ends
// and which sections a file names.
enum class Noted : std::uint8_t { None, Length, Link, Filter, Subtype };

// Which of the entries that matter a name token names: Length, Prev,
// XRefStm, Filter, Subtype, or none.
Noted noted(const Cutter& cutter, const Token& token) {
    const std::string raw = cutter.name(token);
    if (raw == "Length") return Noted::Length;
    if (raw == "Prev" || raw == "XRefStm") return Noted::Link;
    if (raw == "Filter") return Noted::Filter;
    if (raw == "Subtype") return Noted::Subtype;
    return Noted::None;
}

// After an integer, `gen R` makes it a reference; otherwise the cutter is
// left where it was.
bool reference_follows(Cutter& cutter) {
    const std::size_t at = cutter.pos();
    const auto gen = cutter.next();
    const auto r = gen && cutter.integer(*gen) ? cutter.next() : std::nullopt;
    if (r && cutter.is_keyword(*r, "R")) return true;
    cutter.seek(at);
    return false;
}

std::optional<std::uint32_t> object_number(std::int64_t value) {
    if (value < 0 || value > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// Notes an entry of the outermost dictionary whose value is the integer
// `value` (a reference when `gen R` follows; a direct length as length()
// gives it).
void note_entry(Noted key, std::int64_t value, bool reference, ValueScan& out) {
    if (key == Noted::Length) {
        if (!reference) {
            out.lengths.push_back(value);
        } else if (const auto num = object_number(value)) {
            out.length_refs.push_back(*num);
        } else {
            out.length_unreadable = true;
        }
    } else if (!reference) {
        out.links.push_back(value);
    }
}

// The elements of a /Filter array, from just past its `[` to its `]` (or
// to whatever ends the value before it): whether an image filter is among
// the filters of the chain, and the references among them.
void note_chain(Cutter& cutter, ValueScan& out) {
    std::size_t depth = 0;  // containers open inside the array
    while (const auto token = cutter.next()) {
        if (cutter.is_keyword(*token, "endobj") || cutter.is_keyword(*token, "stream")) return;
        if (token->kind == Kind::Open || token->kind == Kind::DictOpen) {
            ++depth;
        } else if (token->kind == Kind::Close || token->kind == Kind::DictClose) {
            if (depth-- == 0) return;
        } else if (depth == 0 && token->kind == Kind::Name) {
            out.image_filter = out.image_filter || is_image_filter(cutter.name(*token));
        } else if (const auto number = depth == 0 ? cutter.integer(*token) : std::nullopt;
                   number && reference_follows(cutter)) {
            const auto num = object_number(*number);
            if (num) out.chain_refs.push_back(*num);
            out.length_unreadable = out.length_unreadable || !num;
        }
    }
}

// A /Filter entry whose value is `value`: a name, or an array that begins
// with one, names the filter that reads the data from the file; a
// reference is noted to be followed; anything else (an empty array, null)
// may leave the data to be read straight from the file. A number that is
// no reference leaves no length to trust.
void note_filter(Cutter& cutter, const Token& value, bool& unnamed_filter, ValueScan& out) {
    // An array is read on from its start after its first element is looked at.
    const std::size_t array_at = cutter.pos();
    const std::optional<Token> first = value.kind == Kind::Open ? cutter.next() : value;
    const bool named = first && first->kind == Kind::Name;
    if (named) {
        std::string name = cutter.name(*first);
        if (std::find(out.filters.begin(), out.filters.end(), name) == out.filters.end()) {
            out.filters.push_back(std::move(name));
        }
    }
    if (first && first->kind == Kind::Number) {
        const auto number = cutter.integer(*first);
        const bool reference = number && reference_follows(cutter);
        if (reference && object_number(*number)) {
            out.filter_refs.push_back(*object_number(*number));
        } else {
            out.length_unreadable = true;
        }
    }
    if (named && is_image_filter(cutter.name(*first))) out.image_filter = true;
    if (value.kind == Kind::Open) {
        cutter.seek(array_at);
        note_chain(cutter, out);
        cutter.seek(array_at);
    }
    // Too many to tell which a reader takes: no length can be trusted.
    out.length_unreadable = out.length_unreadable ||
                            out.filters.size() + out.filter_refs.size() + out.chain_refs.size() > max_filters;
    unnamed_filter = unnamed_filter || !named;
    out.raw = unnamed_filter;
}

std::vector<std::uint64_t> data_begins(cos::ByteView data, std::size_t after_keyword) {
    const std::size_t n = data.size();
    if (after_keyword < n && data[after_keyword] == '\n') return {after_keyword + 1};
    if (n - after_keyword >= 2 && data[after_keyword] == '\r' && data[after_keyword + 1] == '\n') {
        return {after_keyword + 2};
    }
    // Without one, readers differ: right after the keyword, after a lone
    // CR, after every blank.
    const std::size_t cr = after_keyword < n && data[after_keyword] == '\r' ? after_keyword + 1 : after_keyword;
    std::size_t blanks = after_keyword;
    while (blanks < n && blanks - after_keyword < max_blanks && is_blank(data[blanks])) ++blanks;
    return {after_keyword, cr, blanks};
}

}  // namespace

ValueScan scan_value(cos::ByteView data, std::size_t& pos) {
    ValueScan out;
    Cutter cutter(data, pos);
    const auto first = cutter.next();
    pos = cutter.pos();
    if (!first) return out;
    if (first->kind == Kind::Number) {
        const auto value = cutter.integer(*first);
        if (value && reference_follows(cutter)) {
            out.reference = object_number(*value);
        } else {
            out.integer = cutter.length(*first);
        }
        pos = out.end = cutter.pos();
        out.odd = cutter.odd();
        return out;
    }
    if (first->kind != Kind::DictOpen && first->kind != Kind::Open) {
        // An object that holds nothing ends at its `endobj`.
        out.end = cutter.is_keyword(*first, "endobj") ? first->begin : first->end;
        out.odd = cutter.odd();
        return out;
    }
    out.dict = first->kind == Kind::DictOpen;
    std::size_t depth = 1;
    bool key_due = out.dict;   // at the outermost dictionary's level, a key comes next
    Noted key = Noted::None;   // the outermost entry whose value comes next
    bool unnamed_filter = false;  // some /Filter names no filter
    std::size_t subtypes = 0;     // /Subtype entries met
    for (;;) {
        const auto token = cutter.next();
        pos = cutter.pos();
        out.odd = cutter.odd();
        if (!token) return out;
        if (cutter.is_keyword(*token, "endobj")) {
            out.end = token->begin;
            out.unclosed = true;
            return out;
        }
        if (cutter.is_keyword(*token, "stream")) return out;
        if (out.dict && depth == 1) {
            if (key_due && token->kind == Kind::Name) {
                key = noted(cutter, *token);
                key_due = false;
                continue;
            }
            if (!key_due && key == Noted::Filter) {
                note_filter(cutter, *token, unnamed_filter, out);
            } else if (!key_due && key == Noted::Subtype) {
                // A second /Subtype leaves readers to differ on which counts.
                out.image_subtype = ++subtypes == 1 && token->kind == Kind::Name && cutter.name(*token) == "Image";
            } else if (!key_due && key != Noted::None) {
                if (const auto value = cutter.integer(*token)) {
                    const bool reference = reference_follows(cutter);
                    const bool length = key == Noted::Length && !reference;
                    note_entry(key, length ? cutter.length(*token) : *value, reference, out);
                    key_due = true;
                    key = Noted::None;
                    continue;
                }
                if (key == Noted::Length && token->kind == Kind::Number) {
                    out.lengths.push_back(cutter.length(*token));
                    key_due = true;
                    key = Noted::None;
                    continue;
                }
                // A name, an array, a string...: no length at all.
                if (key == Noted::Length) out.length_unreadable = true;
            }
            key = Noted::None;
            // A value that is no container completes the entry here.
            key_due = token->kind != Kind::DictOpen && token->kind != Kind::Open;
        }
        if (token->kind == Kind::DictOpen || token->kind == Kind::Open) {
            ++depth;
            continue;
        }
        if (token->kind != Kind::DictClose && token->kind != Kind::Close) continue;
        if (--depth > 0) {
            if (depth == 1) key_due = out.dict;
            continue;
        }
        out.end = cutter.pos();
        if (out.dict) {
            const auto next = cutter.next();
            if (next && cutter.is_keyword(*next, "stream")) {
                out.end = cutter.pos();
                out.data = data_begins(data, cutter.pos());
                out.odd = cutter.odd();
            }
        }
        pos = static_cast<std::size_t>(out.end);
        return out;
    }
}

}  // namespace folivant::pdf::verify
