#pragma once
// Why a redaction stopped before changing anything.

#include <cstdint>
#include <string_view>

namespace folivant::pdf::redact {

enum class RedactError : std::uint8_t {
    InlineImage,
    Undecodable,
    TooManyOperands,
    LostState,
    TooManyWidths,
    OperatorInContainer,
    VerticalText,
};

std::string_view message(RedactError error);

}  // namespace folivant::pdf::redact
