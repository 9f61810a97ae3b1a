#pragma once
// Document information of a new document: the texts a host sets, the
// entries derived from them and the information dictionary.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cos/object.hpp"

namespace folivant::pdf {

// What every new document names as its producer, and as its creator when
// the host names none.
inline constexpr std::string_view producer = "folivant 0.4.8";

// Five optional UTF-8 texts; an empty text is present.
struct Info {
    std::optional<std::string> title;
    std::optional<std::string> author;
    std::optional<std::string> subject;
    std::optional<std::string> keywords;
    std::optional<std::string> creator;
};

struct InfoEntry {
    std::string key;
    std::string value;  // UTF-8
    bool operator==(const InfoEntry&) const = default;
};

using InfoEntries = std::vector<InfoEntry>;

// Title, Author, Subject and Keywords when present, in this order; then
// Creator (the host's, else the producer text) and Producer, always.
InfoEntries info_entries(const Info& info);

// The information dictionary: one entry per information entry, in order,
// each value a text string (literal when ASCII, else UTF-16BE with a
// byte-order mark) so that every reader shows it as written.
cos::object::Dict build_info(const InfoEntries& entries);

}  // namespace folivant::pdf
