// Flattening: each widget of the pages drawn into its page as a form
// XObject at its rectangle, as viewers draw it (its normal appearance, or
// the one its field's value calls for), every widget taken out of the
// pages' annotations, the field tree deleted and the form dropped.

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "cos/serialize.hpp"
#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/form/form_ops.hpp"
#include "pdf/edit/form/widget_drawing.hpp"
#include "pdf/edit/stamp/fixed.hpp"
#include "pdf/edit/stamp/stamp_ops.hpp"
#include "pdf/fields/value_appearance.hpp"
#include "pdf/resolve.hpp"

namespace folivant::pdf::edit {

FormMembers::FormMembers(const EditableDoc& doc, std::optional<std::uint32_t> form)
    : objects_(doc.objects), others_(doc.pages.begin(), doc.pages.end()) {
    others_.insert(doc.root);
    others_.insert(doc.pages_root);
    if (form) others_.insert(*form);
}

const cos::object::Dict* FormMembers::field_or_widget(std::uint32_t num) const {
    const auto it = objects_.find(num);
    const cos::object::Dict* dict = it != objects_.end() ? it->second.as_dict() : nullptr;
    if (dict == nullptr || others_.contains(num)) return nullptr;
    const cos::object::Object* type = entry_of(objects_, *dict, "Type");
    if (type != nullptr && !type->is_name("Annot")) return nullptr;
    const cos::object::Object* subtype = entry_of(objects_, *dict, "Subtype");
    if (subtype != nullptr && !subtype->is_name("Widget")) return nullptr;
    return dict;
}

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;

// A field or widget by what it holds: a field type, a name or the widget
// subtype.
bool names_field_or_widget(const ObjectMap& objects, const Dict& dict) {
    if (dict.contains_key("FT") || dict.contains_key("T")) return true;
    const Object* subtype = entry_of(objects, dict, "Subtype");
    return subtype != nullptr && subtype->is_name("Widget");
}

// The objects of the field tree, reached from the roots through /Kids,
// that are fields or widgets by what they hold, or whose /Kids lead to
// one: once each, in visit order. Whatever else a /Kids names (a font
// dictionary, the information dictionary) is no part of the form and
// stays.
std::vector<std::uint32_t> field_tree_objects(const ObjectMap& objects, const FormMembers& members,
                                              const Dict& acro_form) {
    std::vector<std::uint32_t> stack = form_roots(objects, acro_form);
    std::vector<std::uint32_t> order;
    std::set<std::uint32_t> visited;
    std::vector<std::uint32_t> found;  // fields and widgets by what they hold
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> listed_by;  // kid -> the objects listing it
    while (!stack.empty()) {
        const std::uint32_t num = stack.back();
        stack.pop_back();
        if (!visited.insert(num).second) continue;
        const Dict* dict = members.field_or_widget(num);
        if (dict == nullptr) continue;
        order.push_back(num);
        if (names_field_or_widget(objects, *dict)) found.push_back(num);
        if (const Array* kids = array_entry(objects, *dict, "Kids")) {
            for (const std::uint32_t kid : references_in(objects, *kids)) {
                listed_by[kid].push_back(num);
                stack.push_back(kid);
            }
        }
    }
    // Upwards from each field or widget: what lists one leads to one.
    std::set<std::uint32_t> taken(found.begin(), found.end());
    while (!found.empty()) {
        const std::uint32_t num = found.back();
        found.pop_back();
        const auto it = listed_by.find(num);
        if (it == listed_by.end()) continue;
        for (const std::uint32_t parent : it->second) {
            if (taken.insert(parent).second) found.push_back(parent);
        }
    }
    std::erase_if(order, [&](std::uint32_t num) { return !taken.contains(num); });
    return order;
}

// The numbers of an array of exactly `count` numbers, the array and each
// number read through its references.
std::optional<std::vector<double>> numbers_of(const ObjectMap& objects, const Dict& dict, std::string_view key,
                                              std::size_t count) {
    const Array* array = array_entry(objects, dict, key);
    if (array == nullptr || array->size() != count) return std::nullopt;
    const Resolve resolve = resolver(objects);
    std::vector<double> numbers;
    numbers.reserve(count);
    for (const Object& item : *array) {
        const auto number = resolve(item).as_number();
        if (!number || !std::isfinite(*number)) return std::nullopt;
        numbers.push_back(*number);
    }
    return numbers;
}

// The appearance's box as its /Matrix places it (the bounding box of the
// four mapped corners); the unit square when it has no usable /BBox.
std::array<double, 4> placed_bbox(const ObjectMap& objects, std::uint32_t appearance) {
    const Dict* dict = dict_at(objects, appearance);
    const auto bbox = dict != nullptr ? numbers_of(objects, *dict, "BBox", 4) : std::nullopt;
    if (!bbox) return {0, 0, 1, 1};
    const auto matrix =
        numbers_of(objects, *dict, "Matrix", 6).value_or(std::vector<double>{1, 0, 0, 1, 0, 0});
    const auto& b = *bbox;
    const auto& m = matrix;
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const auto& [x, y] : {std::pair{b[0], b[1]}, {b[2], b[1]}, {b[0], b[3]}, {b[2], b[3]}}) {
        const double px = m[0] * x + m[2] * y + m[4];
        const double py = m[1] * x + m[3] * y + m[5];
        x0 = std::min(x0, px);
        y0 = std::min(y0, py);
        x1 = std::max(x1, px);
        y1 = std::max(y1, py);
    }
    return {x0, y0, x1, y1};
}

