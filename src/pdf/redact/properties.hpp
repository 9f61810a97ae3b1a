#pragma once
// Marked-content property lists named in the page's resources: a span that
// lost something to the rectangles loses the alternate texts of its list
// (/ActualText, /Alt, /E), which could repeat what was removed; spans that
// lost nothing keep theirs. The page gets its own /Properties for this: a
// dictionary it shares with other pages or inherits stays as it is.

#include <map>
#include <string>

#include "pdf/edit/editable_doc.hpp"
#include "pdf/redact/rewriter.hpp"

namespace folivant::pdf::redact {

// New names for the property lists with alternate texts that spans which
// lost something and spans which lost nothing both name: the first take
// the new name, under which the page gets the list without them.
std::map<std::string, std::string> split_properties(const Objects& objects, const cos::object::Dict* resources,
                                                    const Spans& spans);

// Gives the page its own /Properties in which the lists that spans which
// lost something name (under their new name, when `renamed` gives one)
// have no alternate texts.
void strip_properties(edit::EditableDoc& doc, std::uint32_t page, const Spans& spans,
                      const std::map<std::string, std::string>& renamed);

}  // namespace folivant::pdf::redact
