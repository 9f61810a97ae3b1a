#pragma once
// An opened existing file: its merged trailer and every object it holds,
// loaded, decrypted and taken out of object streams when it is opened. It
// is the one way the system reads an existing PDF. After opening it holds
// no reference to the input bytes or to the decryption key, and nothing in
// it changes: it may be read from several threads at once.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/crypt/cipher.hpp"
#include "parser/crypt/decryptor.hpp"
#include "parser/error.hpp"
#include "parser/filters/filters.hpp"
#include "parser/inspect/trailer.hpp"
#include "parser/xref/xref.hpp"

namespace folivant::parser::reader {

// Operations that follow references follow at most this many in a row; the
// object reached after the last hop is the answer, even a reference.
inline constexpr std::size_t max_hops = 65;

// The one immutable null that every missing object resolves to.
const cos::object::Object& shared_null();

// How an encrypted file was opened, for the editing operations that must
// respect it.
struct Security {
    crypt::PasswordRole opened_as = crypt::PasswordRole::User;
    std::int32_t permissions = 0;  // /P
    crypt::CipherKind cipher = crypt::CipherKind::Rc4;
    // The encryption dictionary's object, when it is an indirect one: it
    // stays in `objects`, undecrypted and referred to by nothing else.
    std::optional<std::uint32_t> encrypt_object;
};

class PdfReader {
public:
    // The trailer merged over all cross-reference sections; its strings are
    // as stored (not decrypted).
    cos::object::Dict trailer;
    // Every object that could be loaded, keyed by number alone.
    std::map<std::uint32_t, cos::object::Object> objects;
    // Set when the file is encrypted.
    std::optional<Security> security;

    // Opens a whole file. Fails only for data without %PDF-, cross-reference
    // data from which not even the recovery scan finds an object, an
    // unusable /Encrypt entry and a password that opens the file neither as
    // its user nor as its owner. Whatever else is broken is left out.
    static error::Result<PdfReader> parse_with_password(cos::ByteView data, cos::ByteView password);

    // The object with that number, references not followed.
    const cos::object::Object* get(std::uint32_t num) const;

    // The object itself, or the object its references lead to (within the
    // hop limit); shared_null() for a number without object.
    const cos::object::Object& resolve(const cos::object::Object& object) const;

    // Resolved, then a dictionary or a stream's dictionary; else none.
    const cos::object::Dict* resolve_dict(const cos::object::Object& object) const;

    // The catalog: PdfError::Syntax "trailer has no /Root" or "/Root is not
    // a dictionary". Never null on success.
    error::Result<const cos::object::Dict*> root() const;

    // Copies of the page dictionaries in page-tree order, nothing inherited
    // (each keeps its /Parent). Empty when there is no usable catalog.
    std::vector<cos::object::Dict> pages() const;

    // The stream's data decoded through its filter chain, indirect /Filter
    // and /DecodeParms values followed through this reader. The data of a
    // stream taken from the reader are already decrypted.
    error::Result<cos::Bytes> stream_data(const cos::object::Stream& stream,
                                          std::size_t limit = filters::max_output) const;

    // Follows references through this reader, for filter_chain.
    xref::Resolver resolver() const;
};

// The members of an object stream in header order. A member read twice by
// the header (two entries with one offset) is kept once.
struct ObjStmMembers {
    std::vector<cos::object::Object> objects;       // each member read
    std::vector<std::size_t> spans;                 // decoded bytes each was read from
    std::vector<std::optional<std::size_t>> slots;  // per header pair: its member, or none
    std::size_t decoded_size = 0;                   // bytes of the decoded stream

    // Slot `index`: its member, or null for an empty slot or one beyond the
    // header.
    const cos::object::Object* at(std::size_t index) const;
    std::size_t size() const { return slots.size(); }
};

// Decodes an object stream (its filters resolved through `resolve`) and
// reads its members; the filters' failure is the result.
error::Result<ObjStmMembers> objstm_objects(const cos::object::Stream& stream, const xref::Resolver& resolve,
                                            std::size_t decode_limit = filters::max_output);
error::Result<ObjStmMembers> objstm_objects(const cos::object::Stream& stream);

using inspect::find;

}  // namespace folivant::parser::reader
