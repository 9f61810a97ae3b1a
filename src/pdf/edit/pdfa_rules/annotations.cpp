/*
 * Checks annotations, appearance dictionaries and the interactive form. Each annotation must be a
 * kind its part allows and carry a normal appearance where one is needed, and its flags are set to
 * print and never hide. The form must hold no XFA and loses NeedAppearances, and field parent
 * chains must end. Annotations push their action, appearance and file specification onto the walk,
 * and the form pushes its default resources and field tree. A cache kept across calls holds each
 * field's answer on its parent chain.
 */
#include "pdf/edit/pdfa_rules/annotations.hpp"

#include "pdf/edit/pdfa_rules/actions.hpp"
#include "pdf/edit/pdfa_rules/graphics.hpp"

namespace folivant::pdf::edit::pdfa_rules {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;

constexpr std::int64_t print_flag = 4;
constexpr std::int64_t hiding_flags = 1 | 2 | 32 | 256;  // Invisible, Hidden, NoView, ToggleNoView

// The annotation kinds of PDF 1.4, which PDF/A-1 allows, and those later
// parts add; multimedia, 3D and kinds of no standard are never allowed.
constexpr std::string_view annotations_1[] = {"Text",      "Link",      "FreeText",  "Line",     "Square",
                                              "Circle",    "Polygon",   "PolyLine",  "Highlight", "Underline",
                                              "Squiggly",  "StrikeOut", "Stamp",     "Ink",       "Popup",
                                              "Widget",    "PrinterMark", "TrapNet"};
constexpr std::string_view annotations_2[] = {"Caret", "FileAttachment", "Watermark", "Redact"};

}  // namespace

void AnnotationRules::on_catalog(const Dict& catalog) {
    if (walk_.chains().boolean(catalog.get("NeedsRendering")) == true) walk_.refuse("an XFA form", "the catalog");
}

void AnnotationRules::on_annotation(const Dict& annotation, std::uint32_t holder) {
    const auto found = walk_.name_of(annotation.get("Subtype"));
    if (found && annotation.contains_key("Rect")) {
        check_annotation(annotation, *found, holder);
        // Printed, and never hidden.
        const Object* flags = annotation.get("F");
        const std::int64_t old = walk_.chains().integer(flags).value_or(0);
        // For example /F 2 (Hidden) gives (2 | 4) & ~291 = 4; a missing or non-integer /F counts
        // as 0 and gives 4.
        const std::int64_t wanted = (old | print_flag) & ~hiding_flags;
        // The key is written only when missing or not already the wanted value.
        if (flags == nullptr || flags->as_int() != wanted) walk_.set_key(holder, annotation, "F", wanted);
    }
    check_additional_actions(walk_, annotation, holder);
    // In part 1, an annotation failing plain_opacity is refused for transparency.
    if (walk_.part() == 1 && !plain_opacity(walk_, annotation)) refuse_transparency(walk_, holder);
    walk_.push(annotation.get("A"), Role::Action, holder);
    walk_.push(annotation.get("AP"), Role::Appearance, holder);
    walk_.push(annotation.get("FS"), Role::FileSpec, holder);
    // A missing subtype compares unequal, so only widgets have their parents checked here.
    if (found == "Widget") check_parents(annotation, holder);
}

