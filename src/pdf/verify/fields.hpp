#pragma once
// Signature fields of the interactive form: the listing of every one with
// its full name, and the partial name of the field that holds a given
// signature dictionary.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cos/object.hpp"
#include "parser/reader/reader.hpp"

namespace folivant::pdf::verify {

struct SignatureField {
    std::string name;        // partial names from the root down, joined with '.'
    bool is_signed = false;  // the field has a /V entry
    const cos::object::Dict* dict = nullptr;  // the field itself, within the reader
};

// What one listing shares across the walks of its top-level fields, so that
// no field tree is walked twice and no file can make it build names without
// end.
struct FieldWalk {
    // Every reference followed (to a field or to a /Kids array): a field tree
    // that loops back on itself ends where it meets itself.
    std::unordered_set<std::uint32_t> followed;
    // Bytes of names the walk may still build; when they run out it stops.
    std::size_t name_budget = std::size_t{64} << 20;
};

// Appends every signature field (own /FT /Sig) in the tree under `field`,
// in document order, parents before their kids.
void collect_sig_fields(const parser::reader::PdfReader& reader, const cos::object::Object& field,
                        std::string_view parent_name, std::vector<SignatureField>& out, FieldWalk& walk);

// The signature fields under the catalog's /AcroForm /Fields, in order;
// empty when the file has no form.
std::vector<SignatureField> list_signature_fields(const parser::reader::PdfReader& reader);

// For each object number, the partial names (/T, a direct string, as
// UTF-8) of the objects whose /V refers to it, in number order.
std::unordered_map<std::uint32_t, std::vector<std::string>> field_names_by_value(
    const parser::reader::PdfReader& reader);

}  // namespace folivant::pdf::verify
