/*
 * Builds XMP metadata packets as text for PDF/A output. Information dictionary entries become
 * Dublin Core, PDF and XMP basic properties, each schema in an rdf:Description of its own, next to
 * the PDF/A identification. When asked, it adds the Factur-X entries with their extension schema,
 * and for conformance 'A' a PDF/UA identification. build_xmp frames a whole packet through
 * packet_of, while identification_description and entry_descriptions return the same descriptions
 * about a given subject. Entry text reaches the XML only through xml(), which filters characters
 * with xmp_text and then escapes markup.
 */
#include "pdf/pdfa/xmp.hpp"

#include <array>
#include <utility>

#include "cos/utf8.hpp"
#include "pdf/pdfa/xmp_date.hpp"
#include "pdf/pdfa/xmp_packet.hpp"

namespace folivant::pdf::pdfa {

namespace {

// The leading space lets results be joined straight after a tag name or another declaration; the
// URI is written unescaped, so it must hold no double quote, as the namespace constants passed
// here do not.
std::string declare(std::string_view prefix, std::string_view uri) {
    return " xmlns:" + std::string(prefix) + "=\"" + std::string(uri) + "\"";
}

// Content goes in as given, so entry text must already have passed through xml(); nesting builds
// the tree, e.g. element("rdf:Seq", element("rdf:li", "x")) gives
// <rdf:Seq><rdf:li>x</rdf:li></rdf:Seq>.
std::string element(std::string_view tag, std::string_view content) {
    std::string out = "<" + std::string(tag) + ">";
    out += content;
    out += "</" + std::string(tag) + ">";
    return out;
}

// An rdf:Description about the document (`about`, an attribute value as
// written), with the given namespace declarations, holding `content`.
std::string description(std::string_view declarations, std::string_view content, std::string_view about = {}) {
    // With the default `about` the subject is rdf:about="", which is what build_xmp writes.
    return "<rdf:Description rdf:about=\"" + std::string(about) + "\"" + std::string(declarations) + ">" +
           std::string(content) + "</rdf:Description>";
}

// The first entry with the key wins, so later duplicates are ignored; the pointer refers into
// `entries` and is null when the key is absent.
const std::string* find_entry(std::span<const InfoEntry> entries, std::string_view key) {
    for (const InfoEntry& e : entries) {
        if (e.key == key) return &e.value;
    }
    return nullptr;
}

// Written in the order part, rev, conformance; e.g. part 2, 'B', no revision gives
// <pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>, and without a
// conformance only the part (and rev) remain.
std::string identification(std::uint8_t part, std::optional<char> conformance, bool revision) {
    std::string out = element("pdfaid:part", std::to_string(part));
    if (revision) out += element("pdfaid:rev", "2020");
    if (conformance) out += element("pdfaid:conformance", std::string(1, *conformance));
    return out;
}

// A language alternative with one x-default item, used for title and description; the author
// instead goes into an ordered rdf:Seq with a single item, unsplit.
std::string x_default(std::string_view value) {
    return "<rdf:Alt><rdf:li xml:lang=\"x-default\">" + xml(value) + "</rdf:li></rdf:Alt>";
}

// Entries that are absent add nothing, so the result may be empty: entry_descriptions then drops
// the description, while build_xmp still writes it empty.
std::string dublin_core(std::span<const InfoEntry> entries) {
    std::string out;
    if (const auto* title = find_entry(entries, "Title")) {
        out += element("dc:title", x_default(*title));
    }
    if (const auto* author = find_entry(entries, "Author")) {
        out += element("dc:creator", element("rdf:Seq", element("rdf:li", xml(*author))));
    }
    if (const auto* subject = find_entry(entries, "Subject")) {
        out += element("dc:description", x_default(*subject));
    }
    return out;
}

std::string pdf_schema(std::span<const InfoEntry> entries) {
    std::string out;
    if (const auto* producer = find_entry(entries, "Producer")) {
        out += element("pdf:Producer", xml(*producer));
    }
    if (const auto* keywords = find_entry(entries, "Keywords")) {
        out += element("pdf:Keywords", xml(*keywords));
    }
    return out;
}

// E.g. CreationDate D:20240501123000+02'00' becomes
// <xmp:CreateDate>2024-05-01T12:30:00+02:00</xmp:CreateDate>; xmp_date's output is digits and
// punctuation only, so it needs no escaping.
std::string xmp_basic(std::span<const InfoEntry> entries) {
    std::string out;
    if (const auto* creator = find_entry(entries, "Creator")) {
        out += element("xmp:CreatorTool", xml(*creator));
    }
    // A date that is no PDF date has no XMP form: it is left out.
    constexpr std::array<std::pair<std::string_view, std::string_view>, 2> dates{
        {{"CreationDate", "xmp:CreateDate"}, {"ModDate", "xmp:ModifyDate"}}};
    for (const auto& [key, property] : dates) {
        const auto* date = find_entry(entries, key);
        // The element is written only when the entry exists and xmp_date accepts it.
        if (const auto written = date != nullptr ? xmp_date(*date) : std::nullopt) out += element(property, *written);
    }
    return out;
}

// One row of an extension schema's property list; the fields are written unescaped, so they must
// be plain literals like those in the tables below.
struct Property {
    std::string_view name;
    std::string_view value_type;
    std::string_view category;
    std::string_view description;
};

// A PDF/A extension schema description of one namespace and its properties.
std::string extension_schema(std::string_view schema, std::string_view uri, std::string_view prefix,
                             std::span<const Property> properties) {
    std::string seq;
    for (const Property& p : properties) {
        seq += "<rdf:li rdf:parseType=\"Resource\">" + element("pdfaProperty:name", p.name) +
               element("pdfaProperty:valueType", p.value_type) +
               element("pdfaProperty:category", p.category) +
               element("pdfaProperty:description", p.description) + "</rdf:li>";
    }
    // The schema's single rdf:li, whose property list is the sequence built above.
    const std::string li = "<rdf:li rdf:parseType=\"Resource\">" +
                           element("pdfaSchema:schema", schema) +
                           element("pdfaSchema:namespaceURI", uri) +
                           element("pdfaSchema:prefix", prefix) +
                           element("pdfaSchema:property", element("rdf:Seq", seq)) + "</rdf:li>";
    // The three container namespaces are declared on this description itself, so the block needs
    // no declaration from around it.
    return description(declare("pdfaExtension", ns_pdfa_extension) +
                           declare("pdfaSchema", ns_pdfa_schema) +
                           declare("pdfaProperty", ns_pdfa_property),
                       element("pdfaExtension:schemas", element("rdf:Bag", li)));
}

// The Factur-X values pass through xml(); the values and the extension schema declaring their
// namespace come out as two descriptions, each ending its line.
std::string facturx_block(const ZugferdXmp& fx) {
    const std::string entries = element("fx:DocumentType", xml(fx.doc_type)) +
                                element("fx:DocumentFileName", xml(fx.file_name)) +
                                element("fx:Version", xml(fx.version)) +
                                element("fx:ConformanceLevel", xml(fx.level));
    static constexpr std::array<Property, 4> properties = {{
        {"DocumentType", "Text", "external", "DocumentType"},
        {"DocumentFileName", "Text", "external", "DocumentFileName"},
        {"Version", "Text", "external", "Version"},
        {"ConformanceLevel", "Text", "external", "ConformanceLevel"},
    }};
    return description(declare("fx", ns_fx), entries) + "\n" +
           extension_schema("Factur-X PDFA Extension Schema", ns_fx, "fx", properties) + "\n";
}

// Declares PDF/UA part 1 together with the extension schema for the pdfuaid namespace.
std::string pdfua_block() {
    static constexpr std::array<Property, 1> properties = {{
        {"part", "Integer", "internal", "PDF/UA version identifier"},
    }};
    return description(declare("pdfuaid", ns_pdfuaid), element("pdfuaid:part", "1")) + "\n" +
           extension_schema("PDF/UA identification schema", ns_pdfuaid, "pdfuaid", properties) +
           "\n";
}

}  // namespace

// Works code point by code point, so a dropped character never splits a multi-byte sequence; e.g.
// "a\x01b" gives "ab". The result can be longer than the input, because each ill-formed byte
// sequence becomes U+FFFD.
std::string xmp_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = cos::utf8::decode_one(text, pos).value_or(U'\uFFFD');
        if (c < 0x20 && c != U'\t' && c != U'\n' && c != U'\r') continue;
        // Not characters XML allows, whatever their encoding.
        if (c == 0xFFFE || c == 0xFFFF) continue;
        cos::utf8::append_utf8(out, c);
    }
    return out;
}

