#pragma once
// An opened existing file: its merged trailer and every object it holds,
// loaded, decrypted and taken out of object streams when it is opened. It
// is the one way the system reads an existing PDF. After opening it holds
// no reference to the input bytes or to the decryption key, and nothing in
// it changes but the balance of its decode budget (an atomic): it may be
// read from several threads at once.

#include <atomic>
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

// What the decoding of stream data may still produce, drawn on by every
// copy of one reader (copies take the balance as it stands). Safe to draw
// on from several threads at once.
class DecodeBudget {
public:
    explicit DecodeBudget(std::size_t bytes) : left_(bytes) {}
    DecodeBudget(const DecodeBudget& other) : left_(other.remaining()) {}
    DecodeBudget& operator=(const DecodeBudget& other) {
        left_.store(other.remaining(), std::memory_order_relaxed);
        return *this;
    }

    std::size_t remaining() const { return left_.load(std::memory_order_relaxed); }
    // Takes `bytes` off the balance, stopping at 0.
    void charge(std::size_t bytes);
    // Takes `bytes` off the balance when it covers them; false, and nothing
    // taken, when it does not.
    bool take(std::size_t bytes);

    // The budget of a reader opened from `input_size` bytes: a fixed floor
    // and a multiple of the input, so that a small file cannot make its
    // readers decode gigabytes while a large one decodes all it holds.
    static std::size_t for_input(std::size_t input_size);

private:
    std::atomic<std::size_t> left_;
};

// How the cross-reference data of an opened file were found.
enum class XrefSource : std::uint8_t {
    Chain,      // the chain of sections from the last startxref
    Shifted,    // that chain counted from a %PDF- header that follows other bytes
    Recovered,  // the recovery scan
};

// Where one loaded object was read from.
struct Placement {
    std::uint32_t num = 0;
    std::uint16_t gen = 0;  // its header's generation; 0 for a member of an object stream
    xref::ObjLoc loc;       // offsets count from the first byte of the input
};

// How the file holds what was loaded from it, for an update appended to it
// that must describe the file as it stands, and for the verification of
// signatures, which must know which bytes belong to which object.
struct FileLayout {
    XrefSource source = XrefSource::Chain;
    // Some entry of the cross-reference data led to another object or to
    // none (the recovery scan may have found its object elsewhere).
    bool stray_entries = false;
    // Some entries came from the recovery scan (a chain that loops or
    // breaks off is filled in by it).
    bool scanned = false;
    // One per object of `PdfReader::objects`, ascending by number.
    std::vector<Placement> placements;
    // Every offset at which the cross-reference data (or the recovery scan)
    // led to an object header, whether or not the object read there was
    // kept; ascending. Object streams are among them, their members are not.
    std::vector<std::uint64_t> headers;
    // Where the cross-reference sections read begin (their first token),
    // ascending: a cross-reference stream stands at one of them.
    std::vector<std::uint64_t> sections;

    // Needs no repair: the chain from the last startxref leads to every
    // object as it was loaded.
    bool chain_intact() const { return source != XrefSource::Recovered && !stray_entries && !scanned; }
    const Placement* find(std::uint32_t num) const;
};

class PdfReader {
public:
    // The trailer merged over all cross-reference sections; its strings are
    // as stored (not decrypted).
    cos::object::Dict trailer;
    // Every object that could be loaded, keyed by number alone.
    std::map<std::uint32_t, cos::object::Object> objects;
    // The values that a later entry of the same key replaced in the
    // dictionaries read for `objects` (the last value counts here, as most
    // readers take it, but Ghostscript takes the first), and the references
    // Ghostscript reads there where they hold integers (`-1 0 R`).
    std::vector<cos::object::Object> shadowed;
    // Set when the file is encrypted.
    std::optional<Security> security;
    // What stream_data may still decode, all calls together: a bound scaled
    // to the input (the floor alone for a reader built by hand). A holder
    // that keeps the reader across calls of the C interface refills it at
    // the start of each (refill_decode_budget), so that the bound holds per
    // call, not per lifetime.
    mutable DecodeBudget decode_budget{DecodeBudget::for_input(0)};
    // The size of the file it was opened from (0 for one built by hand).
    std::size_t input_size = 0;
    // Where each object was found (empty for a reader built by hand).
    FileLayout layout;
    // The object numbers (up to xref::max_object_number) that the file's
    // cross-reference data name, in use or free, object streams and the
    // members their headers list included: numbers a change of the file
    // must not give out again.
    xref::NumberSet known_numbers;

