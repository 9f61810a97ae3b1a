// Redaction of one page: rewrite its content, prune its resources and
// annotations, and paint the rectangles black. Only the page is read and
// changed; what no longer reaches is let go of when the document is next
// written (see edit/unreached.hpp).

#include "pdf/redact/redact.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "cos/serialize.hpp"
#include "graphics/number.hpp"
#include "pdf/edit/field_prune.hpp"
#include "pdf/edit/stamp/stamp_ops.hpp"
#include "pdf/redact/borrowed.hpp"
#include "pdf/redact/button_states.hpp"
#include "pdf/redact/page_content.hpp"
#include "pdf/redact/properties.hpp"

namespace folivant::pdf::redact {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;
using cos::object::Reference;
using edit::EditableDoc;

const Dict* dict_of(const EditableDoc& doc, std::uint32_t num) {
    const auto it = doc.objects.find(num);
    return it != doc.objects.end() ? it->second.dict_like() : nullptr;
}

// The XObjects in `dropped` leave the page's resources; the save lets them
// go from other resources too when nothing draws them any more.
// The resources are copied once for all the names, so that a page drawing
// thousands of XObjects under the box costs what its dictionary holds.
void drop_xobjects(EditableDoc& doc, std::uint32_t page, const std::set<std::string>& dropped) {
    if (dropped.empty()) return;
    const Dict* effective = EditableDoc::page_resources_dict(doc.objects, page);
    Dict resources = effective != nullptr ? *effective : Dict();
    const Dict* existing = look_up_dict(doc.objects, resources.get("XObject"));
    Dict xobjects = existing != nullptr ? *existing : Dict();
    std::erase_if(xobjects.entries, [&](const cos::object::DictEntry& entry) {
        if (!dropped.contains(entry.key.text)) return false;
        if (const auto ref = entry.value.as_reference()) doc.undrawn.insert(ref->num);
        return true;
    });
    resources.set("XObject", std::move(xobjects));
    edit::set_page_key(doc, page, "Resources", std::move(resources));
}

// The XObjects a redaction takes out of the page's resources: those whose
// drawing was removed, and what forms without resources of their own
// drawn under a rectangle named through the page's, unless the page still
// draws them, or content that paints with the page's resources and stays
// (forms, glyphs, patterns, soft masks, the appearances of `annotations`)
// names them. When that content cannot be read, nothing goes.
std::set<std::string> dropped_xobjects(const EditableDoc& doc, const Dict* resources, const Rewritten& rewritten,
                                       const std::vector<const Dict*>& annotations) {
    std::set<std::string> gone;
    for (const std::string& name : rewritten.removed) {
        if (!rewritten.kept.contains(name)) gone.insert(name);
    }
    if (gone.empty()) return gone;
    gone.merge(names_through(doc.objects, resources, gone));
    const auto borrowed = borrowed_names(doc.objects, resources, rewritten.kept, annotations);
    if (!borrowed) return {};
    std::erase_if(gone, [&](const std::string& name) { return rewritten.kept.contains(name) || borrowed->contains(name); });
    return gone;
}

// The annotation's /Rect as a box, when it is four numbers.
std::optional<std::array<double, 4>> annotation_box(const EditableDoc& doc, const Dict& annotation) {
    const Array* rect = look_up_array(doc.objects, annotation.get("Rect"));
    if (rect == nullptr || rect->size() != 4) return std::nullopt;
    std::array<double, 4> v{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto n = (*rect)[i].as_number();
        if (!n) return std::nullopt;
        v[i] = *n;
    }
    return std::array<double, 4>{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]),
                                 std::max(v[1], v[3])};
}

bool parent_in(const Dict& annotation, const std::set<std::uint32_t>& removed) {
    const Object* parent = annotation.get("Parent");
    const auto ref = parent != nullptr ? parent->as_reference() : std::nullopt;
    return ref && removed.contains(ref->num);
}

// What a redaction does to the page's annotations, worked out before the
// document changes: the elements of its /Annots that stay (with their
// dictionaries, null for one that is not read) and the numbers of those
// that go.
struct AnnotationCut {
    Array kept;
    std::vector<const Dict*> kept_dicts;
    std::set<std::uint32_t> removed;
    bool changed = false;
};

