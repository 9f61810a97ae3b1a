// Opening a file: cross-reference data, decryption set-up, every object
// loaded and decrypted, object streams expanded.
//
// What one open may cost is bounded by the input: each object is read
// within the window up to the next object's offset (stretched at most by
// the size of the input over the whole file, also for a stream whose
// length runs past the next object, which is read by that length as other
// readers read it), an offset claimed by several entries is read once,
// copies of objects are paid from a budget of a multiple of the input, and
// object streams together decode at most a fixed multiple of the input. A
// well-formed file never meets these bounds.

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "parser/crypt/decrypt_object.hpp"
#include "parser/object.hpp"
#include "parser/reader/reader.hpp"
#include "parser/scaled.hpp"

namespace folivant::parser::reader {

namespace {

using cos::object::Dict;
using cos::object::Object;

constexpr std::size_t mib = std::size_t{1} << 20;
// What an object costs beyond the bytes it was read from.
constexpr std::size_t object_overhead = 64;

// The bounds of one open.
struct Budget {
    std::size_t copies;   // bytes of objects stored
    std::size_t decoded;  // decoded bytes of object streams
    std::size_t stretch;  // bytes objects may be read past their windows

    explicit Budget(std::size_t size)
        : copies(scaled(size, 8, mib)),
          decoded(std::min(filters::max_output, scaled(size, 64, 64 * mib))),
          stretch(size) {}

    bool pay(std::size_t span) {
        const std::size_t cost = span + object_overhead;
        if (cost > copies) return false;
        copies -= cost;
        return true;
    }
};

struct Decryption {
    crypt::Decryptor decryptor;
    std::optional<std::uint32_t> encrypt_num;  // an indirect encryption dictionary
};

error::PdfError encryption(const char* message) { return error::PdfError::encryption(message); }

// Finds the encryption dictionary and authenticates the password.
error::Result<std::optional<Decryption>> setup_decryption(cos::ByteView data, const xref::Xref& xref,
                                                          cos::ByteView password) {
    const Object* entry = xref.trailer.get("Encrypt");
    if (entry == nullptr) return std::nullopt;
    Dict dict;
    std::optional<std::uint32_t> num;
    if (const Dict* direct = entry->as_dict()) {
        dict = *direct;
    } else if (const auto ref = entry->as_reference()) {
        const auto it = xref.entries.find(ref->num);
        const auto* loc = it != xref.entries.end() ? it->second.file() : nullptr;
        if (loc == nullptr) return std::unexpected(encryption("/Encrypt not found"));
        auto parsed = xref::parse_indirect_at(data, loc->offset);
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        Dict* found = parsed->object.as_dict();
        if (found == nullptr) return std::unexpected(encryption("/Encrypt is not a dict"));
        dict = std::move(*found);
        num = ref->num;
    } else {
        return std::unexpected(encryption("bad /Encrypt"));
    }
    const cos::Bytes id0 = inspect::trailer_id0(xref.trailer);
    auto decryptor = crypt::Decryptor::create(dict, id0, password);
    if (!decryptor) return std::unexpected(std::move(decryptor.error()));
    return Decryption{std::move(*decryptor), num};
}

// An object read from the file body, with where it was read.
struct Read {
    xref::Indirect indirect;
    std::uint64_t offset;
    std::size_t end;  // its window
};

// A stream whose /Length is a reference, as first read: delimited by the
// search for endstream, as the length was not known yet.
struct IndirectLength {
    std::uint32_t num;             // the stream's number
    std::uint16_t gen;             // and the generation read at its offset
    std::uint32_t length;          // the number its /Length names
    std::uint64_t offset;          // where it was read
    std::size_t end;               // its window
    std::size_t stored;            // bytes of data found (before decryption)
};

// Stores each object loaded, decrypted first when the file is encrypted
// (all but the encryption dictionary itself) with where it was found, and
// notes the streams whose length is to be looked up once the objects are in.
class Store {
public:
    Store(PdfReader& reader, const std::optional<Decryption>& decryption)
        : reader_(reader), decryption_(decryption) {}

    void add(std::uint32_t num, std::uint16_t gen, Object object, std::uint64_t offset) {
        decrypt(num, gen, object);
        if (reader_.objects.emplace(num, std::move(object)).second) {
            reader_.layout.placements.push_back({num, gen, xref::ObjLoc::in_file(offset)});
        }
    }

    // Adds an object read at `offset` within the window up to `end`.
    void add_read(std::uint32_t num, std::uint16_t gen, Object object, std::uint64_t offset, std::size_t end) {
        if (const auto* stream = object.as_stream()) {
            const Object* length = stream->dict.get("Length");
            if (const auto ref = length != nullptr ? length->as_reference() : std::nullopt) {
                lengths_.push_back({num, gen, ref->num, offset, end, stream->data.size()});
            }
        }
        add(num, gen, std::move(object), offset);
    }

