#pragma once
// Which streams no reader runs as content. Ghostscript holds an image's
// data, and the data it reads whole as what they are (an ICC profile, a
// font program, metadata, an embedded file, a security store's
// certificates and revocation data, an object or cross-reference stream),
// to their length, but takes everything it runs as content (a page's
// contents, a form, a pattern, a glyph, an appearance) through its filters
// from the file, reading on wherever their data have not ended. Only a
// stream that every reference names alike as an image, or alike as data,
// is held to its length: one referred to from anywhere else too (a value a
// later entry of its key replaced among them), or from nowhere (a reader of
// another revision may use it otherwise), may be content.

#include <cstdint>
#include <span>
#include <vector>

#include "parser/reader/reader.hpp"
#include "pdf/verify/extents.hpp"

namespace folivant::pdf::verify {

// A stream readers hold to its length, and how they take it (never
// Taken::Otherwise).
struct HeldStream {
    std::uint32_t num;
    Taken taken;
};

// The streams `reader` holds that are referred to at least once, and
// every time alike, ascending by number:
// - as images: as an /SMask, /Mask or /Thumb (drawn as images whatever
//   their dictionaries say; thumbnails often say nothing), or, with
//   /Subtype /Image, as a resource of an /XObject dictionary;
// - as data: as the profile of an /ICCBased colour space or a
//   /DestOutputProfile, a /FontFile, /FontFile2 or /FontFile3 (and a
//   CID font's /CIDSet or /CIDToGIDMap, font data too), /Metadata,
//   a file of an /EF dictionary, an element of a security store's list
//   (/Certs, /CRLs, /OCSPs, and /Cert, /CRL, /OCSP in the entries of its
//   /VRI) or the /TS of such an entry, or an object stream the
//   cross-reference data place objects in; `sections` are the numbers of
//   the objects read where a cross-reference section begins
//   (cross-reference streams), data too.
// The dictionaries and arrays that give those places (an /XObject or /EF
// dictionary, a list) may be objects of their own that every reference
// names alike. References from objects nothing reaches count as well,
// those of objects that nothing else refers to first. A walk over every
// object and the trailer, each object walked at most twice.
std::vector<HeldStream> streams_held(const parser::reader::PdfReader& reader,
                                     std::span<const std::uint32_t> sections = {});

}  // namespace folivant::pdf::verify
