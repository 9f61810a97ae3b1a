#pragma once
// Why a document could not be marked as PDF/A.

#include <string>
#include <variant>
#include <vector>

namespace folivant::pdf::edit {

struct ConvertError {
    // Only the basic (level-B) profiles, and PDF/A-4, are offered.
    struct UnsupportedLevel {};
    // Fonts whose programs are not in the file, sorted and distinct.
    struct FontsNotEmbedded {
        std::vector<std::string> names;
    };

    // What the level forbids and conversion cannot mend, each naming where.
    struct Unmendable {
        std::vector<std::string> faults;
    };

    std::variant<UnsupportedLevel, FontsNotEmbedded, Unmendable> error;

    std::string message() const;
};

}  // namespace folivant::pdf::edit
