#pragma once
// The incremental update: objects appended after the last byte of an
// existing file, then a cross-reference section and trailer chained to the
// file's last section. Saving an edited document as an update, signatures,
// document timestamps and the document security store all append through
// it.
//
// The update describes the file as the reader found it, in the file's own
// terms: after a classic table (also a hybrid file's) it writes a classic
// table, after a cross-reference stream a cross-reference stream; objects
// keep the generation the file gives them, and references the generation
// of the object they name; offsets count from where the file's own
// sections count them. When the file needed repair to be read (or its /Size
// declares numbers past the highest readers take), the section lists every
// object where the reader found it and links to no older section, so that
// a reader following it needs no repair of its own.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/reader/reader.hpp"
#include "writer/new_numbers.hpp"

namespace folivant::writer {

// The number after the file's last "startxref": white space skipped, then
// decimal digits. None without the keyword or the digits, or for a value
// an integer object cannot hold.
std::optional<std::uint64_t> last_startxref(cos::ByteView file);

// What the update's trailer names besides /Size and /Prev.
struct UpdateTrailer {
    cos::object::Reference root;
    std::optional<cos::object::Reference> info;
    const cos::object::Object* id = nullptr;  // the file's /ID, copied when given
};

class Update {
public:
    // An update of `file`, which `reader` opened (the update is never
    // encrypted: callers refuse encrypted files), and whose last startxref
    // holds `prev`. Both must outlive the update.
    Update(cos::ByteView file, const parser::reader::PdfReader& reader, std::uint64_t prev);

    // A number for a new object, by the rule of NewNumbers: above every
    // number the file uses or names (its objects, its cross-reference data
    // and object streams, its references and its /Size) while that stays
    // within the readers' limit; past it, the lowest number none of those
    // is and no earlier call gave. None when no number is left.
    std::optional<std::uint32_t> take_number();

    // The form objects are appended in: a stream with the real length of
    // its data, references with the generation the file gives the object
    // they name.
    void write_body(const cos::object::Object& object, cos::Bytes& out) const;
    cos::Bytes body(const cos::object::Object& object) const;

    // Appends object `num` under the generation the file gives it (0 for a
    // number it does not use). Returns where its body starts in the whole
    // file.
    std::size_t add(std::uint32_t num, const cos::object::Object& object);
    // The same with a body written already, as it is.
    std::size_t add(std::uint32_t num, cos::ByteView body);
    // Frees `num` from this update on, for good (generation 65535).
    void remove(std::uint32_t num);

    // Where in the whole file the next appended byte stands.
    std::size_t file_offset() const { return file_.size() + bytes_.size(); }

    // The file followed by the update, its cross-reference section and its
    // trailer; the file alone, unchanged, when nothing was added or
    // removed and the file needs no repair. Fails with
    // "object numbers exhausted" when a cross-reference stream needs a
    // number and none is left.
    std::expected<cos::Bytes, std::string> finish(const UpdateTrailer& trailer);

private:
    // One cross-reference entry in the terms of a cross-reference stream:
    // type 0 free, 1 at an offset, 2 in an object stream.
    struct Row {
        std::uint8_t type = 0;
        std::uint64_t field2 = 0;
        std::uint64_t field3 = 0;
    };

    std::optional<std::uint16_t> generation_of(std::uint32_t num) const;
    cos::object::Reference as_filed(cos::object::Reference ref) const;
    void claim(std::uint32_t num);
    std::size_t open(std::uint32_t num);
    void move_members_of_replaced_streams();
    void list_every_object();
    bool heads(const parser::reader::Placement& placement) const;
    bool follows_classic_table() const;
    void write_table(const cos::object::Dict& trailer);
    void write_stream_section(std::uint32_t num, cos::object::Dict dict);

    cos::ByteView file_;
    const parser::reader::PdfReader& reader_;
    std::uint64_t prev_;
    // Where the file's sections count their offsets from.
    std::uint64_t origin_ = 0;
    // The file needed repair: list every object, link to nothing older.
    bool complete_ = false;
    // Some object of the file has a generation other than 0.
    bool generations_matter_ = false;
    std::uint64_t size_ = 1;  // the file's own /Size, at least
    std::uint64_t next_ = 1;  // above every number the file uses or names
    NewNumbers numbers_;
    cos::Bytes bytes_;
    std::map<std::uint32_t, Row> rows_;
};

}  // namespace folivant::writer
