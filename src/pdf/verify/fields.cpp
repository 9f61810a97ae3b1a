/*
 * Finds the form's signature fields and gives each its full name, made by joining the partial /T
 * names on the path from its top-level field with '.'. It also maps object numbers to the partial
 * names of the objects whose /V refers to them. list_signature_fields makes one FieldWalk and
 * passes it to collect_sig_fields for each top-level field, so all trees share one visited set and
 * one name budget. The tree walk uses its own stack instead of recursion.
 */
#include "pdf/verify/fields.hpp"

#include "cos/utf8.hpp"

namespace folivant::pdf::verify {

namespace {

using cos::object::Dict;
using cos::object::Object;

// A reference not yet followed by this walk; anything else passes.
bool first_visit(const Object& object, FieldWalk& walk) {
    const auto ref = object.as_reference();
    return !ref || walk.followed.insert(ref->num).second;
}

}  // namespace

void collect_sig_fields(const parser::reader::PdfReader& reader, const Object& field, std::string_view parent_name,
                        std::vector<SignatureField>& out, FieldWalk& walk) {
    // Names live in `names`; a pending node points at its parent's.
    struct Pending {
        const Object* node;
        std::size_t parent;
    };
    // names[0] holds the parent name, and each pending node stores an index into names, so
    // siblings share one copy of their parent's name.
    std::vector<std::string> names{std::string(parent_name)};
    std::vector<Pending> pending{{&field, 0}};
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        if (!first_visit(*next.node, walk)) continue;
        const Dict* dict = reader.resolve(*next.node).as_dict();
        if (dict == nullptr) continue;

        // A node without a string /T keeps its parent's index, so a kid with no partial name
        // reports its parent's full name.
        std::size_t name = next.parent;
        const Object* partial = dict->get("T");
        if (const auto* text = partial != nullptr ? reader.resolve(*partial).as_string() : nullptr) {
            const std::string& parent = names[next.parent];
            // Example: parent "form" with /T "sig1" gives "form.sig1"; at top level, where the
            // parent is "", it gives just "sig1".
            std::string full = parent.empty() ? cos::utf8::lossy(text->bytes)
                                              : parent + "." + cos::utf8::lossy(text->bytes);
            // Running out ends this tree's walk, and later top-level fields start with the same
            // depleted budget.
            if (full.size() > walk.name_budget) return;
            walk.name_budget -= full.size();
            names.push_back(std::move(full));
            name = names.size() - 1;
        }

        const Object* type = dict->get("FT");
        if (type != nullptr && reader.resolve(*type).is_name("Sig")) {
            // The copy stored in out is charged again.
            if (names[name].size() > walk.name_budget) return;
            walk.name_budget -= names[name].size();
            out.push_back({names[name], dict->contains_key("V"), dict});
        }

        const Object* kids_entry = dict->get("Kids");
        // The /Kids reference is recorded too, so two fields that share one /Kids array expand it
        // once.
        if (kids_entry == nullptr || !first_visit(*kids_entry, walk)) continue;
        if (const auto* kids = reader.resolve(*kids_entry).as_array()) {
            // Pushed in reverse so the stack pops them first to last, keeping document order.
            for (auto kid = kids->rbegin(); kid != kids->rend(); ++kid) pending.push_back({&*kid, name});
        }
    }
}

std::vector<SignatureField> list_signature_fields(const parser::reader::PdfReader& reader) {
    std::vector<SignatureField> out;
    const auto root = reader.root();
    if (!root) return out;
    const Object* form_entry = (*root)->get("AcroForm");
    const Dict* form = form_entry != nullptr ? reader.resolve(*form_entry).as_dict() : nullptr;
    const Object* fields_entry = form != nullptr ? form->get("Fields") : nullptr;
    const auto* fields = fields_entry != nullptr ? reader.resolve(*fields_entry).as_array() : nullptr;
    if (fields == nullptr) return out;
    FieldWalk walk;
    for (const Object& field : *fields) collect_sig_fields(reader, field, "", out, walk);
    return out;
}

std::unordered_map<std::uint32_t, std::vector<std::string>> field_names_by_value(
    const parser::reader::PdfReader& reader) {
    std::unordered_map<std::uint32_t, std::vector<std::string>> out;
    // /V must be a direct reference and /T a direct string, because neither is resolved.
    for (const auto& [num, object] : reader.objects) {
        const Dict* dict = object.as_dict();
        if (dict == nullptr) continue;
        const Object* value = dict->get("V");
        const Object* partial = dict->get("T");
        const auto ref = value != nullptr ? value->as_reference() : std::nullopt;
        const auto* text = partial != nullptr ? partial->as_string() : nullptr;
        if (ref && text != nullptr) out[ref->num].push_back(cos::utf8::lossy(text->bytes));
    }
    return out;
}

}  // namespace folivant::pdf::verify