void AnnotationRules::check_annotation(const Dict& dict, std::string_view subtype, std::uint32_t num) {
    const std::uint8_t part = walk_.part();
    // Every part allows the PDF 1.4 kinds; part 2 on adds annotations_2, and part 4 on adds
    // /Projection.
    const bool known = one_of(subtype, annotations_1) || (part >= 2 && one_of(subtype, annotations_2)) ||
                       (part >= 4 && subtype == "Projection");
    if (!known) {
        walk_.refuse("an annotation of a kind PDF/A does not allow (/" + std::string(subtype) + ")",
                     PlanWalk::object(num));
    }
    const Dict* ap = walk_.dict_at(dict.get("AP"));
    // A stream, or a dictionary of streams by state.
    const Object* normal = ap != nullptr ? walk_.resolved(ap->get("N")) : nullptr;
    const bool has_normal = normal != nullptr && normal->dict_like() != nullptr;
    // Part 1 needs an appearance for widgets only; later parts need one for every kind but Popup,
    // Link and zero-sized ones. An /AP without a dictionary-like /N is refused whatever the kind,
    // so a Link with an empty /AP fails.
    const bool needs = part == 1 ? subtype == "Widget" : subtype != "Popup" && subtype != "Link" && !zero_sized(dict);
    if ((needs || ap != nullptr) && !has_normal) {
        walk_.refuse(subtype == "Widget" ? "a form field without an appearance" : "an annotation without an appearance",
                     PlanWalk::object(num));
    }
}

// A /Rect that is no array, or holds other than four numbers, counts as sized; [10 10 10 50] has
// no width and is zero-sized.
bool AnnotationRules::zero_sized(const Dict& annotation) const {
    const Array* rect = walk_.array_at(annotation.get("Rect"));
    if (rect == nullptr) return false;
    const auto numbers = walk_.chains().numbers(*rect);
    return numbers.size() == 4 && (numbers[0] == numbers[2] || numbers[1] == numbers[3]);
}

void AnnotationRules::on_appearance(const Object& value, const Dict& appearance, std::uint32_t holder) {
    // An appearance that is itself a stream is left as it is.
    if (value.as_stream() != nullptr) return;
    // Down and rollover appearances go, leaving only /N.
    walk_.remove_key(holder, appearance, "D");
    walk_.remove_key(holder, appearance, "R");
    const Object* normal = appearance.get("N");
    const Object* object = walk_.resolved(normal);
    if (object == nullptr) return;
    // /N is one stream or a dictionary of streams by state, each read as a form.
    if (object->as_stream() != nullptr) {
        walk_.push(normal, Role::Form, holder);
    } else {
        walk_.push_values(normal, Role::Form, holder);
    }
}

void AnnotationRules::on_form_dictionary(const Dict& form, std::uint32_t holder) {
    if (form.contains_key("XFA")) walk_.refuse("an XFA form", PlanWalk::object(holder));
    walk_.remove_key(holder, form, "NeedAppearances");
    walk_.push(form.get("DR"), Role::Resources, holder);
    walk_fields(form.get("Fields"), holder);
}

// The field tree: each field's additional actions and chain of parents.
void AnnotationRules::walk_fields(const Object* fields, std::uint32_t holder) {
    // Each node of the tree, from /Fields down, has its /AA and its parent chain checked.
    walk_.walk_kids(nullptr, fields, holder, "a form field tree that contains itself", fields_seen_,
                    [&](const Dict& node, std::uint32_t at) {
                        check_additional_actions(walk_, node, at);
                        check_parents(node, at);
                    });
}

// A field's chain of parents must come to an end. Each field's answer is
// kept, so that the chains of a document are walked once.
void AnnotationRules::check_parents(const Dict& start, std::uint32_t holder) {
    std::vector<const Dict*> chain;
    std::unordered_set<const Dict*> in_chain;
    bool ends = true;
    // The climb ends at a node whose /Parent is no dictionary.
    for (const Dict* node = &start; node != nullptr; node = walk_.dict_at(node->get("Parent"))) {
        // A node already answered gives its answer to the whole chain climbed so far.
        if (const auto known = parents_end_.find(node); known != parents_end_.end()) {
            ends = known->second;
            break;
        }
        // Meeting a node twice in one climb means a loop.
        if (!in_chain.insert(node).second) {
            ends = false;
            break;
        }
        chain.push_back(node);
    }
    // emplace keeps earlier answers. Every node climbed shares the result, so a field that only
    // leads into a loop is marked as not ending too.
    for (const Dict* node : chain) parents_end_.emplace(node, ends);
    if (!ends) walk_.refuse("a form field tree that contains itself", PlanWalk::object(holder));
}

}  // namespace folivant::pdf::edit::pdfa_rules