// Filtering comes first so that the escapes written here are never removed. Checking single bytes
// is enough for UTF-8, whose multi-byte sequences hold no ASCII bytes. Double quotes stay as they
// are, so the result suits character data, not attribute values. E.g. "a<b\r" gives "a&lt;b&#13;".
std::string xml(std::string_view text) {
    const std::string kept = xmp_text(text);
    std::string out;
    out.reserve(kept.size());
    for (const char c : kept) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            // A parser reads a carriage return as a line feed unless it is
            // a character reference.
            case '\r': out += "&#13;"; break;
            default: out += c; break;
        }
    }
    return out;
}

// Each descriptions line must already end in a line feed; only the trailer line has none after it.
std::string packet_of(std::string_view descriptions) {
    std::string out = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
    out += "<x:xmpmeta" + declare("x", ns_x) + ">\n";
    out += "<rdf:RDF" + declare("rdf", ns_rdf) + ">\n";
    out += descriptions;
    out += "</rdf:RDF>\n";
    out += "</x:xmpmeta>\n";
    out += "<?xpacket end=\"w\"?>";
    return out;
}

// The descriptions come in a fixed order: identification, Dublin Core, PDF, XMP basic, then the
// Factur-X block if given and PDF/UA only for conformance 'A'. Schemas are written even when
// empty.
std::string build_xmp(std::span<const InfoEntry> entries, std::uint8_t part,
                      std::optional<char> conformance, bool revision,
                      const std::optional<ZugferdXmp>& zugferd) {
    std::string out = description(declare("pdfaid", ns_pdfaid), identification(part, conformance, revision)) + "\n";
    out += description(declare("dc", ns_dc), dublin_core(entries)) + "\n";
    out += description(declare("pdf", ns_pdf), pdf_schema(entries)) + "\n";
    out += description(declare("xmp", ns_xmp), xmp_basic(entries)) + "\n";
    if (zugferd) out += facturx_block(*zugferd);
    // Comparing the optional with 'A' is false when no conformance is given.
    if (conformance == 'A') out += pdfua_block();
    return packet_of(out);
}

// The identification alone, about a subject the caller gives, in the same form build_xmp writes
// it.
std::string identification_description(std::uint8_t part, std::optional<char> conformance, bool revision,
                                       std::string_view about) {
    return description(declare("pdfaid", ns_pdfaid), identification(part, conformance, revision), about) + "\n";
}

// All three schema contents are built up front and written in the order dc, pdf, xmp, each only
// when non-empty.
std::string entry_descriptions(std::span<const InfoEntry> entries, std::string_view about) {
    std::string out;
    struct Schema {
        std::string_view prefix;
        std::string_view uri;
        std::string content;
    };
    const Schema schemas[] = {
        {"dc", ns_dc, dublin_core(entries)}, {"pdf", ns_pdf, pdf_schema(entries)}, {"xmp", ns_xmp, xmp_basic(entries)}};
    for (const Schema& schema : schemas) {
        if (!schema.content.empty()) out += description(declare(schema.prefix, schema.uri), schema.content, about) + "\n";
    }
    return out;
}

}  // namespace folivant::pdf::pdfa
