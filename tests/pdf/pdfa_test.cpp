/*
 * Tests the PDF/A support: the XMP packet built for each level, the XML escaping of information
 * entries, the built-in sRGB ICC profile, what apply adds to a document, and the rules in the
 * level table. Packets, profiles and whole files are written to a temporary directory and read
 * back by Python scripts using ElementTree, Pillow's ImageCms and pikepdf. The lines those scripts
 * print are compared with expected text. Every XMP test goes through identify, which looks up a
 * level's identification first and then builds the packet from it.
 */
#include <gtest/gtest.h>

#include "mini_pdf.hpp"
#include "pdf/info.hpp"
#include "pdf/pdfa/apply.hpp"
#include "pdf/pdfa/document_id.hpp"
#include "pdf/pdfa/srgb_profile.hpp"
#include "pdf/pdfa/xmp.hpp"
#include "pdf/pdfa_level.hpp"

using namespace folivant;
using namespace folivant::cos::object;
using folivant::pdf::InfoEntries;
using folivant::pdf::pdfa::ZugferdXmp;

namespace {

// The namespaces the packets must bind, as their standards publish them.
constexpr const char* xmp_namespaces = R"(
import sys, xml.etree.ElementTree as ET
NS = {
    'x': 'adobe:ns:meta/',
    'rdf': 'http://www.w3.org/1999/02/22-rdf-syntax-ns#',
    'pdfaid': 'http://www.aiim.org/pdfa/ns/id/',
    'dc': 'http://purl.org/dc/elements/1.1/',
    'pdf': 'http://ns.adobe.com/pdf/1.3/',
    'xmp': 'http://ns.adobe.com/xap/1.0/',
    'fx': 'urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#',
    'pdfaExtension': 'http://www.aiim.org/pdfa/ns/extension/',
    'pdfaSchema': 'http://www.aiim.org/pdfa/ns/schema#',
    'pdfaProperty': 'http://www.aiim.org/pdfa/ns/property#',
    'pdfuaid': 'http://www.aiim.org/pdfua/ns/id/',
}
def parse(data):
    root = ET.fromstring(data)
    assert root.tag == '{adobe:ns:meta/}xmpmeta'
    return root
def text(root, path):
    e = root.find('.//' + path, NS)
    return None if e is None else e.text
)";

// The entries of a default-constructed Info. Per the first test's output, they fill only the
// producer and creator tool and leave the dc block empty.
const InfoEntries default_entries = pdf::info_entries(pdf::Info{});

// Turns a level into its part, conformance and revision and builds the packet from them. The
// optional is dereferenced without a check, so only levels that have an identification may be
// passed; the level table gives PdfaLevel::None none.
std::string identify(PdfaLevel level, const InfoEntries& entries = default_entries,
                     const std::optional<ZugferdXmp>& fx = std::nullopt) {
    const auto id = pdfa_identification(level);
    return pdf::pdfa::build_xmp(entries, id->part, id->conformance, id->revision, fx);
}

// The parsed output in the second test shows this maps to DocumentFileName factur-x.xml,
// DocumentType INVOICE, Version 1.0 and ConformanceLevel EN 16931.
const ZugferdXmp invoice{"factur-x.xml", "INVOICE", "1.0", "EN 16931"};

}  // namespace

