#pragma once
// What the runs of one page share: resource lookups by name, built once for
// each resource dictionary, the decoded data of the form XObjects already
// drawn, and the call's reads, which charge every run of a form after its
// first on the page. A form that draws itself several times over would
// otherwise cost time exponential in the nesting depth.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/reader/reader.hpp"
#include "parser/reader/running_streams.hpp"
#include "parser/reader/stream_reads.hpp"

namespace folivant::pdf::extract {

// Form XObjects and annotation appearances are followed this deep, as deep
// as pdftotext follows them; deeper ones are left out, as it leaves them
// out.
inline constexpr std::uint32_t max_depth = 100;

// The entries of one category of a resource dictionary (/Font, /XObject)
// by name, values as stored (references not followed).
class ResourceIndex {
public:
    ResourceIndex(const parser::reader::PdfReader& reader, const cos::object::Dict* resources,
                  std::string_view category);
    const cos::object::Object* find(std::string_view name) const;

private:
    std::unordered_map<std::string_view, const cos::object::Object*> entries_;
};

// The decoded data of forms and appearances kept from page to page of one
// call, so that a form every page draws decodes once. What it keeps stays
// bounded: past max_bytes it starts afresh.
class KeptStreams {
public:
    static constexpr std::size_t max_bytes = std::size_t{64} << 20;

    // The data kept for the stream: null when none are (a stream whose
    // data do not decode is kept as empty data that say so).
    const std::shared_ptr<const std::optional<cos::Bytes>>* find(const cos::object::Stream& stream) const;
    void keep(const cos::object::Stream& stream, std::shared_ptr<const std::optional<cos::Bytes>> data);

private:
    std::unordered_map<const cos::object::Stream*, std::shared_ptr<const std::optional<cos::Bytes>>> streams_;
    std::size_t bytes_ = 0;
};

// A form XObject found by name; its data are read by PageWork::data.
struct Form {
    const cos::object::Stream* stream = nullptr;
    const cos::object::Object* entry = nullptr;  // the resource entry, as stored
};

class PageWork {
public:
    PageWork(parser::reader::StreamReads& reads, KeptStreams& kept)
        : reader(reads.reader()), reads(reads), kept_(kept) {}

    const parser::reader::PdfReader& reader;
    // The reads of the whole call: each stream's first reading bounded by
    // the stream, every further one (a form drawn again on this page, or
    // drawn by another page too) charged to the page and the call
    // (parser/reader/stream_reads.hpp), and the refusal that stops it.
    parser::reader::StreamReads& reads;
    // The forms and appearances being run: none is run inside itself.
    parser::reader::RunningStreams running;
    // The operands the runs of the page hold (OperandStack::max_held).
    std::size_t operands_held = 0;

    // The /Font entries of these resources.
    const ResourceIndex& fonts(const cos::object::Dict* resources);

    // The form XObject of that name in these resources: a stream whose own
    // /Subtype is /Form. None for anything else.
    std::optional<Form> form(const cos::object::Dict* resources, std::string_view name);

    // A stream's data for one reading (a run of it, or the space a form
    // too deep still leaves): decoded once per page (once per call while
    // `kept` holds it), each reading after the first charged through
    // `reads`. Null when the data are damaged or refused.
    const cos::Bytes* data(const cos::object::Stream& stream, const parser::reader::StreamRole& role);

private:
    const ResourceIndex& index(const cos::object::Dict* resources, std::string_view category);

    struct Key {
        const cos::object::Dict* resources;
        bool fonts;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return std::hash<const void*>{}(k.resources) ^ static_cast<std::size_t>(k.fonts);
        }
    };
    std::unordered_map<Key, ResourceIndex, KeyHash> indexes_;
    KeptStreams& kept_;
    // Decoded form data by stream, for the whole page; none for a stream
    // that does not decode.
    std::unordered_map<const cos::object::Stream*, std::shared_ptr<const std::optional<cos::Bytes>>> forms_;
};

}  // namespace folivant::pdf::extract
