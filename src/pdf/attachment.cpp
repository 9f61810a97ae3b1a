/*
 * Converts an embedded file's relationship between its enumerator, its name text and the integer
 * code a host passes in.
 */
#include "pdf/attachment.hpp"

namespace folivant::pdf {

std::string_view relationship_name(AfRelationship relationship) {
    switch (relationship) {
        case AfRelationship::Source: return "Source";
        case AfRelationship::Data: return "Data";
        case AfRelationship::Alternative: return "Alternative";
        case AfRelationship::Supplement: return "Supplement";
        case AfRelationship::Unspecified: return "Unspecified";
    }
    // Reached only for a value outside the five enumerators, such as a cast from the underlying
    // byte can make; it gets the same name as Unspecified.
    return "Unspecified";
}

AfRelationship relationship_from_code(std::int64_t code) {
    switch (code) {
        case 0: return AfRelationship::Source;
        case 1: return AfRelationship::Data;
        case 2: return AfRelationship::Alternative;
        case 3: return AfRelationship::Supplement;
        // Any other code, for example 4 or -1, becomes Unspecified, which has no code of its own.
        default: return AfRelationship::Unspecified;
    }
}

}  // namespace folivant::pdf
