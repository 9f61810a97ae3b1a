#pragma once
// The in-memory PDF object model: a plain value tree. An object owns its
// children outright; indirect objects are tied together only by Reference
// values that the holder of the numbered objects resolves.

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "cos/bytes.hpp"
#include "cos/name.hpp"
#include "cos/string.hpp"

namespace folivant::cos::object {

using name::Name;
using string::PdfString;

struct Null {
    bool operator==(const Null&) const = default;
};

struct Reference {
    std::uint32_t num = 0;
    std::uint16_t gen = 0;
    bool operator==(const Reference&) const = default;
};

class Object;
struct DictEntry;

using Array = std::vector<Object>;

// An insertion-ordered dictionary. Lookups are linear: PDF dictionaries are
// small, and the order is the order of serialisation.
class Dict {
public:
    std::vector<DictEntry> entries;

    // The value of the first entry named `key`, never following references.
    const Object* get(std::string_view key) const;
    Object* get_mut(std::string_view key);
    bool contains_key(std::string_view key) const;

    // Replaces the value of an existing entry where it stands, or appends.
    void set(Name key, Object value);
    Dict with(Name key, Object value) &&;
    std::optional<Object> remove(std::string_view key);

    std::size_t size() const;
    bool empty() const;
    auto begin() const { return entries.begin(); }
    auto end() const { return entries.end(); }
    auto begin() { return entries.begin(); }
    auto end() { return entries.end(); }

    bool operator==(const Dict& other) const;
};

struct Stream {
    Dict dict;
    Bytes data;  // still encoded by the filters the dictionary names

    bool operator==(const Stream&) const = default;
};

enum class Kind : std::uint8_t {
    Null, Bool, Integer, Real, Name, String, Array, Dict, Stream, Reference
};

class Object {
public:
    using Value = std::variant<Null, bool, std::int64_t, double, Name, PdfString, Array,
                               Dict, Stream, Reference>;

    // Defined after DictEntry: clang instantiates the variant's members at
    // each constructor's definition, and they need DictEntry complete.
    Object();
    Object(Null);
    Object(bool b);
    template <typename I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
    Object(I i);
    Object(double d);
    Object(Name n);
    Object(PdfString s);
    Object(Array a);
    Object(Dict d);
    Object(Stream s);
    Object(Reference r);
    // A C string would silently become a Bool; say Name or PdfString instead.
    Object(const char*) = delete;

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    const Value& value() const { return value_; }
    Value& value() { return value_; }

    bool is_null() const { return kind() == Kind::Null; }
    bool is_name(std::string_view text) const;

    std::optional<bool> as_bool() const;
    std::optional<std::int64_t> as_int() const;
    // An integer or a real, as a double.
    std::optional<double> as_number() const;
    std::optional<Reference> as_reference() const;
    const Name* as_name() const { return std::get_if<Name>(&value_); }
    const PdfString* as_string() const { return std::get_if<PdfString>(&value_); }
    const Array* as_array() const { return std::get_if<Array>(&value_); }
    Array* as_array() { return std::get_if<Array>(&value_); }
    const Dict* as_dict() const { return std::get_if<Dict>(&value_); }
    Dict* as_dict() { return std::get_if<Dict>(&value_); }
    const Stream* as_stream() const { return std::get_if<Stream>(&value_); }
    Stream* as_stream() { return std::get_if<Stream>(&value_); }
    // A dictionary, or the dictionary of a stream.
    const Dict* dict_like() const;
    Dict* dict_like();

    // Structural equality without resolving references: kinds must match,
    // reals compare as IEEE doubles, dictionaries compare in entry order.
    bool operator==(const Object& other) const { return value_ == other.value_; }

    // Canonical serialisation: the same object always yields the same bytes.
    void write_to(Bytes& out) const;
    Bytes to_bytes() const;

private:
    Value value_;
};

struct DictEntry {
    Name key;
    Object value;
    bool operator==(const DictEntry&) const = default;
};

inline bool Dict::operator==(const Dict& other) const { return entries == other.entries; }

inline std::size_t Dict::size() const { return entries.size(); }
inline bool Dict::empty() const { return entries.empty(); }

inline Object::Object() = default;
inline Object::Object(Null) {}
inline Object::Object(bool b) : value_(b) {}
template <typename I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
inline Object::Object(I i) : value_(static_cast<std::int64_t>(i)) {}
inline Object::Object(double d) : value_(d) {}
inline Object::Object(Name n) : value_(std::move(n)) {}
inline Object::Object(PdfString s) : value_(std::move(s)) {}
inline Object::Object(Array a) : value_(std::move(a)) {}
inline Object::Object(Dict d) : value_(std::move(d)) {}
inline Object::Object(Stream s) : value_(std::move(s)) {}
inline Object::Object(Reference r) : value_(r) {}

}  // namespace folivant::cos::object
