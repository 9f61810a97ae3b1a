#pragma once
// The namespaces the library's XMP packets use, and the frame every packet
// it writes has.

#include <string>
#include <string_view>

namespace folivant::pdf::pdfa {

inline constexpr std::string_view ns_x = "adobe:ns:meta/";
inline constexpr std::string_view ns_rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr std::string_view ns_pdfaid = "http://www.aiim.org/pdfa/ns/id/";
inline constexpr std::string_view ns_dc = "http://purl.org/dc/elements/1.1/";
inline constexpr std::string_view ns_pdf = "http://ns.adobe.com/pdf/1.3/";
inline constexpr std::string_view ns_xmp = "http://ns.adobe.com/xap/1.0/";
inline constexpr std::string_view ns_fx = "urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#";
inline constexpr std::string_view ns_pdfa_extension = "http://www.aiim.org/pdfa/ns/extension/";
inline constexpr std::string_view ns_pdfa_schema = "http://www.aiim.org/pdfa/ns/schema#";
inline constexpr std::string_view ns_pdfa_property = "http://www.aiim.org/pdfa/ns/property#";
inline constexpr std::string_view ns_pdfuaid = "http://www.aiim.org/pdfua/ns/id/";

// The packet around its rdf:Description elements (each ending its line):
// the packet header, x:xmpmeta and rdf:RDF, and the packet trailer, lines
// joined by a line feed, none after the last.
std::string packet_of(std::string_view descriptions);

}  // namespace folivant::pdf::pdfa