// The annotations that meet a rectangle go, with the pop-ups that belong
// to them.
AnnotationCut cut_annotations(const EditableDoc& doc, std::uint32_t page, const std::vector<Rect>& rects) {
    AnnotationCut cut;
    const Dict* dict = dict_of(doc, page);
    const Array* annots = dict != nullptr ? look_up_array(doc.objects, dict->get("Annots")) : nullptr;
    if (annots == nullptr) return cut;
    Array kept;
    std::vector<const Dict*> kept_dicts;
    for (const Object& element : *annots) {
        // One that an earlier redaction took away (from a page sharing it)
        // is gone already: it stays as a reference to nothing.
        const auto ref = element.as_reference();
        const Object* found = ref && doc.withdrawn.contains(ref->num) ? nullptr : look_up(doc.objects, element);
        const Dict* annotation = found != nullptr ? found->dict_like() : nullptr;
        const auto box = annotation != nullptr ? annotation_box(doc, *annotation) : std::nullopt;
        if (!rects.empty() && box && meets(rects, (*box)[0], (*box)[1], (*box)[2], (*box)[3])) {
            if (ref) cut.removed.insert(ref->num);
            cut.changed = true;
            continue;
        }
        kept.push_back(element);
        kept_dicts.push_back(annotation);
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (cut.changed && kept_dicts[i] != nullptr && parent_in(*kept_dicts[i], cut.removed)) {
            if (const auto ref = kept[i].as_reference()) cut.removed.insert(ref->num);
            continue;
        }
        cut.kept.push_back(std::move(kept[i]));
        cut.kept_dicts.push_back(kept_dicts[i]);
    }
    return cut;
}

// Takes the annotations the cut removes off the page.
void apply_cut(EditableDoc& doc, std::uint32_t page, AnnotationCut&& cut) {
    if (!cut.changed) return;
    if (cut.kept.empty()) {
        doc.objects.at(page).dict_like()->remove("Annots");
    } else {
        edit::set_page_key(doc, page, "Annots", std::move(cut.kept));
    }
}

// Removes every reference to `num` from the array; whether there was one.
bool erase_references(Array& array, std::uint32_t num) {
    return std::erase_if(array, [num](const Object& item) {
        const auto ref = item.as_reference();
        return ref && ref->num == num;
    }) > 0;
}

// Takes removed widgets out of the form's field tree along their /Parent
// chains, so that the cost is the chain's and not the form's: a widget
// leaves its parent's /Kids, a field left without kids leaves its own
// parent's, and one without a parent leaves the form's /Fields. Each step
// takes a reference out of a /Kids array or stops, so that a chain that
// loops ends. Returns the fields left without kids: they are withdrawn
// like the widgets, so that no value of a removed field survives wherever
// else it is named (a calculation order, an action). Where a tree does not
// list a field under its /Parent, the save takes the rest out
// (edit/unreached).
std::set<std::uint32_t> drop_widget_fields(EditableDoc& doc, const std::set<std::uint32_t>& removed) {
    std::set<std::uint32_t> emptied;
    const edit::ObjectEditor editor = [&doc](std::uint32_t num) -> Object* {
        const auto it = doc.objects.find(num);
        return it != doc.objects.end() ? &it->second : nullptr;
    };
    // Without a field tree there is nothing to take them out of.
    if (edit::form_fields(editor, doc.root) == nullptr) return emptied;
    for (const std::uint32_t widget : removed) {
        const Dict* annotation = dict_of(doc, widget);
        const Object* subtype = annotation != nullptr ? annotation->get("Subtype") : nullptr;
        if (subtype == nullptr || !subtype->is_name("Widget")) continue;
        std::uint32_t child = widget;
        for (;;) {
            const Dict* dict = dict_of(doc, child);
            const Object* parent = dict != nullptr ? dict->get("Parent") : nullptr;
            if (dict == nullptr || (parent != nullptr && !parent->as_reference())) break;
            Array* kids = nullptr;
            if (parent == nullptr) {
                kids = edit::form_fields(editor, doc.root);
            } else if (Object* field = editor(parent->as_reference()->num); field != nullptr) {
                Dict* field_dict = field->dict_like();
                Object* entry = field_dict != nullptr ? field_dict->get_mut("Kids") : nullptr;
                if (entry != nullptr && entry->as_reference()) entry = editor(entry->as_reference()->num);
                kids = entry != nullptr ? entry->as_array() : nullptr;
            }
            if (kids == nullptr || !erase_references(*kids, child) || parent == nullptr || !kids->empty()) break;
            child = parent->as_reference()->num;
            emptied.insert(child);
        }
    }
    return emptied;
}

// Whether one of the annotations is a widget.
bool has_widget(const EditableDoc& doc, const std::set<std::uint32_t>& annotations) {
    return std::any_of(annotations.begin(), annotations.end(), [&](std::uint32_t num) {
        const Dict* annotation = dict_of(doc, num);
        const Object* subtype = annotation != nullptr ? annotation->get("Subtype") : nullptr;
        return subtype != nullptr && subtype->is_name("Widget");
    });
}

// An XFA form repeats the fields and their values in its own terms: once
// a redaction takes a widget away, it would still hold what was removed,
// and readers that prefer it would show it. The form keeps its fields
// without it.
void drop_xfa(EditableDoc& doc) {
    const auto it = doc.objects.find(doc.root);
    Dict* catalog = it != doc.objects.end() ? it->second.dict_like() : nullptr;
    if (catalog == nullptr) return;
    catalog->remove("NeedsRendering");
    Object* form = catalog->get_mut("AcroForm");
    if (const auto ref = form != nullptr ? form->as_reference() : std::nullopt) {
        const auto found = doc.objects.find(ref->num);
        form = found != doc.objects.end() ? &found->second : nullptr;
    }
    if (Dict* dict = form != nullptr ? form->dict_like() : nullptr) dict->remove("XFA");
}

