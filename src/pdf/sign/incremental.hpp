#pragma once
// The pieces of an incremental update that every signing road shares: the
// offset of the input's last cross-reference section, the appended objects
// and the classic cross-reference section with its trailer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/reader/reader.hpp"
#include "pdf/sign/sign_error.hpp"

namespace folivant::pdf::sign {

// The number after the last "startxref" of the file, white space skipped;
// none when there is no keyword, no digits or no value that fits.
std::optional<std::size_t> find_startxref(cos::ByteView data);

// The file an update is appended to: its reader, the catalog's reference
// and a copy of the catalog to change.
struct UpdateTarget {
    parser::reader::PdfReader reader;
    cos::object::Reference root;
    cos::object::Dict catalog;
};

// Opens the file with the empty password (Parse with the reader's message
// on failure). An encrypted file is refused with Structure `refusal`: the
// update would carry decrypted objects under a trailer without /Encrypt.
// Then Structure "no /Root" or "catalog not a dict".
SignResult<UpdateTarget> open_update_target(cos::ByteView pdf, std::string_view refusal);

// The highest object number in use: the highest loaded, or the trailer's
// /Size less one when that is higher (objects the reader could not load
// keep their numbers); the catalog's number when nothing is loaded.
std::uint64_t highest_number(const parser::reader::PdfReader& reader, std::uint32_t catalog);

// An object written by the update: where it starts in the whole file. An
// existing object rewritten keeps the generation its references name.
struct XrefEntry {
    std::uint32_t num = 0;
    std::size_t offset = 0;
    std::uint16_t gen = 0;
};

// Appends "xref", one subsection per run of consecutive numbers (no entry
// for object 0, no free entries), the trailer with /Size, /Root, /Prev and
// the input's /Info reference and /ID when it has them, then startxref with
// `xref_offset` and the end-of-file marker.
void write_incremental_xref(cos::Bytes& out, std::vector<XrefEntry> entries, std::uint32_t size,
                            cos::object::Reference root, std::size_t prev, const parser::reader::PdfReader& reader,
                            std::size_t xref_offset);

// Objects appended to a file as they are written: each gets its offset.
class UpdateWriter {
public:
    // For an update appended to `file`. After a last line without its line
    // break the first object header would sit inside the end-of-file
    // comment, where a recovery scan cannot see it: one is added.
    explicit UpdateWriter(cos::ByteView file);

    // Writes "n g obj", the body and "endobj"; returns the body's offset in
    // the update. New objects take generation 0.
    std::size_t add(cos::object::Reference ref, cos::ByteView body);
    std::size_t add(cos::object::Reference ref, const cos::object::Object& object);

    // The offset in the whole file of what is appended next.
    std::size_t file_offset() const { return base_ + bytes_.size(); }

    cos::Bytes& bytes() { return bytes_; }
    // `file` followed by the update.
    cos::Bytes appended_to(cos::ByteView file) const;
    const std::vector<XrefEntry>& entries() const { return entries_; }

private:
    // Records the entry and writes the object header; the body's offset.
    std::size_t open(cos::object::Reference ref);

    std::size_t base_;
    cos::Bytes bytes_;
    std::vector<XrefEntry> entries_;
};

}  // namespace folivant::pdf::sign
