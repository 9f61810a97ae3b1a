#pragma once
// What the runs of one page share: resource lookups by name, built once for
// each resource dictionary, the decoded data of the form XObjects already
// drawn, and the page's budget of nested content. A form that draws itself
// several times over would otherwise cost time exponential in the nesting
// depth.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/reader/reader.hpp"

namespace folivant::pdf::extract {

// Form XObjects and annotation appearances are followed this deep.
inline constexpr std::uint32_t max_depth = 12;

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

// A form XObject ready to run.
struct Form {
    const cos::object::Stream* stream = nullptr;
    const cos::Bytes* data = nullptr;  // decoded, owned by the PageWork
};

class PageWork {
public:
    // Nested content (forms, appearances) of one page, in bytes, with a
    // fixed charge per run, beyond which further nested runs are skipped.
    static constexpr std::size_t nested_budget = std::size_t{32} << 20;
    static constexpr std::size_t charge_per_run = 2048;

    explicit PageWork(const parser::reader::PdfReader& reader) : reader(reader) {}

    const parser::reader::PdfReader& reader;

    // The /Font entries of these resources.
    const ResourceIndex& fonts(const cos::object::Dict* resources);

    // The form XObject of that name in these resources: a stream whose own
    // /Subtype is /Form and whose data decode. None for anything else.
    std::optional<Form> form(const cos::object::Dict* resources, std::string_view name);

    // A stream's decoded data, decoded once per page; null when it does not
    // decode.
    const cos::Bytes* data(const cos::object::Stream& stream);

    // Takes one nested run of `size` bytes from the budget; false when the
    // budget does not cover it.
    bool charge(std::size_t size);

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
    // Decoded form data by stream; none for a stream that does not decode.
    std::unordered_map<const cos::object::Stream*, std::optional<cos::Bytes>> forms_;
    std::size_t spent_ = 0;
};

}  // namespace folivant::pdf::extract
