/*
 * Adds a document security store in an incremental update. add_dss opens the file for update and
 * copies any existing /DSS dictionary. For /Certs and /CRLs, it keeps the old entries and adds
 * each new item as a stream unless its bytes are already held. When something was added, or no
 * store existed, it writes a new store object and a new catalog revision through writer::Update.
 * Object numbers come from take_number; running out is recorded and reported before the store is
 * written.
 */
#include "pdf/sign/dss.hpp"

#include <limits>
#include <set>
#include <string_view>

#include "cos/bytes_less.hpp"
#include "parser/reader/reader.hpp"
#include "pdf/sign/incremental.hpp"
#include "writer/update.hpp"

namespace folivant::pdf::sign {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;
using cos::object::Reference;
using cos::object::Stream;
using parser::reader::PdfReader;

// One list of the store (/Certs or /CRLs): the entries it keeps and the
// data they hold, so that nothing is stored twice.
struct StoreList {
    // Old entries are kept as they stood, references or not; new references are appended after
    // them.
    Array entries;
    // Holds the decoded data of the existing streams and every item added so far, so that `insert`
    // doubles as the duplicate test.
    std::set<cos::Bytes, cos::BytesLess> held;
};

// A missing store, a missing key or a non-array value gives an empty list; entries that are not
// streams are kept but add nothing to `held`.
StoreList existing_list(const PdfReader& reader, const Dict* store, std::string_view key) {
    StoreList list;
    if (store == nullptr) return list;
    const Object* entry = store->get(key);
    if (entry == nullptr) return list;
    const Array* array = reader.resolve(*entry).as_array();
    if (array == nullptr) return list;
    for (const Object& item : *array) {
        list.entries.push_back(item);
        const Object& target = reader.resolve(item);
        if (const Stream* stream = target.as_stream()) {
            // An entry whose data cannot be read is kept all the same.
            if (auto data = reader.stream_data(*stream)) list.held.insert(std::move(*data));
        }
    }
    return list;
}

}  // namespace

SignResult<cos::Bytes> add_dss(cos::ByteView pdf, const std::vector<cos::Bytes>& certs,
                               const std::vector<cos::Bytes>& crls) {
    auto target = open_update_target(pdf, "encrypted documents cannot be updated");
    if (!target) return std::unexpected(target.error());
    const PdfReader& reader = target->reader;
    const Reference root = target->root;
    Dict& catalog = target->catalog;
    const auto prev = find_startxref(pdf);
    if (!prev) return std::unexpected(SignError::structure("no startxref"));

    writer::Update update(pdf, reader, *prev);
    bool exhausted = false;
    // A failed take yields 0 and sets `exhausted`; every take happens before the check at the
    // store's turn, so no output is produced with number 0.
    const auto take = [&] {
        const auto num = update.take_number();
        exhausted = exhausted || !num;
        return num.value_or(0);
    };

    const Object* old_entry = catalog.get("DSS");
    const Dict* old_store = old_entry != nullptr ? reader.resolve_dict(*old_entry) : nullptr;
    // Copying the old dictionary keeps its other keys; only /Certs, /CRLs and the new object
    // number change.
    Dict store = old_store != nullptr ? *old_store : Dict{};

    std::size_t added = 0;
    const auto add_list = [&](std::string_view key, const std::vector<cos::Bytes>& items) {
        StoreList list = existing_list(reader, old_store, key);
        for (const auto& item : items) {
            // This skips items the store already held as well as items given twice in the same
            // call.
            if (!list.held.insert(item).second) continue;
            const Reference ref{take(), 0};
            update.add(ref.num, Object(Stream{Dict{}, item}));
            list.entries.emplace_back(ref);
            ++added;
        }
        // Only non-empty lists are set, so no empty array is written.
        if (!list.entries.empty()) store.set(key, std::move(list.entries));
    };
    add_list("Certs", certs);
    add_list("CRLs", crls);
    // A store that holds everything already stays as it is: the update
    // then has nothing to write.
    if (added != 0 || old_store == nullptr) {
        const Reference store_ref{take(), 0};
        if (exhausted) return std::unexpected(SignError::structure("object numbers exhausted"));
        update.add(store_ref.num, Object(std::move(store)));
        catalog.set("DSS", store_ref);
        update.add(root.num, Object(std::move(catalog)));
    }

    // Only an indirect /Info is carried into the new trailer, since as_reference gives none for a
    // direct dictionary.
    const Object* info = reader.trailer.get("Info");
    const auto info_ref = info != nullptr ? info->as_reference() : std::nullopt;
    auto out = update.finish({root, info_ref, reader.trailer.get("ID")});
    if (!out) return std::unexpected(SignError::structure(out.error()));
    return std::move(*out);
}

}  // namespace folivant::pdf::sign
