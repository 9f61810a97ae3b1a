// The recovery scan: the object map rebuilt from the object headers found
// in the bytes, and a trailer merged from everything that looks like one,
// for files whose cross-reference data cannot be used.

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "parser/lexer.hpp"
#include "parser/object.hpp"
#include "parser/xref/xref.hpp"

namespace folivant::parser::xref {

namespace {

using cos::object::Dict;
using cos::object::Object;

bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }

// The object number whose header ends in the `obj` found at `p`: digits,
// blanks, digits (the generation), blanks, then the match. Its digits start
// at `start`.
std::optional<std::uint32_t> header_before(cos::ByteView data, std::size_t p, std::size_t& start) {
    std::size_t i = p;
    while (i > 0 && lexer::is_whitespace(data[i - 1])) --i;
    if (i == p) return std::nullopt;
    const std::size_t gen_end = i;
    while (i > 0 && is_digit(data[i - 1])) --i;
    if (i == gen_end || i == 0) return std::nullopt;
    const std::size_t gen_start = i;
    while (i > 0 && lexer::is_whitespace(data[i - 1])) --i;
    if (i == gen_start) return std::nullopt;
    const std::size_t num_end = i;
    while (i > 0 && is_digit(data[i - 1])) --i;
    if (i == num_end) return std::nullopt;
    std::uint64_t num = 0;
    for (std::size_t k = i; k < num_end; ++k) {
        num = num * 10 + (data[k] - '0');
        if (num > UINT32_MAX) return std::nullopt;
    }
    start = i;
    return static_cast<std::uint32_t>(num);
}

// Keys of a cross-reference stream's dictionary that describe the stream or
// the chain, not the document.
bool is_section_key(std::string_view key) {
    for (const std::string_view k : {"Length", "Filter", "DecodeParms", "DP", "W", "Index", "Type", "Prev", "XRefStm"}) {
        if (key == k) return true;
    }
    return false;
}

// Every dictionary after a `trailer` keyword, each read no further than the
// next such keyword so that overlapping ones cost their own bytes.
void trailers_after_keywords(cos::ByteView data, std::vector<std::pair<std::size_t, Dict>>& found) {
    const std::string_view text = cos::as_text(data);
    static constexpr std::string_view keyword = "trailer";
    for (std::size_t at = text.find(keyword); at != std::string_view::npos;) {
        const std::size_t next = text.find(keyword, at + keyword.size());
        lexer::Lexer lexer{data.first(next == std::string_view::npos ? data.size() : next)};
        lexer.seek(at + keyword.size());
        if (auto parsed = object::parse_value(lexer)) {
            if (Dict* dict = parsed->as_dict()) found.emplace_back(at, std::move(*dict));
        }
        at = next;
    }
}

// The dictionary of every cross-reference stream among the objects found:
// each object that holds the name /XRef is read, within its window, once.
void cross_reference_streams(cos::ByteView data, const Entries& entries,
                             std::vector<std::pair<std::size_t, Dict>>& found) {
    std::vector<std::uint64_t> starts;
    for (const auto& [num, loc] : entries) starts.push_back(loc.file()->offset);
    std::sort(starts.begin(), starts.end());
    const ObjectWindows windows(entries, data.size());
    const std::string_view text = cos::as_text(data);
    std::size_t stretch = data.size();
    std::uint64_t last_read = UINT64_MAX;
    for (std::size_t p = text.find("/XRef"); p != std::string_view::npos; p = text.find("/XRef", p + 5)) {
        if (p + 5 < data.size() && lexer::is_regular(data[p + 5])) continue;  // /XRefStm and the like
        const auto after = std::upper_bound(starts.begin(), starts.end(), p);
        if (after == starts.begin()) continue;
        const std::uint64_t start = *std::prev(after);
        if (start == last_read) continue;
        last_read = start;
        auto parsed = parse_indirect_bounded(data, start, windows.end_of(start), stretch);
        const auto* stream = parsed ? parsed->object.as_stream() : nullptr;
        const Object* type = stream != nullptr ? stream->dict.get("Type") : nullptr;
        if (type != nullptr && type->is_name("XRef")) found.emplace_back(start, stream->dict);
    }
}

// The trailers found, merged in file order: a later value replaces an
// earlier one where it stands.
Dict merged_trailer(cos::ByteView data, const Entries& entries) {
    std::vector<std::pair<std::size_t, Dict>> found;
    trailers_after_keywords(data, found);
    cross_reference_streams(data, entries, found);
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Dict merged;
    std::unordered_map<std::string, std::size_t> index;
    for (auto& [at, dict] : found) {
        for (auto& entry : dict.entries) {
            if (is_section_key(entry.key.text)) continue;
            const auto [it, added] = index.try_emplace(entry.key.text, merged.entries.size());
            if (added) {
                merged.entries.push_back(std::move(entry));
            } else {
                merged.entries[it->second].value = std::move(entry.value);
            }
        }
    }
    return merged;
}

// The first object, in number order, that is a /Type /Catalog dictionary.
std::optional<cos::object::Reference> find_catalog(cos::ByteView data, const Entries& entries) {
    const ObjectWindows windows(entries, data.size());
    std::size_t stretch = data.size();
    for (const auto& [num, loc] : entries) {
        const auto offset = loc.file()->offset;
        auto parsed = parse_indirect_bounded(data, offset, windows.end_of(offset), stretch);
        if (!parsed) continue;
        const Dict* dict = parsed->object.as_dict();
        const Object* type = dict != nullptr ? dict->get("Type") : nullptr;
        if (type != nullptr && type->is_name("Catalog")) return cos::object::Reference{num, parsed->gen};
    }
    return std::nullopt;
}

}  // namespace

Entries scan_headers(cos::ByteView data, std::size_t max_entries) {
    Entries entries;
    const std::string_view text = cos::as_text(data);
    for (std::size_t p = text.find("obj"); p != std::string_view::npos; p = text.find("obj", p + 3)) {
        if (p + 3 < data.size() && lexer::is_regular(data[p + 3])) continue;
        std::size_t start = 0;
        const auto num = header_before(data, p, start);
        if (!num || *num == 0) continue;  // object 0 is never in use
        if (const auto it = entries.find(*num); it != entries.end()) {
            it->second = ObjLoc::in_file(start);
        } else if (entries.size() < max_entries) {
            entries.emplace(*num, ObjLoc::in_file(start));
        }
    }
    return entries;
}

error::Result<Xref> recover(cos::ByteView data) {
    Xref xref;
    xref.entries = scan_headers(data, Limits::for_input(data.size()).max_entries);
    if (xref.entries.empty()) return std::unexpected(error::PdfError::xref("recovery found no objects"));
    xref.scanned = true;
    for (const auto& [num, loc] : xref.entries) xref.known.add(num);
    xref.trailer = merged_trailer(data, xref.entries);
    if (!xref.trailer.contains_key("Root")) {
        if (const auto catalog = find_catalog(data, xref.entries)) xref.trailer.set("Root", *catalog);
    }
    return xref;
}

}  // namespace folivant::parser::xref
