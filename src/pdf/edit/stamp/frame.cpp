// What every stamp shares: the page's visible geometry, appending a content
// stream, naming and adding page resources, and graphics states; and the
// simplest stamp, a filled rectangle.

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/stamp/fixed.hpp"
#include "pdf/edit/stamp/stamp_ops.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;
using cos::object::Reference;
using cos::object::Stream;

// Bounds the walk up /Parent links, so that a cycle of parents still ends.
constexpr int max_parent_depth = 32;

std::optional<std::array<double, 4>> box_of(const ObjectMap& objects, std::uint32_t page, std::string_view key) {
    const auto value = EditableDoc::inherited(objects, page, key);
    const Array* array = value ? value->as_array() : nullptr;
    if (array == nullptr) return std::nullopt;
    const auto numbers = array_numbers(*array);
    // A box needs exactly four numbers; anything else is ignored, as if the key were absent.
    if (numbers.size() != 4) return std::nullopt;
    return std::array<double, 4>{numbers[0], numbers[1], numbers[2], numbers[3]};
}

std::int64_t rotation_of(const ObjectMap& objects, std::uint32_t page) {
    const auto value = EditableDoc::inherited(objects, page, "Rotate");
    std::int64_t turn = 0;
    if (!value) return 0;
    // Rotate may be stored as a real, which is held inside the int64 range before conversion,
    // since converting an out-of-range double to an integer is undefined.
    if (const auto* i = std::get_if<std::int64_t>(&value->value())) {
        turn = *i;
    } else if (const auto* d = std::get_if<double>(&value->value())) {
        constexpr double top = 9.2233720368547748e18;  // 2^63
        if (std::isnan(*d)) turn = 0;
        else if (*d >= top) turn = std::numeric_limits<std::int64_t>::max();
        else if (*d <= -top) turn = std::numeric_limits<std::int64_t>::min();
        else turn = static_cast<std::int64_t>(*d);
    }
    // The remainder of % keeps the sign of the dividend, so -90 becomes 270, while 450 becomes 90.
    const std::int64_t rest = turn % 360;
    return rest < 0 ? rest + 360 : rest;
}

// A dictionary, a stream's dictionary, or what a reference points at.
const Dict* resolve_dict(const ObjectMap& objects, const Object& value) {
    if (const auto ref = value.as_reference()) {
        const auto it = objects.find(ref->num);
        // Only one level of reference is followed.
        return it != objects.end() ? it->second.dict_like() : nullptr;
    }
    return value.dict_like();
}

Object content_stream(cos::Bytes data) { return Stream{Dict(), std::move(data)}; }

}  // namespace

// The matrix that turns stamp coordinates upright within the visible box. For box 0 0 612 792 with
// Rotate 90, it maps stamp (u, v) to (612 - v, u), so (0, 0) lands at (612, 0). Angles other than
// 90, 180 and 270 take the plain translation.
std::string PageGeom::upright_cm() const {
    std::string out;
    switch (rotation) {
        case 90:
            out = "0 1 -1 0 ";
            put_fixed_list(out, {x0 + width, y0}, 2);
            break;
        case 180:
            out = "-1 0 0 -1 ";
            put_fixed_list(out, {x0 + width, y0 + height}, 2);
            break;
        case 270:
            out = "0 -1 1 0 ";
            put_fixed_list(out, {x0, y0 + height}, 2);
            break;
        default:
            out = "1 0 0 1 ";
            put_fixed_list(out, {x0, y0}, 2);
            break;
    }
    out += " cm\n";
    return out;
}

PageGeom EditableDoc::page_geometry(std::uint32_t page) const {
    // When the page names no box, an A4 page in points is used.
    std::array<double, 4> box{0, 0, 595.276, 841.89};
    if (auto media = box_of(objects, page, "MediaBox")) box = *media;
    // CropBox, when valid, takes precedence over MediaBox as the visible area.
    if (auto crop = box_of(objects, page, "CropBox")) box = *crop;
    const auto [llx, lly, urx, ury] = box;
    // min and abs accept corners in either order: [612 792 0 0] gives origin 0 0, width 612 and
    // height 792.
    return PageGeom{std::min(llx, urx), std::min(lly, ury), std::abs(urx - llx), std::abs(ury - lly),
                    rotation_of(objects, page)};
}