TEST(PdfaXmp, EachLevelIdentifiesItselfInAWellFormedPacket) {
    fvtest::TempDir dir;
    std::vector<std::string> files;
    // The casts rely on the level numbering: the expected lines for codes 0 to 7 read part and
    // conformance 1B, 2B, 2A, 3B, 3A, 4, 4E, 4F, the same order as the rows of the level table.
    for (std::uint8_t code = 0; code <= 7; ++code) {
        const auto path = dir.file("level" + std::to_string(code) + ".xmp");
        fvtest::write_file(path, identify(static_cast<PdfaLevel>(code)));
        files.push_back(path.string());
    }
    // For each file the script prints part, revision, conformance, PDF/UA part, the count of
    // rdf:Description elements, whether no Description holds a dc child, producer and creator
    // tool. The A levels get PDF/UA part 1 and two more Descriptions (6 instead of 4). Only part 4
    // carries rev 2020, and A4 alone has no conformance.
    const std::string script = std::string(xmp_namespaces) + R"(
for path in sys.argv[1:]:
    root = parse(open(path, 'rb').read())
    dc = root.find('.//rdf:Description/dc:*/..', NS)
    descriptions = root.findall('rdf:RDF/rdf:Description', NS)
    print(text(root, 'pdfaid:part'), text(root, 'pdfaid:rev'), text(root, 'pdfaid:conformance'),
          text(root, 'pdfuaid:part'), len(descriptions), dc is None,
          text(root, 'pdf:Producer'), text(root, 'xmp:CreatorTool'))
)";
    EXPECT_EQ(fvtest::python_out(script, files),
              "1 None B None 4 True folivant 0.4.8 folivant 0.4.8\n"
              "2 None B None 4 True folivant 0.4.8 folivant 0.4.8\n"
              "2 None A 1 6 True folivant 0.4.8 folivant 0.4.8\n"
              "3 None B None 4 True folivant 0.4.8 folivant 0.4.8\n"
              "3 None A 1 6 True folivant 0.4.8 folivant 0.4.8\n"
              "4 2020 None None 4 True folivant 0.4.8 folivant 0.4.8\n"
              "4 2020 E None 4 True folivant 0.4.8 folivant 0.4.8\n"
              "4 2020 F None 4 True folivant 0.4.8 folivant 0.4.8\n");

    // The whole A2b packet pins the byte layout: one Description per namespace, each on its own
    // line, and an empty dc Description when no title, author or subject is set.
    const std::string a2b = identify(PdfaLevel::A2b);
    EXPECT_EQ(a2b,
              "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
              "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
              "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
              "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
              "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance></rdf:Description>\n"
              "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"></rdf:Description>\n"
              "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">"
              "<pdf:Producer>folivant 0.4.8</pdf:Producer></rdf:Description>\n"
              "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">"
              "<xmp:CreatorTool>folivant 0.4.8</xmp:CreatorTool></rdf:Description>\n"
              "</rdf:RDF>\n"
              "</x:xmpmeta>\n"
              "<?xpacket end=\"w\"?>");
    // For part 4, rev follows part directly and the Description closes with no conformance
    // element.
    EXPECT_NE(identify(PdfaLevel::A4).find("<pdfaid:part>4</pdfaid:part><pdfaid:rev>2020</pdfaid:rev></rdf:Description>"),
              std::string::npos);
}