    // Opens a whole file. Fails only for data without %PDF-, cross-reference
    // data from which not even the recovery scan finds an object, an
    // unusable /Encrypt entry and a password that opens the file neither as
    // its user nor as its owner. Whatever else is broken is left out.
    //
    // The cross-reference data are taken from the first of these whose
    // catalog resolves to a dictionary: the chain from the last startxref;
    // the same chain counted from the %PDF- header when bytes stand in
    // front of it; the recovery scan. When none has a catalog, the first
    // that opened is the answer (and root() says what is wrong).
    static error::Result<PdfReader> parse_with_password(cos::ByteView data, cos::ByteView password);

    // Sets decode_budget back to its full size for this input.
    void refill_decode_budget() { decode_budget = DecodeBudget(DecodeBudget::for_input(input_size)); }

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
    // (each keeps its /Parent). Empty when checked_pages fails.
    //
    // The pages are those of find_pages (page_tree.hpp), the walk that the
    // editable document's loader shares: a dictionary with a /Kids array is
    // a node, whatever its /Type, and a tree that yields no page while its
    // /Count is positive gives the objects typed /Page. A page listed twice
    // counts twice, as viewers show it; repeated pages together may weigh at
    // most a multiple of the input, and repeats beyond that are left out.
    std::vector<cos::object::Dict> pages() const;

    // The same pages without copies: pointers into this reader.
    std::vector<const cos::object::Dict*> page_dicts() const;

    // The same, or why there are none to be had: the catalog's failure
    // (root), or PdfError::Syntax when the tree declares pages that neither
    // it nor the objects typed /Page yield. A catalog without /Pages gives
    // an empty list.
    error::Result<std::vector<const cos::object::Dict*>> checked_pages() const;

    // The stream's data decoded through its filter chain, indirect /Filter
    // and /DecodeParms values followed through this reader. The data of a
    // stream taken from the reader are already decrypted.
    //
    // Every call draws on decode_budget: it decodes at most the smaller of
    // `limit` and what the budget has left ("... exceeds size limit" past
    // it), and pays what it produced (half what it was allowed when it
    // fails, so that failures cannot repeat the work without end). Data
    // without filters come back as stored whatever the balance: a copy of
    // what the file holds is no expansion.
    error::Result<cos::Bytes> stream_data(const cos::object::Stream& stream,
                                          std::size_t limit = filters::max_output) const;

    // The same decoding bounded by `limit` alone: the budget is neither
    // consulted nor drawn on. For readers that bound each stream by a
    // measure of its own (an image by its size and stored bytes,
    // filters/expansion.hpp), so that whether one stream decodes does not
    // depend on how much others decoded before it. `produced`, when given,
    // receives what all its filters produced together (filters::apply_filters).
    error::Result<cos::Bytes> stream_data_bounded(const cos::object::Stream& stream, std::size_t limit,
                                                  std::size_t* produced = nullptr) const;

    // Both for data kept apart from the dictionary whose filters they went
    // through (an inline image's).
    error::Result<cos::Bytes> stream_data(const cos::object::Dict& dict, cos::ByteView data,
                                          std::size_t limit = filters::max_output) const;
    error::Result<cos::Bytes> stream_data_bounded(const cos::object::Dict& dict, cos::ByteView data,
                                                  std::size_t limit, std::size_t* produced = nullptr) const;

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
    std::vector<std::uint32_t> numbers;             // per header pair: the object number it names
    std::vector<cos::object::Object> shadowed;      // as PdfReader::shadowed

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
