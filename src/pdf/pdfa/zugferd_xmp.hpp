#pragma once
// The Factur-X entries of a new document's XMP packet.

#include <string>

namespace folivant::pdf::pdfa {

struct ZugferdXmp {
    std::string file_name;  // the invoice attachment's file name (fx:DocumentFileName)
    std::string doc_type;   // fx:DocumentType, as INVOICE
    std::string version;    // fx:Version, as 1.0
    std::string level;      // fx:ConformanceLevel, the profile name, as EN 16931
};

}  // namespace folivant::pdf::pdfa
