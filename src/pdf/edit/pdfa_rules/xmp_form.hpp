#pragma once
// Whether a metadata stream's data is XMP as validators read it: UTF-8,
// well-formed XML 1.0 with its namespace prefixes declared (no document
// type, no entities but the five predefined), an rdf:RDF element, list
// items (rdf:li) only in rdf:Bag, rdf:Seq or rdf:Alt, and an xpacket
// header without the bytes and encoding attributes PDF/A forbids.
//
// The check reads the data once, keeping a stack of the open elements and
// their namespace declarations: nothing recurses.

#include <string>
#include <vector>

#include "cos/bytes.hpp"

namespace folivant::pdf::edit::pdfa_rules {

bool xmp_well_formed(cos::ByteView data);

// The texts the packet's elements hold, markup aside, each trimmed, read
// leniently from data that may not be well-formed.
std::vector<std::string> xmp_texts(cos::ByteView data);

}  // namespace folivant::pdf::edit::pdfa_rules
