#pragma once
// Why a redaction stopped before changing anything.

#include <cstdint>
#include <string>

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
    };

    RedactError(Kind why, std::string what = {}) : kind(why), subject(std::move(what)) {}

    Kind kind;
    // What the refusal names: for Undecodable, the content's /Filter as
    // written (with its parameters when they are at fault); may be empty.
    std::string subject;

    bool operator==(Kind other) const { return kind == other; }
};

std::string message(const RedactError& error);

}  // namespace folivant::pdf::redact