void set_page_key(EditableDoc& doc, std::uint32_t page, std::string_view key, Object value) {
    // operator[] creates an empty slot for a missing page, and a value that is not dictionary-like
    // is replaced by a fresh dictionary.
    Object& slot = doc.objects[page];
    Dict* dict = slot.dict_like();
    if (dict == nullptr) {
        slot = Dict();
        dict = slot.dict_like();
    }
    dict->set(Name(key), std::move(value));
}

Array page_contents(const ObjectMap& objects, std::uint32_t page) {
    const auto it = objects.find(page);
    const Dict* dict = it != objects.end() ? it->second.dict_like() : nullptr;
    const Object* contents = dict != nullptr ? dict->get("Contents") : nullptr;
    if (contents == nullptr) return {};
    if (const auto ref = contents->as_reference()) {
        // A reference to an array of streams stands for its elements: an
        // array inside the new one would not be content at all.
        const auto target = objects.find(ref->num);
        const Array* array = target != objects.end() ? target->second.as_array() : nullptr;
        // A reference to anything but an array, even one to a missing object, becomes a
        // one-element list holding that reference.
        return array != nullptr ? *array : Array{Object(*ref)};
    }
    if (const Array* array = contents->as_array()) return *array;
    return {};
}

std::uint32_t add_content_stream(EditableDoc& doc, cos::Bytes data) {
    const std::uint32_t num = doc.take_id();
    doc.objects.insert_or_assign(num, content_stream(std::move(data)));
    return num;
}

void EditableDoc::append_content(std::uint32_t page, cos::Bytes content) {
    // The insert reports whether this is the page's first stamp; the set keeps pages already
    // bracketed.
    const bool first = wrapped_pages.insert(page).second;
    if (!first) {
        // Later stamps add to the array in place, so that many stamps on a
        // page cost no copies of it.
        const auto it = objects.find(page);
        Dict* dict = it != objects.end() ? it->second.dict_like() : nullptr;
        Object* contents = dict != nullptr ? dict->get_mut("Contents") : nullptr;
        if (Array* array = contents != nullptr ? contents->as_array() : nullptr) {
            const std::uint32_t num = add_content_stream(*this, std::move(content));
            array->emplace_back(Reference{num, 0});
            return;
        }
    }
    Array list = page_contents(objects, page);
    // The first stamp brackets the page's existing content in q and Q streams, so state left
    // changed by that content, such as a cm, cannot move the stamp. A page with no content needs
    // no bracket.
    if (first && !list.empty()) {
        const std::uint32_t open = add_content_stream(*this, bytes_of("q\n"));
        const std::uint32_t close = add_content_stream(*this, bytes_of("\nQ\n"));
        list.insert(list.begin(), Object(Reference{open, 0}));
        list.emplace_back(Reference{close, 0});
    }
    list.emplace_back(Reference{add_content_stream(*this, std::move(content)), 0});
    // Contents becomes a direct array on the page; later stamps append to it in place above.
    set_page_key(*this, page, "Contents", std::move(list));
}

const Dict* EditableDoc::page_resources_dict(const ObjectMap& objects, std::uint32_t page) {
    std::uint32_t num = page;
    for (int depth = 0; depth < max_parent_depth; ++depth) {
        const auto it = objects.find(num);
        const Dict* node = it != objects.end() ? it->second.dict_like() : nullptr;
        if (node == nullptr) return nullptr;
        // A Resources entry that does not resolve to a dictionary gives null instead of looking
        // further up.
        if (const Object* resources = node->get("Resources")) return resolve_dict(objects, *resources);
        const Object* parent = node->get("Parent");
        const auto ref = parent != nullptr ? parent->as_reference() : std::nullopt;
        if (!ref) return nullptr;
        num = ref->num;
    }
    return nullptr;
}

