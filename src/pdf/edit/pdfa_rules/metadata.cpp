/*
 * From PDF/A-2 on, checks each metadata stream that a dictionary other than the catalog names
 * through /Metadata, leaving out the stream doc.metadata already is. Each stream is gathered with
 * every dictionary naming it, then decoded and kept when it is well-formed XMP. A malformed one is
 * dropped, by removing /Metadata from each holder, only when all its holders are pages and its
 * texts all appear among the document information's values. Any other malformed stream is refused.
 */
#include "pdf/edit/pdfa_rules/metadata.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "pdf/edit/pdfa_rules/xmp_form.hpp"

namespace folivant::pdf::edit::pdfa_rules {

using cos::object::Dict;
using cos::object::Object;

namespace {

// Whether every text of the packet is among the document information's.
bool said_by_document(const PlanWalk& walk, cos::ByteView packet) {
    const EditableDoc& doc = walk.doc();
    // The information dictionary is read through its chain of references; without one, known stays
    // empty, so a packet holding any text is not said by the document.
    const Dict* info = doc.info ? walk.dict_at(walk.stored(*doc.info)) : nullptr;
    std::vector<std::string> known;
    if (info != nullptr) {
        for (const auto& entry : *info) {
            if (auto text = doc.get_info(entry.key.text)) known.push_back(std::move(*text));
        }
    }
    const auto texts = xmp_texts(packet);
    // all_of over no texts is true, so a packet from which xmp_texts gets nothing counts as said.
    return std::all_of(texts.begin(), texts.end(), [&](const std::string& text) {
        return std::any_of(known.begin(), known.end(), [&](const std::string& k) { return k == text; });
    });
}

}  // namespace

void check_metadata(PlanWalk& walk) {
    // Part 1 returns without checking anything.
    if (walk.part() < 2) return;
    const EditableDoc& doc = walk.doc();
    const std::unordered_set<std::uint32_t> pages(doc.pages.begin(), doc.pages.end());
    // The streams /Metadata entries name, with the dictionaries naming them.
    std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, const Dict*>>> named;
    for (const auto& [num, object] : doc.objects) {
        const Dict* dict = object.dict_like();
        if (dict == nullptr || num == doc.root) continue;
        const auto end = walk.chains().end_of(dict->get("Metadata"));
        // Entries that lead to no object number, or to the catalog's own metadata stream, are
        // passed over.
        if (!end || (doc.metadata && *end == *doc.metadata)) continue;
        // Keyed by the stream's number, so a stream shared by several dictionaries is judged once
        // and, when dropped, removed from all of them.
        named[*end].emplace_back(num, dict);
    }
    for (const auto& [num, holders] : named) {
        const Object* stored = walk.stored(num);
        if (stored == nullptr || stored->as_stream() == nullptr) continue;
        const auto data = walk.decoded(stored);
        // A stream whose data cannot be decoded is not kept here and, lacking data, cannot be
        // dropped either, so it is refused.
        if (data && xmp_well_formed(*data)) continue;
        const bool on_pages = std::all_of(holders.begin(), holders.end(), [&](const auto& holder) {
            // holder.first is the number of the naming dictionary; one non-page holder, such as an
            // annotation, makes the stream refused.
            return pages.contains(holder.first);
        });
        if (on_pages && data && said_by_document(walk, *data)) {
            for (const auto& [holder, dict] : holders) walk.remove_key(holder, *dict, "Metadata");
            continue;
        }
        // refuse keeps each kind once, so only the first such stream is named.
        walk.refuse("metadata that is not well-formed XMP", PlanWalk::object(num));
    }
}

}  // namespace folivant::pdf::edit::pdfa_rules
