/*
 * Answers a widget's inherited field entries by walking a chain of dictionaries that starts at the
 * widget and climbs through /Parent, or through the field listing the widget when it names no
 * parent. get() returns the first dictionary's entry along that chain. da() falls back to the
 * form's entry. full_name() joins the /T entries from the top of the chain down. Default
 * appearance strings are lexed as content to find their last Tf. kids_listing walks /Fields and
 * /Kids to supply the listing field that the constructor takes.
 */
#include "pdf/fields/field_entries.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <string>

#include "parser/lexer.hpp"
#include "pdf/edit/text_string.hpp"
#include "pdf/find/font_in_force.hpp"

namespace folivant::pdf::fields {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;

FieldEntries::FieldEntries(const Resolve& resolve, const Dict& widget, const Dict* listing, const Dict* form)
    : resolve_(resolve), form_(form) {
    chain_.push_back(&widget);
    const Dict* at = &widget;
    // At most 64 steps, so the chain holds at most 65 dictionaries. A dictionary already in the
    // chain ends it, which stops a /Parent loop.
    for (std::size_t step = 0; step < max_parent_steps; ++step) {
        const Object* parent = at->get("Parent");
        // The listing is used only for the widget itself. A /Parent that does not resolve to a
        // dictionary ends the chain.
        const Dict* next = parent != nullptr ? resolve_(*parent).dict_like() : (at == &widget ? listing : nullptr);
        if (next == nullptr || std::find(chain_.begin(), chain_.end(), next) != chain_.end()) break;
        chain_.push_back(next);
        at = next;
    }
}

const Object* FieldEntries::get(std::string_view key) const {
    for (const Dict* dict : chain_) {
        // The nearest dictionary holding the key wins even when its value is unusable. A widget
        // whose /FT is a string makes kind() Unknown, whatever its parent says.
        if (const Object* value = dict->get(key)) return &resolve_(*value);
    }
    return nullptr;
}

const Object* FieldEntries::own(std::string_view key) const {
    const Object* value = chain_.front()->get(key);
    return value != nullptr ? &resolve_(*value) : nullptr;
}

const Object* FieldEntries::da() const {
    // The form's /DA is read only when no dictionary of the chain has one.
    if (const Object* own = get("DA")) return own;
    const Object* form = form_ != nullptr ? form_->get("DA") : nullptr;
    return form != nullptr ? &resolve_(*form) : nullptr;
}

std::string FieldEntries::full_name() const {
    std::string name;
    // Walks from the top of the chain down. A field "addr" above a field "name" above a widget
    // without /T gives "addr.name". A /T that is not a string adds no part and no dot.
    for (auto at = chain_.rbegin(); at != chain_.rend(); ++at) {
        const Object* t = (*at)->get("T");
        const auto* partial = t != nullptr ? resolve_(*t).as_string() : nullptr;
        if (partial == nullptr) continue;
        if (!name.empty()) name += '.';
        name += edit::decode_text_string(partial->bytes);
    }
    return name;
}

std::int64_t FieldEntries::flags() const {
    const Object* flags = get("Ff");
    // A value that as_int does not take counts as 0.
    return flags != nullptr ? flags->as_int().value_or(0) : 0;
}

Kind FieldEntries::kind() const {
    const Object* type = get("FT");
    if (type == nullptr) return Kind::Unknown;
    if (type->is_name("Tx")) return Kind::Text;
    if (type->is_name("Ch")) return Kind::Choice;
    if (type->is_name("Sig")) return Kind::Signature;
    if (!type->is_name("Btn")) return Kind::Unknown;
    const std::int64_t bits = flags();
    // The push-button bit is tested first, so a field with both bits set is a push button. Neither
    // bit set gives a check box.
    if ((bits & push_button_flag) != 0) return Kind::PushButton;
    return (bits & radio_flag) != 0 ? Kind::RadioGroup : Kind::CheckBox;
}

namespace {

// The last Tf of a default appearance string whose first operand is a
// name: that name and its size (0 when no number).
std::optional<std::pair<std::string, double>> last_tf(const Object* da) {
    const auto* text = da != nullptr ? da->as_string() : nullptr;
    if (text == nullptr) return std::nullopt;
    // Read as content is read, so that a number is whatever PDF takes for
    // one, and each operator's operands are those since the last.
    parser::lexer::Lexer lexer{cos::as_bytes(text->bytes)};
    // Holds the operands seen since the last operator.
    std::vector<Object> operands;
    std::optional<std::pair<std::string, double>> last;
    while (const auto token = lexer.next_token()) {
        using Kind = parser::lexer::Token::Kind;
        switch (token->kind) {
            case Kind::Integer: operands.emplace_back(token->integer); break;
            case Kind::Real: operands.emplace_back(token->real); break;
            case Kind::Name: operands.emplace_back(cos::object::Name(token->bytes)); break;
            case Kind::Keyword:
                if (token->bytes == "Tf") {
                    // A later Tf replaces an earlier one, so the last one found wins.
                    if (const auto font = find::tf_operands(operands)) last.emplace(std::string(font->name), font->size);
                }
                operands.clear();
                break;
            // Any other token still counts as an operand, through an empty placeholder, so that it
            // takes its place among the operands Tf is given.
            default: operands.emplace_back(); break;
        }
    }
    return last;
}

}  // namespace

double da_size(const Object* da) {
    const auto tf = last_tf(da);
    // A size that is not finite reads as 0, the same as no size.
    return tf && std::isfinite(tf->second) ? tf->second : 0;
}

std::optional<std::string> da_font_name(const Object* da) {
    auto tf = last_tf(da);
    return tf ? std::optional(std::move(tf->first)) : std::nullopt;
}

std::unordered_map<const Dict*, const Dict*> kids_listing(const Resolve& resolve, const Dict& form) {
    std::unordered_map<const Dict*, const Dict*> listing;
    std::vector<const Dict*> stack;
    // Each field is pushed at most once, so a /Kids loop ends.
    std::set<const Dict*> seen;
    const auto push = [&](const Object& item) {
        const Dict* dict = resolve(item).dict_like();
        if (dict != nullptr && seen.insert(dict).second) stack.push_back(dict);
    };
    const Object* fields = form.get("Fields");
    if (const Array* roots = fields != nullptr ? resolve(*fields).as_array() : nullptr) {
        for (const Object& root : *roots) push(root);
    }
    while (!stack.empty()) {
        const Dict* field = stack.back();
        stack.pop_back();
        const Object* kids = field->get("Kids");
        const Array* array = kids != nullptr ? resolve(*kids).as_array() : nullptr;
        if (array == nullptr) continue;
        for (const Object& kid : *array) {
            const Dict* dict = resolve(kid).dict_like();
            if (dict == nullptr) continue;
            // Only kids without /Parent are mapped. emplace keeps the first field the walk reaches
            // for a widget that two fields list.
            if (!dict->contains_key("Parent")) listing.emplace(dict, field);
            push(kid);
        }
    }
    return listing;
}

}  // namespace folivant::pdf::fields
