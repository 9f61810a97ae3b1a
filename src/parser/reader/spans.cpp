#include "parser/reader/spans.hpp"

#include <algorithm>
#include <string_view>

#include "parser/lexer.hpp"
#include "parser/xref/xref.hpp"

namespace folivant::parser::reader {

namespace {

// Where each `endobj` keyword of the data ends, ascending: one pass over
// the data, made only for a file with objects that need it.
std::vector<std::uint64_t> endobj_ends(cos::ByteView data) {
    static constexpr std::string_view keyword = "endobj";
    const std::string_view text = cos::as_text(data);
    std::vector<std::uint64_t> out;
    for (std::size_t at = text.find(keyword); at != std::string_view::npos; at = text.find(keyword, at + 1)) {
        const std::size_t end = at + keyword.size();
        if (end == data.size() || !lexer::is_regular(data[end])) out.push_back(end);
    }
    return out;
}

}  // namespace

void SpanLog::read(cos::ByteView data, std::uint64_t offset, std::size_t after) {
    noted_.push_back({offset, xref::object_end(data, after), after});
}

void SpanLog::unread(std::uint64_t offset) { noted_.push_back({offset, std::nullopt, offset}); }

std::vector<ObjectSpan> SpanLog::finish(cos::ByteView data) {
    // The last note of each offset stands.
    std::vector<Noted>& notes = noted_;
    std::stable_sort(notes.begin(), notes.end(), [](const Noted& a, const Noted& b) { return a.begin < b.begin; });
    std::vector<ObjectSpan> out;
    out.reserve(notes.size());
    std::vector<std::uint64_t> keywords;
    bool searched = false;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const Noted& noted = notes[i];
        if (i + 1 < notes.size() && notes[i + 1].begin == noted.begin) continue;
        ObjectSpan span{noted.begin, noted.end};
        if (!span.end) {
            if (!searched) keywords = endobj_ends(data);
            searched = true;
            // The keyword must follow where the reading stopped, not end inside it.
            const auto next = std::upper_bound(keywords.begin(), keywords.end(), noted.stopped + 5);
            if (next != keywords.end()) span.end = *next;
        }
        out.push_back(span);
    }
    return out;
}

}  // namespace folivant::parser::reader
