/*
 * Turns a host's document texts into an ordered list of information entries, then into the
 * information dictionary, one text string per entry.
 */
#include "pdf/info.hpp"

namespace folivant::pdf {

using cos::object::Dict;
using cos::object::PdfString;

InfoEntries info_entries(const Info& info) {
    InfoEntries entries;
    const auto optional_entry = [&](const char* key, const std::optional<std::string>& value) {
        if (value) entries.push_back({key, *value});
    };
    optional_entry("Title", info.title);
    optional_entry("Author", info.author);
    optional_entry("Subject", info.subject);
    optional_entry("Keywords", info.keywords);
    // Creator and Producer are appended in every case, so the list always holds at least two
    // entries; an empty optional text still counts as present.
    entries.push_back({"Creator", info.creator.value_or(std::string(producer))});
    entries.push_back({"Producer", std::string(producer)});
    return entries;
}

Dict build_info(const InfoEntries& entries) {
    Dict dict;
    for (const InfoEntry& e : entries) dict.set(e.key, PdfString::text(e.value));
    return dict;
}

}  // namespace folivant::pdf
