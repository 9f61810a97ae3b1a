/*
 * Implements the Dict and Object accessors. Each Dict lookup is a linear scan for the first entry
 * whose key text matches, and set and remove are built on that scan. The Object accessors test the
 * variant's alternative and give null or nullopt when it does not match.
 */
#include "cos/object.hpp"

#include <algorithm>

namespace folivant::cos::object {

namespace {

// One template serves both the const and the mutable lookups. It returns the first match, so a
// duplicate key later in the entries stays hidden.
template <typename Entries>
auto find_entry(Entries& entries, std::string_view key) {
    return std::find_if(entries.begin(), entries.end(),
                        [&](const DictEntry& e) { return e.key.text == key; });
}

}  // namespace

const Object* Dict::get(std::string_view key) const {
    auto it = find_entry(entries, key);
    return it == entries.end() ? nullptr : &it->value;
}

Object* Dict::get_mut(std::string_view key) {
    auto it = find_entry(entries, key);
    return it == entries.end() ? nullptr : &it->value;
}

bool Dict::contains_key(std::string_view key) const { return get(key) != nullptr; }

// Going through get_mut keeps an existing key at its position, which preserves serialisation
// order; only a new key is appended.
void Dict::set(Name key, Object value) {
    if (Object* existing = get_mut(key.text)) {
        *existing = std::move(value);
    } else {
        entries.push_back(DictEntry{std::move(key), std::move(value)});
    }
}

Dict Dict::with(Name key, Object value) && {
    set(std::move(key), std::move(value));
    return std::move(*this);
}

// The value is moved out before erase destroys the entry. Later entries shift down and keep their
// order.
std::optional<Object> Dict::remove(std::string_view key) {
    auto it = find_entry(entries, key);
    if (it == entries.end()) return std::nullopt;
    Object value = std::move(it->value);
    entries.erase(it);
    return value;
}

bool Object::is_name(std::string_view text) const {
    const Name* n = as_name();
    return n != nullptr && n->text == text;
}

std::optional<bool> Object::as_bool() const {
    if (const bool* b = std::get_if<bool>(&value_)) return *b;
    return std::nullopt;
}

std::optional<std::int64_t> Object::as_int() const {
    if (const auto* i = std::get_if<std::int64_t>(&value_)) return *i;
    return std::nullopt;
}

std::optional<double> Object::as_number() const {
    if (const auto* i = std::get_if<std::int64_t>(&value_)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&value_)) return *d;
    return std::nullopt;
}

std::optional<Reference> Object::as_reference() const {
    if (const auto* r = std::get_if<Reference>(&value_)) return *r;
    return std::nullopt;
}

const Dict* Object::dict_like() const {
    if (const Dict* d = as_dict()) return d;
    if (const Stream* s = as_stream()) return &s->dict;
    return nullptr;
}

Dict* Object::dict_like() {
    if (Dict* d = as_dict()) return d;
    if (Stream* s = as_stream()) return &s->dict;
    return nullptr;
}

Bytes Object::to_bytes() const {
    Bytes out;
    write_to(out);
    return out;
}

}  // namespace folivant::cos::object