// How far from the origin a black box may reach: well past every box the
// page can be shown with, and small enough that its corner and size stay
// numbers every reader takes (the width of a box from -reach to reach
// too). Clamping a rectangle to it changes nothing that can be seen.
double box_reach(const EditableDoc& doc, std::uint32_t page) {
    double reach = 1e6;
    for (const std::string_view key : {"MediaBox", "CropBox"}) {
        const auto box = EditableDoc::inherited(doc.objects, page, key);
        const Array* array = box ? look_up_array(doc.objects, &*box) : nullptr;
        if (array == nullptr) continue;
        for (const double v : edit::array_numbers(*array)) {
            if (std::isfinite(v)) reach = std::max(reach, 2 * std::abs(v));
        }
    }
    return std::min(reach, cos::serialize::max_real / 2);
}

cos::Bytes black_boxes(const std::vector<Rect>& rects, double reach) {
    cos::Bytes out = edit::bytes_of("q\n0 g\n");
    const auto put = [&](double v) {
        graphics::write_num(out, v);
        out.push_back(' ');
    };
    for (const Rect& r : rects) {
        const double x0 = std::clamp(std::min(r[0], r[2]), -reach, reach);
        const double y0 = std::clamp(std::min(r[1], r[3]), -reach, reach);
        const double x1 = std::clamp(std::max(r[0], r[2]), -reach, reach);
        const double y1 = std::clamp(std::max(r[1], r[3]), -reach, reach);
        put(x0);
        put(y0);
        put(x1 - x0);
        put(y1 - y0);
        cos::append(out, std::string_view("re\n"));
    }
    cos::append(out, std::string_view("f\nQ\n"));
    return out;
}

}  // namespace

std::expected<bool, RedactError> redact(EditableDoc& doc, std::size_t page_index, const std::vector<Rect>& rects) {
    if (page_index >= doc.pages.size()) return false;
    const std::uint32_t page = doc.pages[page_index];
    auto content = page_content(doc, page);
    if (!content) return std::unexpected(content.error());
    const Dict* resources = EditableDoc::page_resources_dict(doc.objects, page);
    if (doc.font_cmaps == nullptr) doc.font_cmaps = std::make_shared<extract::FontCMaps>();
    auto rewritten = rewrite(*content, rects, doc.objects, resources, {}, doc.font_cmaps.get());
    if (!rewritten) return std::unexpected(rewritten.error());
    std::map<std::string, std::string> renamed;
    if (std::find(rewritten->spans.lost.begin(), rewritten->spans.lost.end(), true) != rewritten->spans.lost.end()) {
        // The alternate texts of marked content that lost something would
        // repeat what was removed.
        renamed = split_properties(doc.objects, resources, rewritten->spans);
        const Spans first = std::move(rewritten->spans);
        rewritten = rewrite(*content, rects, doc.objects, resources, SpanEdits{&first.lost, renamed},
                            doc.font_cmaps.get());
        if (!rewritten) return std::unexpected(rewritten.error());
    }

    // What the redaction takes away, worked out while the document is as
    // it was.
    AnnotationCut annotations = cut_annotations(doc, page, rects);
    const std::set<std::string> dropped = dropped_xobjects(doc, resources, *rewritten, annotations.kept_dicts);
    const std::set<std::uint32_t> removed_annotations = annotations.removed;

    // From here on the document changes. The new content gets its own
    // number: a stream shared with another page or form stays as it was.
    if (dict_of(doc, page) != nullptr && dict_of(doc, page)->get("Contents") != nullptr) {
        const std::uint32_t num = edit::add_content_stream(doc, std::move(rewritten->content));
        edit::set_page_key(doc, page, "Contents", Reference{num, 0});
    }
    drop_xobjects(doc, page, dropped);
    strip_properties(doc, page, rewritten->spans, renamed);
    // A thumbnail would still show what was removed.
    if (const auto it = doc.objects.find(page); it != doc.objects.end()) {
        if (Dict* dict = it->second.dict_like()) dict->remove("Thumb");
    }
    apply_cut(doc, page, std::move(annotations));
    if (has_widget(doc, removed_annotations)) drop_xfa(doc);
    const std::set<std::uint32_t> fields = drop_widget_fields(doc, removed_annotations);
    release_states(doc, removed_annotations);
    // A removed annotation, and a field it was the last widget of, go
    // whatever else still names them (a structure element, an action, the
    // calculation order): their contents must not survive. The save leaves
    // them out, and with them whatever no longer reaches.
    doc.withdrawn.insert(removed_annotations.begin(), removed_annotations.end());
    doc.withdrawn.insert(fields.begin(), fields.end());

    // The rewritten content is wrapped again, so that the boxes are drawn in
    // the page's own space whatever state it leaves behind.
    doc.wrapped_pages.erase(page);
    doc.append_content(page, black_boxes(rects, box_reach(doc, page)));
    doc.redacted = true;
    return true;
}

}  // namespace folivant::pdf::redact
