/*
 * Caches what the content runs of one page share: name indexes over a resource dictionary's /Font
 * or /XObject entries, form XObject lookup by name, and decoded stream data. PageWork::data looks
 * first in the page's own forms_ map, then in the call-wide KeptStreams, and decodes through reads
 * only when neither holds the stream. A reading served from either map is charged with
 * reads.again, and a refusal yields null. KeptStreams carries decoded data from page to page up to
 * max_bytes, and empties itself when a new entry would pass that.
 */
#include "pdf/extract/page_work.hpp"

#include "cos/utf8.hpp"

namespace folivant::pdf::extract {

using cos::object::Dict;
using cos::object::Object;

// A missing resources dictionary, or a category that does not resolve to a dictionary, leaves the
// index empty. Keys view the dictionary's own key text, so the index is valid only while that
// dictionary lives.
ResourceIndex::ResourceIndex(const parser::reader::PdfReader& reader, const Dict* resources,
                             std::string_view category) {
    const Object* value = resources != nullptr ? resources->get(category) : nullptr;
    const Dict* dict = value != nullptr ? reader.resolve(*value).as_dict() : nullptr;
    if (dict == nullptr) return;
    entries_.reserve(dict->size());
    // Given duplicate keys, the later entry wins.
    for (const auto& entry : *dict) entries_.insert_or_assign(std::string_view(entry.key.text), &entry.value);
}

const Object* ResourceIndex::find(std::string_view name) const {
    const auto it = entries_.find(name);
    return it != entries_.end() ? it->second : nullptr;
}

const ResourceIndex& PageWork::index(const Dict* resources, std::string_view category) {
    // The key tells /Font apart from any other category; the only other category asked for here is
    // XObject.
    const Key key{resources, category == "Font"};
    auto it = indexes_.find(key);
    // Built on first request and kept for the page; a null resources pointer gets an empty index
    // of its own.
    if (it == indexes_.end()) it = indexes_.emplace(key, ResourceIndex(reader, resources, category)).first;
    return it->second;
}

const ResourceIndex& PageWork::fonts(const Dict* resources) { return index(resources, "Font"); }

std::optional<Form> PageWork::form(const Dict* resources, std::string_view name) {
    // A name that is not valid UTF-8 is not looked up and finds no form.
    if (!cos::utf8::is_valid(name)) return std::nullopt;
    const Object* entry = index(resources, "XObject").find(name);
    if (entry == nullptr) return std::nullopt;
    const auto* stream = reader.resolve(*entry).as_stream();
    if (stream == nullptr) return std::nullopt;
    const Object* subtype = stream->dict.get("Subtype");
    if (subtype == nullptr || !subtype->is_name("Form")) return std::nullopt;
    return Form{stream, entry};
}

const std::shared_ptr<const std::optional<cos::Bytes>>* KeptStreams::find(const cos::object::Stream& stream) const {
    const auto it = streams_.find(&stream);
    return it != streams_.end() ? &it->second : nullptr;
}

void KeptStreams::keep(const cos::object::Stream& stream, std::shared_ptr<const std::optional<cos::Bytes>> data) {
    // Data that did not decode count as zero bytes and are still kept, so the failure is not
    // decoded again.
    const std::size_t size = *data ? (*data)->size() : 0;
    if (size > max_bytes) return;
    // For example, holding 60 MiB and keeping 8 MiB more would pass the 64 MiB bound, so
    // everything is dropped and only the new 8 MiB stay. Data over max_bytes on their own are
    // never kept.
    if (bytes_ + size > max_bytes) {
        streams_.clear();
        bytes_ = 0;
    }
    bytes_ += size;
    streams_.insert_or_assign(&stream, std::move(data));
}

const cos::Bytes* PageWork::data(const cos::object::Stream& stream, const parser::reader::StreamRole& role) {
    auto it = forms_.find(&stream);
    if (it != forms_.end()) {
        if (!reads.again(stream, role)) return nullptr;
    } else if (const auto* kept = kept_.find(stream)) {
        if (!reads.again(stream, role)) return nullptr;
        // Copies the shared data into the page's map, so later runs on this page take the first
        // branch.
        it = forms_.emplace(&stream, *kept).first;
    } else {
        auto data = std::make_shared<const std::optional<cos::Bytes>>(reads.decode(stream, role));
        // A refused decode is kept nowhere.
        if (reads.refused()) return nullptr;
        kept_.keep(stream, data);
        it = forms_.emplace(&stream, std::move(data)).first;
    }
    // A stream kept as not decoding gives null here.
    return *it->second ? &**it->second : nullptr;
}

}  // namespace folivant::pdf::extract
