#pragma once
// Dates of signatures and certificates, read from DER and written as
// YYYY-MM-DDTHH:MM:SSZ.

#include <cstdint>
#include <optional>
#include <string>

#include "pdf/verify/der.hpp"

namespace folivant::pdf::verify {

struct UtcTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// A UTCTime of exactly YYMMDDHHMMSSZ (years below 50 in the 2000s) or a
// GeneralizedTime of exactly YYYYMMDDHHMMSSZ, naming a real date and time.
std::optional<UtcTime> read_time(const der::Element& element);

std::string time_text(const UtcTime& time);

}  // namespace folivant::pdf::verify
