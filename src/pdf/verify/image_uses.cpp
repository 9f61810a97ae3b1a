#include "pdf/verify/image_uses.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace folivant::pdf::verify {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;

// Where a value stands, for a reference met there.
enum class Place : std::uint8_t {
    Other,     // anything not known to draw an image
    Image,     // an /SMask, /Mask or /Thumb: an image, whatever its dictionary says
    Resource,  // a resource of an /XObject dictionary: an image when its /Subtype says so
    XObjects,  // the value of /XObject: a dictionary of resources
    // An entry of the dictionary that an object is: a resource when that
    // object turns out to be an /XObject dictionary, else anything.
    EntryOf,
};

// How an object number is referred to.
struct Uses {
    bool image = false;
    bool resource = false;
    bool xobjects = false;
    bool other = false;
};

// The place of the value of `key` in a dictionary that stands at `within`.
Place place_of(std::string_view key, Place within) {
    if (within == Place::XObjects) return Place::Resource;
    if (key == "XObject") return Place::XObjects;
    if (key == "SMask" || key == "Mask" || key == "Thumb") return Place::Image;
    return Place::Other;
}

bool is_image(const Object& object) {
    const auto* stream = object.as_stream();
    const Object* subtype = stream != nullptr ? stream->dict.get("Subtype") : nullptr;
    return subtype != nullptr && subtype->is_name("Image");
}

}  // namespace

std::vector<DrawnImage> images_drawn_only(const parser::reader::PdfReader& reader) {
    struct Item {
        const Object* value;
        Place place;
        std::uint32_t holder;  // for EntryOf
    };
    std::unordered_map<std::uint32_t, Uses> uses;
    // References that entries of an object's own dictionary make: holder,
    // then the number referred to.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
    std::vector<Item> pending;
    const auto note = [&](const Item& item) {
        const auto ref = item.value->as_reference();
        if (!ref) return false;
        Uses& used = uses[ref->num];
        switch (item.place) {
            case Place::Image: used.image = true; break;
            case Place::Resource: used.resource = true; break;
            case Place::XObjects: used.xobjects = true; break;
            case Place::EntryOf: entries.emplace_back(item.holder, ref->num); break;
            case Place::Other: used.other = true; break;
        }
        return true;
    };
    // Every value inside every object, with an explicit stack.
    const auto drain = [&] {
        while (!pending.empty()) {
            const Item item = pending.back();
            pending.pop_back();
            if (note(item)) continue;
            if (const Array* array = item.value->as_array()) {
                for (const Object& element : *array) pending.push_back({&element, Place::Other, 0});
            } else if (const Dict* dict = item.value->dict_like()) {
                const Place within = item.place == Place::EntryOf ? Place::Other : item.place;
                for (const auto& entry : *dict) pending.push_back({&entry.value, place_of(entry.key.text, within), 0});
            }
        }
    };
    for (const auto& [num, object] : reader.objects) {
        if (const Dict* dict = object.as_dict()) {
            // A dictionary of its own may be the resources an /XObject
            // entry refers to.
            for (const auto& entry : *dict) {
                const Place place = place_of(entry.key.text, Place::Other);
                pending.push_back({&entry.value, place == Place::Other ? Place::EntryOf : place, num});
            }
        } else {
            pending.push_back({&object, Place::Other, 0});
        }
        drain();
    }
    for (const auto& entry : reader.trailer) pending.push_back({&entry.value, place_of(entry.key.text, Place::Other), 0});
    // What a key given twice first holds is what Ghostscript takes.
    for (const Object& value : reader.shadowed) pending.push_back({&value, Place::Other, 0});
    drain();

    // An object's entries are resources when /XObject entries alone refer
    // to it; one also met as an entry of another object's dictionary may be
    // anything.
    std::unordered_set<std::uint32_t> entered;
    for (const auto& [holder, num] : entries) entered.insert(num);
    const auto resources_only = [&](std::uint32_t holder) {
        const auto found = uses.find(holder);
        return found != uses.end() && found->second.xobjects && !found->second.image && !found->second.resource &&
               !found->second.other && !entered.contains(holder);
    };
    for (const auto& [holder, num] : entries) {
        Uses& used = uses[num];
        (resources_only(holder) ? used.resource : used.other) = true;
    }

    std::vector<DrawnImage> out;
    for (const auto& [num, used] : uses) {
        if (!(used.image || used.resource) || used.xobjects || used.other) continue;
        const Object* object = reader.get(num);
        if (object == nullptr || object->as_stream() == nullptr || (used.resource && !is_image(*object))) continue;
        out.push_back({num, used.resource});
    }
    std::sort(out.begin(), out.end(), [](const DrawnImage& a, const DrawnImage& b) { return a.num < b.num; });
    return out;
}

}  // namespace folivant::pdf::verify
