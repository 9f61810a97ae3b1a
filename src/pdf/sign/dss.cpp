#include "pdf/sign/dss.hpp"

#include <limits>
#include <set>
#include <string_view>

#include "cos/bytes_less.hpp"
#include "parser/reader/reader.hpp"
#include "pdf/sign/incremental.hpp"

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
    Array entries;
    std::set<cos::Bytes, cos::BytesLess> held;
};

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

    const std::uint64_t n = highest_number(reader, root.num);
    if (n + certs.size() + crls.size() + 2 > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(SignError::structure("object numbers exhausted"));
    }
    std::uint32_t next = static_cast<std::uint32_t>(n + 1);

    const Object* old_entry = catalog.get("DSS");
    const Dict* old_store = old_entry != nullptr ? reader.resolve_dict(*old_entry) : nullptr;
    Dict store = old_store != nullptr ? *old_store : Dict{};

    UpdateWriter update(pdf);

    const auto add_list = [&](std::string_view key, const std::vector<cos::Bytes>& items) {
        StoreList list = existing_list(reader, old_store, key);
        for (const auto& item : items) {
            if (!list.held.insert(item).second) continue;
            const Reference ref{next++, 0};
            update.add(ref, Object(Stream{Dict{}, item}));
            list.entries.emplace_back(ref);
        }
        if (!list.entries.empty()) store.set(key, std::move(list.entries));
    };
    add_list("Certs", certs);
    add_list("CRLs", crls);

    const Reference store_ref{next++, 0};
    update.add(store_ref, Object(std::move(store)));
    catalog.set("DSS", store_ref);
    update.add(root, Object(std::move(catalog)));

    const std::size_t xref_offset = update.file_offset();
    const auto entries = update.entries();
    write_incremental_xref(update.bytes(), entries, next, root, *prev, reader, xref_offset);

    return update.appended_to(pdf);
}

}  // namespace folivant::pdf::sign
