#pragma once
// Changes to an XMP packet another writer may have made: what the change
// owns is taken out and written afresh, and everything else (other
// schemas' properties, extension schemas, a Factur-X invoice's entries)
// stays as it was written.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folivant::pdf::pdfa {

// A property by its expanded name.
struct XmpName {
    std::string_view ns;
    std::string_view local;
};

// The property an information entry is kept in (Title: dc:title, Author:
// dc:creator, ..., ModDate: xmp:ModifyDate); none for a key the metadata
// has no property for.
std::optional<XmpName> entry_property(std::string_view key);

struct XmpEdit {
    bool identification = false;    // every PDF/A identification property goes
    std::vector<XmpName> replaced;  // and these properties, in whichever form they are written
    // With a PDF/A part below 4, a property that part's validators know
    // nothing of goes too: one whose namespace is neither one of the
    // schemas the part predefines nor declared by an extension schema of
    // the packet. PDF/A-4 asks no declaration.
    std::optional<std::uint8_t> part;
    // The descriptions written first, about the packet's subject (given as
    // an attribute value is written).
    std::function<std::string(std::string_view about)> written;
};

// The packet with the edit made, in the frame of packet_of(); none when it
// cannot be read as XML or holds no rdf:RDF (or when it would grow far
// past its size). Top-level nodes left without properties go; the others
// keep their text and take along the namespace declarations they relied on
// from around them.
std::optional<std::string> edit_xmp(std::string_view packet, const XmpEdit& edit);

}  // namespace folivant::pdf::pdfa