    // Puts a stream read again in place of its first reading.
    void replace(std::uint32_t num, std::uint16_t gen, Object object) {
        decrypt(num, gen, object);
        reader_.objects.insert_or_assign(num, std::move(object));
    }

    std::vector<IndirectLength>& lengths() { return lengths_; }

    // An object header stands at `offset`, read or not.
    void header(std::uint64_t offset) { reader_.layout.headers.push_back(offset); }

    // Values later entries of their key replaced.
    void shadowed(std::vector<Object> values) {
        std::move(values.begin(), values.end(), std::back_inserter(reader_.shadowed));
    }

private:
    void decrypt(std::uint32_t num, std::uint16_t gen, Object& object) const {
        if (decryption_ && num != decryption_->encrypt_num) {
            crypt::decrypt_object(object, num, gen, decryption_->decryptor);
        }
    }

    PdfReader& reader_;
    const std::optional<Decryption>& decryption_;
    std::vector<IndirectLength> lengths_;
};

// Where the recovery scan puts object headers, made when a first entry
// leads to another object or to none.
class Rescue {
public:
    explicit Rescue(cos::ByteView data) : data_(data) {}

    // Object `num` at its last header in the bytes, when that is not
    // `tried` and reads as that object.
    std::optional<Read> read(std::uint32_t num, std::uint64_t tried, Budget& budget, object::Parser& parser,
                             Store& store) {
        if (!scan_) {
            scan_ = xref::scan_headers(data_, xref::Limits::for_input(data_.size()).max_entries);
            windows_.emplace(*scan_, data_.size());
        }
        const auto it = scan_->find(num);
        if (it == scan_->end() || it->second.file()->offset == tried) return std::nullopt;
        const std::uint64_t offset = it->second.file()->offset;
        const std::size_t end = windows_->end_of(offset);
        auto parsed = xref::parse_indirect_bounded(data_, offset, end, budget.stretch, parser);
        store.header(offset);
        if (!parsed || parsed->num != num || !budget.pay(std::max(end, parsed->end) - offset)) return std::nullopt;
        return Read{std::move(*parsed), offset, end};
    }

private:
    cos::ByteView data_;
    std::optional<xref::Entries> scan_;
    std::optional<xref::ObjectWindows> windows_;
};

// Reads every object stored in the file body, each distinct offset once.
// An entry whose offset holds another object's header, or none, takes the
// object of its number that the recovery scan finds instead; only without
// one does it keep what its offset holds. Either way `stray` is set.
void load_file_objects(cos::ByteView data, const xref::Entries& entries, Budget& budget, Store& store,
                       bool& stray) {
    struct Claim {
        std::uint64_t offset;
        std::uint32_t num;
    };
    std::vector<Claim> claims;
    claims.reserve(entries.size());
    for (const auto& [num, loc] : entries) {
        // Object 0 is never in use: a reference to it stands for null.
        if (const auto* f = loc.file(); f != nullptr && num != 0) claims.push_back({f->offset, num});
    }
    std::stable_sort(claims.begin(), claims.end(),
                     [](const Claim& a, const Claim& b) { return a.offset < b.offset; });

    const xref::ObjectWindows windows(entries, data.size());
    Rescue rescue(data);
    object::Parser parser;
    std::vector<std::uint32_t> takers;  // the numbers that keep the object read at one offset
    for (std::size_t i = 0; i < claims.size();) {
        std::size_t group_end = i + 1;
        while (group_end < claims.size() && claims[group_end].offset == claims[i].offset) ++group_end;
        const std::uint64_t offset = claims[i].offset;
        const std::size_t end = windows.end_of(offset);
        auto parsed = xref::parse_indirect_bounded(data, offset, end, budget.stretch, parser);
        if (parsed || xref::header_at(data.first(end), offset)) store.header(offset);
        takers.clear();
        for (std::size_t k = i; k < group_end; ++k) {
            const std::uint32_t num = claims[k].num;
            if (parsed && parsed->num == num) {
                takers.push_back(num);
                continue;
            }
            stray = true;
            if (auto found = rescue.read(num, offset, budget, parser, store)) {
                store.add_read(num, found->indirect.gen, std::move(found->indirect.object), found->offset, found->end);
            } else if (parsed) {
                takers.push_back(num);
            }
        }
        // A stream read by its length may reach past its window.
        const std::size_t reach = parsed ? std::max(end, parsed->end) : end;
        const std::size_t span = offset < reach ? static_cast<std::size_t>(reach - offset) : 0;
        for (std::size_t k = 0; k < takers.size(); ++k) {
            if (!budget.pay(span)) break;
            store.add_read(takers[k], parsed->gen, k + 1 == takers.size() ? std::move(parsed->object) : parsed->object,
                           offset, end);
        }
        i = group_end;
    }
    store.shadowed(parser.take_shadowed());
}

// Reads again, with the length its /Length names, each noted stream whose
// length object is among the reader's objects: a direct non-negative
// integer other than the size first found. The new reading stands when
// endstream follows that length; anything else keeps the first (a length
// object that is a reference, the stream itself or absent counts as no
// length). The noted streams whose length object is not there yet stay
// noted, for a later call once object streams are expanded.
void settle_lengths(cos::ByteView data, const PdfReader& reader, Budget& budget, Store& store) {
    std::vector<IndirectLength>& noted = store.lengths();
    std::vector<IndirectLength> waiting;
    for (const IndirectLength& stream : noted) {
        const Object* target = reader.get(stream.length);
        if (target == nullptr) {
            waiting.push_back(stream);
            continue;
        }
        const auto length = target->as_int();
        if (!length || *length < 0 || static_cast<std::uint64_t>(*length) == stream.stored) continue;
        object::Parser parser([&](const cos::object::Reference& ref) -> std::optional<std::int64_t> {
            if (ref.num == stream.length) return length;
            return std::nullopt;
        });
        auto parsed = xref::parse_indirect_bounded(data, stream.offset, stream.end, budget.stretch, parser, length);
        const auto* found = parsed ? parsed->object.as_stream() : nullptr;
        if (found == nullptr || found->data.size() != static_cast<std::uint64_t>(*length)) continue;
        store.replace(stream.num, stream.gen, std::move(parsed->object));
    }
    noted = std::move(waiting);
}

// The members an object stream is asked for: (object number, header index).
using Wanted = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// The members that entries ask of each object stream. When some entries
// come from a recovery scan (which sees no members), every /Type /ObjStm
// stream is expanded too, and then also yields the members its header
// names that no entry places in an object stream.
struct Groups {
    std::map<std::uint32_t, Wanted> wanted;
    bool all_members = false;
};

Groups object_stream_groups(const PdfReader& reader, const xref::Entries& entries, bool scanned) {
    Groups groups;
    for (const auto& [num, loc] : entries) {
        if (const auto* s = loc.stream()) groups.wanted[s->stream].emplace_back(num, s->index);
    }
    if (scanned) {
        groups.all_members = true;
        for (const auto& [num, object] : reader.objects) {
            const auto* stream = object.as_stream();
            const Object* type = stream != nullptr ? stream->dict.get("Type") : nullptr;
            if (type != nullptr && type->is_name("ObjStm")) groups.wanted.try_emplace(num);
        }
    }
    return groups;
}

// The header index that holds member `num`: `index` itself when the header
// names it there (or nowhere), else where the header does name it.
class MemberIndex {
public:
    explicit MemberIndex(const ObjStmMembers& members) : members_(members) {}

