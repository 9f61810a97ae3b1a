#pragma once
// Why a redaction stopped before changing anything.

#include <cstdint>
#include <string>
#include <utility>

namespace folivant::pdf::redact {

struct RedactError {
    enum Kind : std::uint8_t {
        InlineImage,
        Undecodable,
        TooManyOperands,
        LostState,
        TooManyWidths,
        OperatorInContainer,
        VerticalText,
        UnreadableCMap,
        ContentTooLarge,
    };

    // Implicit: a kind alone is an error.
    RedactError(Kind what, std::string named = {}) : kind(what), subject(std::move(named)) {}

    Kind kind;
    // What the refusal names, for the kinds that name something
    // (UnreadableCMap: the font and what keeps its CMap from being read,
    // as "the composite font /F1 (Ming), whose CMap /X-H is unknown";
    // Undecodable: the content's /Filter as written, with its parameters
    // when they are at fault, or nothing; ContentTooLarge: the bytes the
    // page may read again).
    std::string subject;

    bool operator==(Kind other) const { return kind == other; }
    bool operator==(const RedactError&) const = default;
};

std::string message(const RedactError& error);

}  // namespace folivant::pdf::redact
