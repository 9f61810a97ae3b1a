#pragma once
// PDF dates as XMP writes them, so that an information dictionary's dates
// and the metadata's agree.

#include <optional>
#include <string>
#include <string_view>

namespace folivant::pdf::pdfa {

// The date of a PDF date string ("D:", then YYYY and optionally MM, DD,
// HH, mm, SS, and a time zone Z, +HH'mm' or -HH'mm') in the form of an XMP
// date: a day at least (2024-05-01 for D:202405), the time to the
// precision the string gives, with its zone (2024-05-01T12:30:00+02:00).
// None when it is no such date, and for a zone without the seconds before
// it or the apostrophe after its hours, which validators do not read.
std::optional<std::string> xmp_date(std::string_view pdf_date);

}  // namespace folivant::pdf::pdfa