// A scale with four decimals, or with as many more as keep seven of its
// digits: a box of a million units fitted to 228 points is drawn 228
// points wide, not 200.
void put_scale(std::string& out, double value) {
    const double magnitude = std::abs(value);
    int decimals = 4;
    if (magnitude > 0 && std::isfinite(magnitude)) {
        const double wanted = 6 - std::floor(std::log10(magnitude));
        decimals = static_cast<int>(std::clamp(wanted, 4.0, 20.0));
    }
    const std::size_t start = out.size();
    put_fixed(out, value, decimals);
    // The decimals past the fourth that add nothing go.
    const std::size_t point = out.find('.', start);
    if (point == std::string::npos) return;
    std::size_t end = out.size();
    while (end > point + 5 && out[end - 1] == '0') --end;
    out.resize(end);
}

// "q sx 0 0 sy tx ty cm /name Do Q": the appearance's placed box fitted to
// the widget's rectangle.
void put_placement(std::string& out, const std::array<double, 4>& rect, const std::array<double, 4>& box,
                   std::string_view name) {
    const double bw = box[2] - box[0];
    const double bh = box[3] - box[1];
    const double sx = std::abs(bw) > 1e-6 ? (rect[2] - rect[0]) / bw : 1.0;
    const double sy = std::abs(bh) > 1e-6 ? (rect[3] - rect[1]) / bh : 1.0;
    out += "q ";
    put_scale(out, sx);
    out += " 0 0 ";
    put_scale(out, sy);
    out += ' ';
    put_fixed_list(out, {rect[0] - sx * box[0], rect[1] - sy * box[1]}, 2);
    out += " cm /";
    out += name;
    out += " Do Q\n";
}

// The page's /Annots: an array, written into the page or referred to.
const Array* page_annots(const ObjectMap& objects, std::uint32_t page) {
    const Dict* dict = dict_at(objects, page);
    return dict != nullptr ? array_entry(objects, *dict, "Annots") : nullptr;
}

// The page's XObject names as its effective resources bind them.
const Dict* page_xobjects(const ObjectMap& objects, std::uint32_t page) {
    const Dict* resources = EditableDoc::page_resources_dict(objects, page);
    return resources != nullptr ? dict_entry(objects, *resources, "XObject") : nullptr;
}

// Names the appearances drawn on one page: "FmFlat{n}" for the n-th, or its
// first free variant (_1, _2, ...) when the page already binds the name to
// another object. One pass over the page's names, so that a page with many
// widgets or resources costs no more than its size.
class FlatNames {
public:
    FlatNames(const ObjectMap& objects, std::uint32_t page) {
        if (const Dict* names = page_xobjects(objects, page)) {
            for (const auto& entry : *names) {
                const auto ref = entry.value.as_reference();
                bound_.emplace(entry.key.text, ref ? std::optional(ref->num) : std::nullopt);
            }
        }
    }

    // The name for the appearance; `fresh` when the page does not bind it yet.
    std::string take(std::size_t counter, std::uint32_t appearance, bool& fresh) {
        const std::string base = "FmFlat" + std::to_string(counter);
        for (std::size_t k = 0;; ++k) {
            std::string name = k == 0 ? base : base + "_" + std::to_string(k);
            const auto it = bound_.find(name);
            if (it == bound_.end()) {
                bound_.emplace(name, appearance);
                fresh = true;
                return name;
            }
            if (it->second == appearance) {
                fresh = false;
                return name;
            }
        }
    }

private:
    std::unordered_map<std::string, std::optional<std::uint32_t>> bound_;
};

// The page's resources with the new names added to its XObject dictionary,
// set once.
void add_xobjects(EditableDoc& doc, std::uint32_t page,
                  const std::vector<std::pair<std::string, std::uint32_t>>& fresh) {
    const Dict* effective = EditableDoc::page_resources_dict(doc.objects, page);
    Dict resources = effective != nullptr ? *effective : Dict();
    const Dict* existing = page_xobjects(doc.objects, page);
    Dict names = existing != nullptr ? *existing : Dict();
    for (const auto& [name, appearance] : fresh) {
        names.entries.push_back({cos::object::Name(name), cos::object::Reference{appearance, 0}});
    }
    resources.set(cos::object::Name("XObject"), std::move(names));
    set_page_key(doc, page, "Resources", std::move(resources));
}

