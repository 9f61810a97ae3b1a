#pragma once
// The CIDs a CID font's program holds, counted as validators count them
// when they compare a font descriptor's /CIDSet with the program: for a
// TrueType program, every CID its CIDToGIDMap sends to one of its glyphs;
// for a CFF program, the CIDs its charset gives its glyphs.

#include <optional>
#include <vector>

#include "cos/bytes.hpp"

namespace folivant::pdf::edit {

// Bit c: the program holds CID c.
using CidBits = std::vector<bool>;

// A TrueType program (or OpenType with TrueType outlines), mapped by the
// CIDToGIDMap stream's data, or by the identity when there is none.
std::optional<CidBits> truetype_cids(cos::ByteView program, std::optional<cos::ByteView> cid_to_gid);

// A bare CFF program, or an OpenType one holding a CFF table. A name-keyed
// program has no CIDs.
std::optional<CidBits> cff_cids(cos::ByteView program);

// The CIDs a /CIDSet stream's data lists, most significant bit first.
CidBits listed_cids(cos::ByteView cidset);

// Whether two sets hold the same CIDs; CID 0 (.notdef), which every
// program has and validators do not count, aside.
bool same_cids(const CidBits& a, const CidBits& b);

// The /CIDSet data listing these CIDs and CID 0.
cos::Bytes cidset_data(const CidBits& cids);

}  // namespace folivant::pdf::edit