TEST(PdfaXmp, InformationFactorXAndUaBlocks) {
    // The five fields come out as title, creator, description, keywords and creator tool. They
    // exercise escaping with markup characters, UTF-8, a form feed beside a tab, and a lone
    // invalid byte.
    InfoEntries entries = pdf::info_entries(pdf::Info{
        "&<>", "J\xC3\xBCrgen", std::string("a\x0C" "b\tc"), std::string("k1, k\xFF"), "tool"});
    const std::string packet = identify(PdfaLevel::A3a, entries, invoice);
    EXPECT_NE(packet.find("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">&amp;&lt;&gt;</rdf:li></rdf:Alt></dc:title>"
                          "<dc:creator><rdf:Seq><rdf:li>J\xC3\xBCrgen</rdf:li></rdf:Seq></dc:creator>"),
              std::string::npos);
    // The Factur-X lines come before the PDF/UA lines, right before </rdf:RDF>.
    const auto fx = packet.find("<rdf:Description rdf:about=\"\" xmlns:fx=");
    const auto ua = packet.find("<rdf:Description rdf:about=\"\" xmlns:pdfuaid=");
    ASSERT_NE(fx, std::string::npos);
    ASSERT_NE(ua, std::string::npos);
    EXPECT_LT(fx, ua);
    // The packet ends right after its last Description, whatever optional blocks precede it.
    EXPECT_NE(packet.find("</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>"), std::string::npos);

    fvtest::TempDir dir;
    fvtest::write_file(dir.file("p.xmp"), packet);
    // The script prints each property's parsed text, the children of the Factur-X Description in
    // document order, and for each extension schema its name, namespace, prefix and property rows.
    // The expected output shows the form feed gone, the tab kept, and the 0xFF byte turned into
    // U+FFFD. Both Factur-X and PDF/UA are declared through extension schemas.
    const std::string script = std::string(xmp_namespaces) + R"(
root = parse(open(sys.argv[1], 'rb').read())
for path in ['dc:title/rdf:Alt/rdf:li', 'dc:creator/rdf:Seq/rdf:li', 'dc:description/rdf:Alt/rdf:li',
             'pdf:Keywords', 'pdf:Producer', 'xmp:CreatorTool', 'pdfuaid:part']:
    print(path, repr(text(root, path)))
fx = root.find('.//fx:DocumentType/..', NS)
print([(child.tag.split('}')[1], child.text) for child in fx])
for schema in root.findall('.//pdfaExtension:schemas/rdf:Bag/rdf:li', NS):
    props = schema.findall('pdfaSchema:property/rdf:Seq/rdf:li', NS)
    print(text(schema, 'pdfaSchema:schema'), text(schema, 'pdfaSchema:namespaceURI'),
          text(schema, 'pdfaSchema:prefix'),
          [(text(p, 'pdfaProperty:name'), text(p, 'pdfaProperty:valueType'),
            text(p, 'pdfaProperty:category'), text(p, 'pdfaProperty:description')) for p in props])
)";
    EXPECT_EQ(fvtest::python_out(script, {dir.file("p.xmp").string()}),
              "dc:title/rdf:Alt/rdf:li '&<>'\n"
              "dc:creator/rdf:Seq/rdf:li 'Jürgen'\n"
              "dc:description/rdf:Alt/rdf:li 'ab\\tc'\n"
              "pdf:Keywords 'k1, k\xEF\xBF\xBD'\n"
              "pdf:Producer 'folivant 0.4.8'\n"
              "xmp:CreatorTool 'tool'\n"
              "pdfuaid:part '1'\n"
              "[('DocumentType', 'INVOICE'), ('DocumentFileName', 'factur-x.xml'), ('Version', '1.0'), "
              "('ConformanceLevel', 'EN 16931')]\n"
              "Factur-X PDFA Extension Schema urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0# fx "
              "[('DocumentType', 'Text', 'external', 'DocumentType'), "
              "('DocumentFileName', 'Text', 'external', 'DocumentFileName'), "
              "('Version', 'Text', 'external', 'Version'), "
              "('ConformanceLevel', 'Text', 'external', 'ConformanceLevel')]\n"
              "PDF/UA identification schema http://www.aiim.org/pdfua/ns/id/ pdfuaid "
              "[('part', 'Integer', 'internal', 'PDF/UA version identifier')]\n");
}