// An appearance stream may leave out /Subtype, as a widget's appearance is
// a form by its place; drawn from a page's resources it must say so.
void mark_as_form(ObjectMap& objects, std::uint32_t appearance) {
    cos::object::Stream* stream = objects.at(appearance).as_stream();
    if (!stream->dict.contains_key("Subtype")) {
        stream->dict.set(cos::object::Name("Subtype"), cos::object::Name("Form"));
    }
}

// The number of the catalog's /AcroForm when it refers to one.
std::optional<std::uint32_t> form_number(const EditableDoc& doc) {
    const Dict* catalog = dict_at(doc.objects, doc.root);
    const Object* form = catalog != nullptr ? catalog->get("AcroForm") : nullptr;
    return form != nullptr ? resolved_number(doc.objects, *form) : std::nullopt;
}

// The annotation's dictionary when it is a widget flattening may take: a
// reference (standing for object `num`) to a field or widget
// (FormMembers), or a widget written directly into /Annots.
const Dict* widget_of(const ObjectMap& objects, const FormMembers& members, const Object& element,
                      std::optional<std::uint32_t> num) {
    const Dict* dict = num ? members.field_or_widget(*num) : element.as_dict();
    const Object* subtype = dict != nullptr ? entry_of(objects, *dict, "Subtype") : nullptr;
    return subtype != nullptr && subtype->is_name("Widget") ? dict : nullptr;
}

// A page's annotations once flattened, and the widgets drawn into it.
struct FlatPage {
    std::uint32_t page = 0;
    Array keep;
    std::vector<std::pair<std::array<double, 4>, Shown>> drawn;  // rectangle, appearance
};

}  // namespace

std::expected<void, FormError> EditableDoc::flatten_forms() {
    // A widget a redaction took away may still be listed on a page that
    // shares it: it must not be drawn there.
    drop_unreached();
    const FormMembers members(*this, form_number(*this));
    const Dict* form = acro_form_of(*this);
    const auto tree = form != nullptr ? field_tree_objects(objects, members, *form) : std::vector<std::uint32_t>{};
    const std::set<std::uint32_t> in_tree(tree.begin(), tree.end());
    WidgetDrawing drawing(*this, pdfa);
    const Resolve resolve = resolver(objects);

    // Every page is worked out before any changes, so that a refusal
    // leaves the document as it was.
    std::vector<FlatPage> flat;
    for (const std::uint32_t page : pages) {
        const Array* annots = page_annots(objects, page);
        if (annots == nullptr) continue;
        FlatPage& out = flat.emplace_back(FlatPage{page, {}, {}});
        for (const Object& element : *annots) {
            const auto num = resolved_number(objects, element);
            const Dict* widget = widget_of(objects, members, element, num);
            if (widget == nullptr) {
                // Field objects are deleted below: their entries go too.
                if (!num || !in_tree.contains(*num)) out.keep.push_back(element);
                continue;
            }
            // Every widget leaves the page; those viewers draw become its
            // content.
            if (fields::hidden(resolve, *widget)) continue;
            const auto rect = fields::widget_rect(resolve, *widget);
            if (!rect) continue;
            auto shown = drawing.appearance(num, *widget);
            if (!shown) return std::unexpected(std::move(shown.error()));
            if (*shown) out.drawn.emplace_back(*rect, **shown);
        }
    }

    const std::vector<std::uint32_t> made = drawing.store();
    for (FlatPage& out : flat) {
        std::string lines;
        FlatNames flat_names(objects, out.page);
        std::vector<std::pair<std::string, std::uint32_t>> fresh;
        for (std::size_t i = 0; i < out.drawn.size(); ++i) {
            const auto& [rect, shown] = out.drawn[i];
            const std::uint32_t appearance = shown.made ? made[*shown.made] : shown.stored;
            mark_as_form(objects, appearance);
            bool is_fresh = false;
            std::string name = flat_names.take(i, appearance, is_fresh);
            put_placement(lines, rect, placed_bbox(objects, appearance), name);
            if (is_fresh) fresh.emplace_back(std::move(name), appearance);
        }
        if (!out.drawn.empty()) {
            append_content(out.page, bytes_of(lines));
            if (!fresh.empty()) add_xobjects(*this, out.page, fresh);
        }
        set_page_key(*this, out.page, "Annots", std::move(out.keep));
    }

    for (const std::uint32_t num : tree) objects.erase(num);
    const auto catalog = objects.find(root);
    if (catalog != objects.end()) {
        if (Dict* dict = catalog->second.as_dict()) dict->remove("AcroForm");
    }
    return {};
}

}  // namespace folivant::pdf::edit
