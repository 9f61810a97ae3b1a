// A stream's filter names and decode parameters, and the small readers of
// direct values that the cross-reference code shares.

#include "parser/xref/xref.hpp"

namespace folivant::parser::xref {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;

// The identity resolver makes the one-argument filter_chain read direct values only and leave
// references as they are.
const Object& as_is(const Object& o) { return o; }

FilterChain chain_of(const Dict& dict, const Resolver& resolve) {
    FilterChain chain;
    if (const Object* filter = dict.get("Filter")) {
        const Object& value = resolve(*filter);
        if (const auto* name = value.as_name()) {
            chain.names.push_back(name->text);
        } else if (const Array* names = value.as_array()) {
            for (const Object& element : *names) {
                if (const auto* n = resolve(element).as_name()) chain.names.push_back(n->text);
            }
        }
    }
    const Object* parms = dict.get("DecodeParms");
    // DP is read only when DecodeParms is absent.
    if (parms == nullptr) parms = dict.get("DP");
    if (parms != nullptr) {
        const Object& value = resolve(*parms);
        if (const Array* list = value.as_array()) {
            for (const Object& element : *list) {
                const Dict* d = resolve(element).as_dict();
                // A non-dictionary element keeps its slot as empty, so parameters stay aligned
                // with the filters by index.
                chain.params.push_back(d != nullptr ? std::optional<Dict>(*d) : std::nullopt);
            }
        } else if (const Dict* d = value.as_dict()) {
            chain.params.emplace_back(*d);
        }
    }
    // Params are padded with empty entries up to the number of names; surplus params are kept,
    // never trimmed.
    if (chain.params.size() < chain.names.size()) chain.params.resize(chain.names.size());
    return chain;
}

}  // namespace

FilterChain filter_chain(const cos::object::Stream& stream) { return chain_of(stream.dict, as_is); }

FilterChain filter_chain(const cos::object::Stream& stream, const Resolver& resolve) {
    return chain_of(stream.dict, resolve);
}

FilterChain filter_chain(const Dict& dict, const Resolver& resolve) { return chain_of(dict, resolve); }

// A single non-integer element fails the whole array; an empty array gives an empty vector.
std::optional<std::vector<std::int64_t>> array_of_ints(const Object& object) {
    const Array* array = object.as_array();
    if (array == nullptr) return std::nullopt;
    std::vector<std::int64_t> out;
    out.reserve(array->size());
    for (const Object& element : *array) {
        const auto* value = std::get_if<std::int64_t>(&element.value());
        if (value == nullptr) return std::nullopt;
        out.push_back(*value);
    }
    return out;
}

// A key already in the trailer keeps its value; only new keys are appended, in the section's
// order.
void merge_trailer(Dict& trailer, const Dict& section) {
    std::unordered_set<std::string> keys;
    for (const auto& entry : trailer) keys.insert(entry.key.text);
    for (const auto& entry : section) {
        if (keys.insert(entry.key.text).second) trailer.entries.push_back(entry);
    }
}

// Uses the chain's key set, kept across calls, so the set is not rebuilt for each section; that
// set must list every key the trailer already holds.
void merge_trailer(SectionChain& chain, const Dict& section) {
    for (const auto& entry : section) {
        if (chain.trailer_keys.insert(entry.key.text).second) chain.trailer.entries.push_back(entry);
    }
}

}  // namespace folivant::parser::xref
