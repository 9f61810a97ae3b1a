/*
 * Implements PlanWalk's reading and recording: resolving and decoding streams, writing refusals
 * and dictionary edits into the plan, and the pending stack the walk draws from. next pops the
 * last value pushed, so the walk goes depth first. An object reached through a reference is read
 * once in each role: visited_ records it under its number shifted left 8 bits, with the role in
 * the low byte.
 */
#include "pdf/edit/pdfa_rules/plan_walk.hpp"

#include <algorithm>

#include "images/flate.hpp"
#include "parser/filters/filters.hpp"

namespace folivant::pdf::edit::pdfa_rules {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;
using cos::object::Stream;

bool one_of(std::string_view value, std::span<const std::string_view> list) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

Object flate_stream(Dict dict, cos::ByteView data) {
    // A single Flate name replaces any filter list, and both spellings of the parameters are
    // removed, so no old parameters apply to the new data.
    dict.set("Filter", cos::object::Name("FlateDecode"));
    dict.remove("DecodeParms");
    dict.remove("DP");
    return Object(Stream{std::move(dict), images::flate_encode(data)});
}

const Object* PlanWalk::stored(std::uint32_t num) const {
    const auto it = doc_.objects.find(num);
    return it != doc_.objects.end() ? &it->second : nullptr;
}

parser::xref::FilterChain PlanWalk::chain_of(const Stream& stream) const {
    // A value that resolves to nothing is handed to filter_chain as this null object, so the
    // callback always has an object to return.
    static const Object null_object;
    return parser::xref::filter_chain(stream, [this](const Object& value) -> const Object& {
        const Object* object = resolved(&value);
        return object != nullptr ? *object : null_object;
    });
}

std::optional<cos::Bytes> PlanWalk::decoded(const Object* value) const {
    const Object* object = resolved(value);
    const Stream* stream = object != nullptr ? object->as_stream() : nullptr;
    if (stream == nullptr) return std::nullopt;
    const parser::xref::FilterChain chain = chain_of(*stream);
    const bool readable = std::none_of(chain.names.begin(), chain.names.end(), [](const std::string& name) {
        // Image filters and Crypt are not undone here, so such streams give nullopt.
        return parser::filters::is_image_filter(name) || name == "Crypt";
    });
    if (!readable) return std::nullopt;
    // Decoding stops at decode_limit; a failed or over-limit decode gives nullopt.
    auto data = parser::filters::apply_filters(stream->data, chain.names, chain.params, decode_limit);
    if (!data) return std::nullopt;
    return std::move(*data);
}

void PlanWalk::refuse(const std::string& what, const std::string& where) {
    // Kinds are told apart by the exact text of what, so a second refusal with the same text
    // elsewhere is dropped.
    if (!refused_kinds_.insert(what).second) return;
    plan_.refused.push_back(where.empty() ? what : what + " (" + where + ")");
}

void PlanWalk::set_key(std::uint32_t holder, const Dict& dict, std::string_view key, Object value) {
    const Object* old = dict.get(key);
    // Setting a key to the value it already holds records no edit.
    if (old != nullptr && *old == value) return;
    plan_.edits.push_back({holder, &dict, std::string(key), std::move(value), std::nullopt});
}

void PlanWalk::remove_key(std::uint32_t holder, const Dict& dict, std::string_view key) {
    // Removing a key the dictionary lacks records nothing; a removal is an edit without a value.
    if (dict.contains_key(key)) plan_.edits.push_back({holder, &dict, std::string(key), std::nullopt, std::nullopt});
}

void PlanWalk::push_object(std::uint32_t num, const Object& value, Role role) {
    // The object is marked visited when pushed, so pushing it again in this role, or meeting it
    // later by reference, adds nothing.
    if (visited_.insert(visit_key(num, role)).second) pending_.push_back({&value, role, num, true});
}

void PlanWalk::push_each(const Object* list, Role role, std::uint32_t holder) {
    const Array* array = array_at(list);
    if (array == nullptr) return;
    // Elements of an array reached by reference belong to that array's object, not to the given
    // holder.
    const std::uint32_t at = holder_of(list, holder);
    for (const Object& item : *array) push(&item, role, at);
}

void PlanWalk::push_values(const Object* dict_value, Role role, std::uint32_t holder) {
    const Dict* dict = dict_at(dict_value);
    if (dict == nullptr) return;
    const std::uint32_t at = holder_of(dict_value, holder);
    for (const auto& entry : *dict) push(&entry.value, role, at);
}

std::optional<PlanWalk::Item> PlanWalk::next() {
    while (!pending_.empty()) {
        Item item = pending_.back();
        pending_.pop_back();
        if (item.value->as_reference()) {
            const auto end = chains_.end_of(item.value);
            // Chains that lead nowhere, or to an object already read in this role, are dropped;
            // direct values are never deduplicated.
            if (!end || !visited_.insert(visit_key(*end, item.role)).second) continue;
            item.value = chains_.object(*end);
            // Only an array or dictionary becomes its own holder; a reference to a number or name
            // keeps the holder it is written in, and whole stays false.
            if (item.value->as_array() != nullptr || item.value->dict_like() != nullptr) {
                item.holder = *end;
                item.whole = true;
            }
        }
        return item;
    }
    return std::nullopt;
}

std::uint32_t PlanWalk::holder_of(const Object* value, std::uint32_t holder) const {
    const auto end = chains_.end_of(value);
    if (!end) return holder;
    const Object* object = chains_.object(*end);
    // A direct value, or a reference to anything else, keeps the holder passed in.
    return object->as_array() != nullptr || object->dict_like() != nullptr ? *end : holder;
}

}  // namespace folivant::pdf::edit::pdfa_rules
