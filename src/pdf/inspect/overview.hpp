#pragma once
// What kind of PDF file a host holds: version, claimed PDF/A level,
// encryption and whether the empty password opens it, page count. Never
// fails: what cannot be learnt keeps its default.

#include <cstddef>
#include <optional>
#include <string>

#include "cos/bytes.hpp"

namespace folivant::pdf::inspect {

struct PdfOverview {
    std::string version = "1.7";
    std::optional<std::string> pdfa_level;
    bool encrypted = false;
    std::string encryption = "None";  // "None", "RC4", "AES-128", "AES-256", "Identity" or "Unknown"
    bool requires_password = false;
    std::size_t page_count = 0;
};

PdfOverview inspect_file(cos::ByteView data);

}  // namespace folivant::pdf::inspect
