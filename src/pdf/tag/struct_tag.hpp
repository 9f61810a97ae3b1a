#pragma once
// Structure types of tagged content, shared by text objects, figures and the
// structure tree. Each is one byte; its PDF name is the /S of an element and
// the tag of a marked-content sequence.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace folivant::pdf::tag {

enum class StructTag : std::uint8_t {
    Document = 0,
    P = 1,
    H1 = 2,
    H2 = 3,
    H3 = 4,
    H4 = 5,
    H5 = 6,
    H6 = 7,
    Figure = 8,
    Caption = 9,
    Table = 10,
    TR = 11,
    TH = 12,
    TD = 13,
    L = 14,
    LI = 15,
    LBody = 16,
    Span = 17,
    // No structure type, where one is optional (a run without a tag of its
    // own). It never names an element.
    None = 18,
};

// The enclosing groups of a piece of content, outermost first. A group is
// identified by its whole path up to and including itself, so the same id
// under another tag or another parent is another group.
using GroupPath = std::vector<std::pair<StructTag, std::uint64_t>>;

// The PDF name's text ("P", "H1", "LBody", ...); empty for None.
std::string_view name(StructTag tag);

// The tag of a byte code; nothing for codes above 18.
std::optional<StructTag> from_code(std::uint8_t code);

// Heading levels 1 to 6 give H1 to H6; every other level gives P.
StructTag heading(std::uint32_t level);

}  // namespace folivant::pdf::tag