TEST(PdfaXmp, EscapingDropsWhatXmlCannotHold) {
    using pdf::pdfa::xml;
    // Only &, < and > are replaced; both quote characters pass through, which suffices for element
    // content, where these values are written.
    EXPECT_EQ(xml("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d\"e'f");
    // A carriage return as a reference, which XML parsers do not turn into
    // a line feed.
    EXPECT_EQ(xml(std::string("\x01\t\n\r\x1F x", 7)), "\t\n&#13; x");
    // The explicit length makes the string hold one NUL byte, which is dropped like the other
    // control bytes.
    EXPECT_EQ(xml(std::string("\x00", 1)), "");
    EXPECT_EQ(xml("\xEF\xBF\xBF\xC3"), "\xEF\xBF\xBD");  // U+FFFF dropped, a cut sequence replaced
}

// Checks the profile field by field, then through Pillow's colour management against its own
// built-in sRGB profile.
TEST(PdfaIcc, ProfileIsAValidSrgbDisplayProfile) {
    const cos::Bytes profile = pdf::pdfa::srgb_icc_profile();
    ASSERT_EQ(profile.size(), 456u);
    // A second call yields identical bytes, so the profile is built the same way every time.
    EXPECT_EQ(pdf::pdfa::srgb_icc_profile(), profile);
    fvtest::TempDir dir;
    fvtest::write_file(dir.file("srgb.icc"), profile);
    // The script unpacks the header, the tag table of 12-byte entries, and the XYZ tags as signed
    // 16.16 fixed-point values divided by 65536. It checks each curve sample against the sRGB
    // decoding function within half a 16-bit step.
    const auto out = fvtest::python_out(R"(
import sys, struct
from PIL import Image, ImageCms
data = open(sys.argv[1], 'rb').read()
size, cmm, version, cls, space, pcs = struct.unpack('>I4sI4s4s4s', data[:24])
print(size, hex(version), cls, space, pcs, data[36:40], struct.unpack('>I', data[64:68])[0],
      [round(v / 65536, 4) for v in struct.unpack('>3i', data[68:80])])
count = struct.unpack('>I', data[128:132])[0]
tags = [struct.unpack('>4sII', data[132 + 12 * i:144 + 12 * i]) for i in range(count)]
print(tags)
for sig, off, length in tags:
    kind = data[off:off + 4]
    if kind == b'XYZ ':
        print(sig.decode(), [round(v / 65536, 4) for v in struct.unpack('>3i', data[off + 8:off + 20])])
    else:
        n = struct.unpack('>I', data[off + 8:off + 12])[0]
        curve = struct.unpack('>%dH' % n, data[off + 12:off + 12 + 2 * n])
        # The IEC 61966-2.1 decoding function, sampled evenly.
        def srgb(v):
            return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
        error = max(abs(c / 65535 - srgb(i / (n - 1))) for i, c in enumerate(curve))
        print(sig.decode(), kind, n, error <= 0.5 / 65535)
# The colorants add up to the connection-space white exactly.
cols = [struct.unpack('>3i', data[off + 8:off + 20]) for sig, off, _ in tags if sig in (b'rXYZ', b'gXYZ', b'bXYZ')]
print('white', [sum(c[i] for c in cols) for i in range(3)], list(struct.unpack('>3i', data[68:80])))

p = ImageCms.ImageCmsProfile(sys.argv[1]).profile
print(p.version, p.device_class, p.xcolor_space, p.connection_space)
# Converting between the reader's own sRGB and this profile changes nothing.
im = Image.new('RGB', (256, 4))
for i in range(256):
    for y, px in enumerate([(i, 0, 0), (0, i, 0), (0, 0, i), (i, 255 - i, i // 3)]):
        im.putpixel((i, y), px)
builtin = ImageCms.createProfile('sRGB')
ours = ImageCms.ImageCmsProfile(sys.argv[1])
there = ImageCms.applyTransform(im, ImageCms.buildTransform(builtin, ours, 'RGB', 'RGB'))
back = ImageCms.applyTransform(im, ImageCms.buildTransform(ours, builtin, 'RGB', 'RGB'))
diff = max(abs(a - b) for img in (there, back) for x in range(256) for y in range(4)
           for a, b in zip(im.getpixel((x, y)), img.getpixel((x, y))))
print('max difference', diff)
)", {dir.file("srgb.icc").string()});
    // The expected lines describe a version 2.1 display-class RGB profile over XYZ, with rendering
    // intent 0. The three TRC tags share one curve at offset 296: 12 header bytes plus 74 two-byte
    // samples make 160, ending at byte 456. The colorant columns sum exactly to the header
    // illuminant, for example 63190/65536 ≈ 0.9642.
    EXPECT_EQ(out,
              "456 0x2100000 b'mntr' b'RGB ' b'XYZ ' b'acsp' 0 [0.9642, 1.0, 0.8249]\n"
              "[(b'wtpt', 216, 20), (b'rXYZ', 236, 20), (b'gXYZ', 256, 20), (b'bXYZ', 276, 20), "
              "(b'rTRC', 296, 160), (b'gTRC', 296, 160), (b'bTRC', 296, 160)]\n"
              "wtpt [0.9505, 1.0, 1.0891]\n"
              "rXYZ [0.436, 0.2225, 0.0139]\n"
              "gXYZ [0.3851, 0.7169, 0.0971]\n"
              "bXYZ [0.1431, 0.0606, 0.7139]\n"
              "rTRC b'curv' 74 True\n"
              "gTRC b'curv' 74 True\n"
              "bTRC b'curv' 74 True\n"
              "white [63190, 65536, 54061] [63190, 65536, 54061]\n"
              "2.1 mntr RGB  XYZ \n"
              "max difference 0\n");
}

TEST(PdfaApply, IntentMetadataAndIdentifierInTheFile) {
    fvtest::TempDir dir;
    fvtest::MiniPdf mini({""});
    // The object count before apply, from which the numbers of the new objects follow.
    const auto first_new = static_cast<std::uint32_t>(mini.doc.objects.size());
    const InfoEntries entries = pdf::info_entries(pdf::Info{"Invoice 7", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    // Part 3, conformance 'B', then the flag and the Factur-X data. The title is the only
    // information entry given besides the defaults.
    pdf::pdfa::apply(mini.doc, mini.catalog, entries, 3, 'B', false, invoice);

    // apply adds exactly three objects. Metadata refers to the last of them, first_new + 2. The
    // two catalog keys are appended at the end, OutputIntents before Metadata.
    ASSERT_EQ(mini.doc.objects.size(), first_new + 3u);
    EXPECT_EQ(mini.catalog.entries[mini.catalog.size() - 2].key.text, "OutputIntents");
    EXPECT_EQ(mini.catalog.entries[mini.catalog.size() - 1].key.text, "Metadata");
    EXPECT_EQ(*mini.catalog.get("Metadata"), Object(Reference{first_new + 2, 0}));
    const auto path = mini.write(dir, "pdfa.pdf");

    // The script reads the output intent and its profile stream (3 components, 456 bytes, display
    // class), then the metadata stream's type and the XMP fields. Finally it checks that both
    // trailer IDs are equal and equal the MD5 of a fixed prefix followed by each present key and
    // value: Title, Creator, Producer.
    const auto out = fvtest::python_out(R"(
import sys, hashlib, io, pikepdf
from PIL import ImageCms
pdf = pikepdf.open(sys.argv[1])
intent = pdf.Root.OutputIntents[0]
print(intent.Type, intent.S, str(intent.OutputConditionIdentifier), str(intent.Info))
profile = intent.DestOutputProfile
data = profile.read_bytes()
print(int(profile.N), len(data), ImageCms.ImageCmsProfile(io.BytesIO(data)).profile.device_class)
meta = pdf.Root.Metadata
print(meta.Type, meta.Subtype)
with pdf.open_metadata() as m:
    print(m['pdfaid:part'], m['pdfaid:conformance'], m['dc:title'], m['xmp:CreatorTool'])
seed = b'folivant-pdfa' + b'TitleInvoice 7' + b'Creatorfolivant 0.4.8' + b'Producerfolivant 0.4.8'
ids = [bytes(x) for x in pdf.trailer.ID]
print(ids[0] == ids[1], ids[0].hex() == hashlib.md5(seed).hexdigest())
)", {path.string()});
    EXPECT_EQ(out,
              "/OutputIntent /GTS_PDFA1 sRGB IEC61966-2.1 sRGB IEC61966-2.1\n"
              "3 456 mntr\n"
              "/Metadata /XML\n"
              "3 B Invoice 7 folivant 0.4.8\n"
              "True True\n");
}

// document_id depends only on the entries: equal entries give equal ids, a different title gives a
// different id, and so does adding a title to the defaults.
TEST(PdfaApply, IdentifierFollowsTheInformation) {
    using pdf::pdfa::document_id;
    const InfoEntries a = pdf::info_entries(pdf::Info{"A", {}, {}, {}, {}});
    const InfoEntries b = pdf::info_entries(pdf::Info{"B", {}, {}, {}, {}});
    EXPECT_EQ(document_id(a), document_id(pdf::info_entries(pdf::Info{"A", {}, {}, {}, {}})));
    EXPECT_NE(document_id(a), document_id(b));
    EXPECT_NE(document_id(a), document_id(default_entries));
}

TEST(PdfaLevels, WhatEachLevelAsks) {
    struct Row {
        PdfaLevel level;
        HeaderVersion header;  // when 1.7 is asked for
        bool cidset, info, needs_attachment, accessible;
        std::optional<PdfaIdentification> id;
    };
    // Levels 1 to 3 write CIDSet and Info; part 4 writes neither and asks for header 2.0. A1b
    // lowers a requested 1.7 to 1.4. Only A4f requires an attachment, and only the 'A' levels are
    // accessible. None writes Info but has no identification.
    const Row rows[] = {
        {PdfaLevel::A1b, HeaderVersion::V1_4, true, true, false, false, PdfaIdentification{1, 'B', false}},
        {PdfaLevel::A2b, HeaderVersion::V1_7, true, true, false, false, PdfaIdentification{2, 'B', false}},
        {PdfaLevel::A2a, HeaderVersion::V1_7, true, true, false, true, PdfaIdentification{2, 'A', false}},
        {PdfaLevel::A3b, HeaderVersion::V1_7, true, true, false, false, PdfaIdentification{3, 'B', false}},
        {PdfaLevel::A3a, HeaderVersion::V1_7, true, true, false, true, PdfaIdentification{3, 'A', false}},
        {PdfaLevel::A4, HeaderVersion::V2_0, false, false, false, false, PdfaIdentification{4, std::nullopt, true}},
        {PdfaLevel::A4e, HeaderVersion::V2_0, false, false, false, false, PdfaIdentification{4, 'E', true}},
        {PdfaLevel::A4f, HeaderVersion::V2_0, false, false, true, false, PdfaIdentification{4, 'F', true}},
        {PdfaLevel::None, HeaderVersion::V1_7, false, true, false, false, std::nullopt},
    };
    for (const Row& r : rows) {
        // Traces the level's numeric code, so a failing row can be told apart from the others.
        SCOPED_TRACE(static_cast<int>(r.level));
        EXPECT_EQ(pdfa_header_version(r.level, HeaderVersion::V1_7), r.header);
        EXPECT_EQ(pdfa_writes_cidset(r.level), r.cidset);
        EXPECT_EQ(pdfa_writes_info(r.level), r.info);
        EXPECT_EQ(pdfa_requires_attachment(r.level), r.needs_attachment);
        EXPECT_EQ(pdfa_is_accessible(r.level), r.accessible);
        EXPECT_EQ(pdfa_identification(r.level), r.id);
    }
    // A requested 1.4 is not raised for A2b, although 1.4 is lowered to nothing below it either;
    // the level only caps or lifts where the table says.
    EXPECT_EQ(pdfa_header_version(PdfaLevel::A2b, HeaderVersion::V1_4), HeaderVersion::V1_4);
    // Host code 7 maps to A4f, as in the first test's cast. Code 8 and the largest 32-bit value
    // both fall back to A2b, so any code past the last level gets that default instead of an
    // unnamed enum value.
    EXPECT_EQ(pdfa_level_from_host(7), PdfaLevel::A4f);
    EXPECT_EQ(pdfa_level_from_host(8), PdfaLevel::A2b);
    EXPECT_EQ(pdfa_level_from_host(0xFFFFFFFF), PdfaLevel::A2b);
}
