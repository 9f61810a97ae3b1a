#pragma once
// A file embedded in a new document.

#include <cstdint>
#include <string>
#include <string_view>

#include "cos/bytes.hpp"

namespace folivant::pdf {

// How an embedded file relates to the document (written as /AFRelationship).
enum class AfRelationship : std::uint8_t { Source, Data, Alternative, Supplement, Unspecified };

// The name's text: "Source", "Data", "Alternative", "Supplement", "Unspecified".
std::string_view relationship_name(AfRelationship relationship);

// A host's code: 0 Source, 1 Data, 2 Alternative, 3 Supplement; every other
// value, negative ones too, Unspecified.
AfRelationship relationship_from_code(std::int64_t code);

struct Attachment {
    std::string name;         // file name, UTF-8
    std::string mime;         // MIME type, as text/xml
    cos::Bytes data;          // the file's contents, embedded unchanged
    std::string description;  // UTF-8
    AfRelationship relationship = AfRelationship::Unspecified;
};

}  // namespace folivant::pdf