    std::uint32_t find(std::uint32_t num, std::uint32_t index) {
        if (index >= members_.numbers.size() || members_.numbers[index] == num) return index;
        if (by_number_.empty()) {
            for (std::size_t i = members_.numbers.size(); i-- > 0;) by_number_[members_.numbers[i]] = static_cast<std::uint32_t>(i);
        }
        const auto it = by_number_.find(num);
        return it != by_number_.end() ? it->second : index;
    }

private:
    const ObjStmMembers& members_;
    std::unordered_map<std::uint32_t, std::uint32_t> by_number_;  // first index naming each number
};

// Takes the members of every object stream out, each stream decoded once;
// adds the numbers their headers name to `known`.
void expand_object_streams(PdfReader& reader, const xref::Entries& entries, bool scanned, Budget& budget,
                           xref::NumberSet& known) {
    const xref::Resolver resolve = reader.resolver();
    Groups groups = object_stream_groups(reader, entries, scanned);
    for (auto& [stream_num, wanted] : groups.wanted) {
        const Object* holder = reader.get(stream_num);
        const cos::object::Stream* stream = holder != nullptr ? holder->as_stream() : nullptr;
        if (stream == nullptr) continue;
        auto members = objstm_objects(*stream, resolve, budget.decoded);
        if (!members) {
            // A failed decoding may have run up to the budget before failing;
            // halving it bounds what any number of such streams cost.
            budget.decoded /= 2;
            continue;
        }
        budget.decoded -= std::min(budget.decoded, members->decoded_size);
        std::move(members->shadowed.begin(), members->shadowed.end(), std::back_inserter(reader.shadowed));
        budget.copies = scaled(members->decoded_size, 8, budget.copies);
        for (const std::uint32_t num : members->numbers) known.add(num);

        MemberIndex index(*members);
        for (auto& [num, at] : wanted) at = index.find(num, at);
        if (groups.all_members) {
            // Entries of the chain, when there is one, decide where their
            // numbers live; the headers fill in the rest.
            for (std::size_t i = 0; i < members->numbers.size(); ++i) {
                const std::uint32_t num = members->numbers[i];
                const auto entry = entries.find(num);
                if (entry == entries.end() || entry->second.stream() == nullptr) {
                    wanted.emplace_back(num, static_cast<std::uint32_t>(i));
                }
            }
        }
        // The last claim on a member takes it; earlier ones copy it.
        std::vector<std::size_t> claims(members->objects.size());
        for (const auto& [num, index] : wanted) {
            if (index < members->size() && members->slots[index] && num != 0 && !reader.objects.contains(num)) {
                ++claims[*members->slots[index]];
            }
        }
        for (const auto& [num, index] : wanted) {
            if (index >= members->size() || !members->slots[index] || num == 0 || reader.objects.contains(num)) {
                continue;
            }
            const std::size_t member = *members->slots[index];
            if (!budget.pay(members->spans[member])) continue;
            Object& object = members->objects[member];
            if (--claims[member] == 0) {
                reader.objects.emplace(num, std::move(object));
            } else {
                reader.objects.emplace(num, object);
            }
            reader.layout.placements.push_back({num, 0, xref::ObjLoc::in_stream(stream_num, index)});
        }
    }
}

// Opens the file through one reading of its cross-reference data.
error::Result<PdfReader> open_with(cos::ByteView data, const xref::Xref& xref, XrefSource source,
                                   cos::ByteView password) {
    PdfReader reader;
    reader.layout.source = source;
    reader.layout.scanned = xref.scanned;
    reader.layout.sections = xref.sections;
    reader.trailer = xref.trailer;
    reader.input_size = data.size();
    reader.refill_decode_budget();
    auto decryption = setup_decryption(data, xref, password);
    if (!decryption) return std::unexpected(std::move(decryption.error()));

    Budget budget(data.size());
    Store store(reader, *decryption);
    load_file_objects(data, xref.entries, budget, store, reader.layout.stray_entries);
    settle_lengths(data, reader, budget, store);
    if (*decryption) {
        const crypt::Decryptor& decryptor = (*decryption)->decryptor;
        reader.security = Security{decryptor.opened_as(), decryptor.permissions(), decryptor.cipher(),
                                   (*decryption)->encrypt_num};
    }

    reader.known_numbers = xref.known;
    expand_object_streams(reader, xref.entries, xref.scanned, budget, reader.known_numbers);
    // Lengths kept in object streams are known only now.
    settle_lengths(data, reader, budget, store);
    auto& headers = reader.layout.headers;
    std::sort(headers.begin(), headers.end());
    headers.erase(std::unique(headers.begin(), headers.end()), headers.end());
    auto& placements = reader.layout.placements;
    std::sort(placements.begin(), placements.end(),
              [](const Placement& a, const Placement& b) { return a.num < b.num; });
    return reader;
}

}  // namespace

error::Result<PdfReader> PdfReader::parse_with_password(cos::ByteView data, cos::ByteView password) {
    if (!inspect::find(data, "%PDF-")) return std::unexpected(error::PdfError::not_pdf());

    // Each reading of the cross-reference data in turn, until one gives a
    // catalog; the first outcome stands when none does.
    std::optional<error::Result<PdfReader>> outcome;
    const auto accept = [&](error::Result<PdfReader> opened) {
        if (opened && opened->root()) {
            outcome = std::move(opened);
            return true;
        }
        if (!outcome) outcome = std::move(opened);
        return false;
    };
    if (auto chain = xref::read_chain(data);
        chain && accept(open_with(data, *chain, XrefSource::Chain, password))) {
        return std::move(*outcome);
    }
    if (auto shifted = xref::read_shifted_chain(data);
        shifted && accept(open_with(data, *shifted, XrefSource::Shifted, password))) {
        return std::move(*outcome);
    }
    auto recovered = xref::recover(data);
    if (recovered) {
        accept(open_with(data, *recovered, XrefSource::Recovered, password));
    } else if (!outcome) {
        return std::unexpected(std::move(recovered.error()));
    }
    return std::move(*outcome);
}

}  // namespace folivant::parser::reader