std::string EditableDoc::resource_name(std::uint32_t page, std::string_view category, std::string_view base,
                                       std::uint32_t object) const {
    const Dict* resources = page_resources_dict(objects, page);
    const Object* entry = resources != nullptr ? resources->get(category) : nullptr;
    const Dict* names = entry != nullptr ? resolve_dict(objects, *entry) : nullptr;
    if (names == nullptr) return std::string(base);
    const auto free_for = [&](std::string_view name) {
        const Object* bound = names->get(name);
        if (bound == nullptr) return true;
        const auto ref = bound->as_reference();
        // A name already bound to this same object counts as free, so stamping the same font again
        // reuses its name.
        return ref && ref->num == object;
    };
    if (free_for(base)) return std::string(base);
    // One pass over the names, so that a page holding many variants costs
    // no more than its size.
    std::unordered_set<std::string_view> taken;
    // The views point into names, which stays unchanged while the loop below runs.
    for (const auto& [key, value] : *names) taken.insert(key.text);
    for (std::size_t k = 1;; ++k) {
        std::string name = std::string(base) + "_" + std::to_string(k);
        // For example, when StF0 and StF0_1 are bound to other objects, the result is StF0_2.
        if (!taken.contains(name) || free_for(name)) return name;
    }
}

void EditableDoc::add_page_resource(std::uint32_t page, std::string_view category, std::string_view name,
                                    std::uint32_t object) {
    const Dict* effective = page_resources_dict(objects, page);
    // The effective resources, possibly inherited and with an indirect category dictionary, are
    // copied inline and set on the page itself, so the page keeps what it inherited plus the new
    // name.
    Dict resources = effective != nullptr ? *effective : Dict();
    const Object* entry = resources.get(category);
    const Dict* existing = entry != nullptr ? resolve_dict(objects, *entry) : nullptr;
    Dict names = existing != nullptr ? *existing : Dict();
    names.set(Name(name), Reference{object, 0});
    resources.set(Name(category), std::move(names));
    set_page_key(*this, page, "Resources", std::move(resources));
}

std::uint32_t EditableDoc::alloc_extgstate(double opacity) {
    const std::uint32_t num = take_id();
    // Each call creates a new state, with the same alpha for fill (ca) and stroke (CA).
    objects.insert_or_assign(
        num, Dict().with("Type", Name("ExtGState")).with("ca", opacity).with("CA", opacity));
    return num;
}

std::string stamp_prefix(const EditableDoc& doc, const PageGeom& geom) {
    // When stamp_space is set, coordinates are used as given, with no upright transform.
    return doc.stamp_space ? std::string() : geom.upright_cm();
}

Rgb clamp_colour(Rgb colour) {
    for (double& c : colour) c = clamp_unit(c);
    return colour;
}

// NaN becomes 0, and infinities clamp to the nearest end.
double clamp_unit(double value) { return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0); }

void put_colour(std::string& out, const Rgb& colour) { put_fixed_list(out, {colour[0], colour[1], colour[2]}, 3); }

bool EditableDoc::fill_rect(std::size_t page_index, Rgb colour, double x, double y, double w, double h,
                            double opacity) {
    if (page_index >= pages.size()) return false;
    const std::uint32_t page = pages[page_index];
    const PageGeom geom = page_geometry(page);
    colour = clamp_colour(colour);
    const std::uint32_t state = alloc_extgstate(clamp_unit(opacity));
    // The base name carries the state's object number, so each fill names its own state unless
    // that name is taken.
    const std::string name = resource_name(page, "ExtGState", "GSd" + std::to_string(state), state);
    std::string out = "q\n" + stamp_prefix(*this, geom) + "/" + name + " gs\n";
    put_colour(out, colour);
    out += " rg\n";
    put_fixed_list(out, {x, y, w, h}, 2);
    // q and Q keep the fill colour and graphics state from reaching content appended later.
    out += " re\nf\nQ\n";
    append_content(page, bytes_of(out));
    add_page_resource(page, "ExtGState", name, state);
    return true;
}

}  // namespace folivant::pdf::edit
