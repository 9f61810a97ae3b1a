#include "pdf/verify/stream_uses.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "cos/references.hpp"

namespace folivant::pdf::verify {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;
using cos::object::Reference;

// Where a value stands, for a reference met there.
enum class Place : std::uint8_t {
    Other,     // anything not known to be held to its length
    Image,     // an /SMask, /Mask or /Thumb: an image, whatever its dictionary says
    Resource,  // a resource of an /XObject dictionary: an image when its /Subtype says so
    Data,      // data read whole as what they are
    // Dictionaries and arrays whose entries stand in places of their own.
    XObjects,  // the value of /XObject: resources
    Files,     // the value of /EF: embedded files
    DataList,  // a store's list of certificates, CRLs or OCSP responses: data
};

bool is_container(Place place) { return place >= Place::XObjects; }

// The place of the value of `key` in any dictionary. A store's lists go by
// their keys wherever they stand (in /DSS, in the entries of its /VRI), so
// that a store an update replaced still names its data as data.
Place key_place(std::string_view key) {
    if (key == "XObject") return Place::XObjects;
    if (key == "SMask" || key == "Mask" || key == "Thumb") return Place::Image;
    if (key == "FontFile" || key == "FontFile2" || key == "FontFile3" || key == "CIDSet" || key == "CIDToGIDMap" ||
        key == "Metadata" || key == "DestOutputProfile" || key == "TS") {
        return Place::Data;
    }
    if (key == "EF") return Place::Files;
    if (key == "Certs" || key == "CRLs" || key == "OCSPs" || key == "Cert" || key == "CRL" || key == "OCSP") {
        return Place::DataList;
    }
    return Place::Other;
}

// The place of the value of `key` in a dictionary that stands at `within`.
Place entry_place(Place within, std::string_view key) {
    if (within == Place::XObjects) return Place::Resource;
    if (within == Place::Files) return Place::Data;
    return key_place(key);
}

// The place of element `index` of `array`, which stands at `within`: the
// profile of [/ICCBased profile] is data.
Place element_place(Place within, const Array& array, std::size_t index) {
    if (within == Place::DataList) return Place::Data;
    if (index == 1 && array[0].is_name("ICCBased")) return Place::Data;
    return Place::Other;
}

bool is_image(const Object& object) {
    const auto* stream = object.as_stream();
    const Object* subtype = stream != nullptr ? stream->dict.get("Subtype") : nullptr;
    return subtype != nullptr && subtype->is_name("Image");
}

// How an object number is referred to: from one place, or from places
// that disagree (an image drawn both as a mask and as a resource is drawn
// as an image either way, by its /Subtype).
struct Uses {
    Place place = Place::Other;
    bool any = false;
    bool mixed = false;
    // How its entries were walked: as the container its place is, and as
    // anything.
    bool walked_as_place = false;
    bool walked_plainly = false;

    // What its entries stand at: its place when every reference names it as
    // one container, else anywhere.
    Place role() const { return any && !mixed && is_container(place) ? place : Place::Other; }

    void add(Place at) {
        if (!any) {
            any = true;
            place = at;
        } else if (at != place) {
            const auto drawn = [](Place p) { return p == Place::Image || p == Place::Resource; };
            if (drawn(at) && drawn(place)) {
                place = Place::Resource;
            } else {
                mixed = true;
            }
        }
    }
};

// Every value inside every object, with an explicit stack. An object is
// walked as its references make it, again (plainly) once they disagree:
// what the first walk found stays, which can only make more streams
// content.
class Walk {
public:
    explicit Walk(const parser::reader::PdfReader& reader) : reader_(reader) {}

    void value(const Object& value, Place place) {
        pending_.push_back({&value, place});
        drain();
    }

    void use(std::uint32_t num, Place place) {
        note(Reference{num, 0}, place);
        drain();
    }

    void object(std::uint32_t num) {
        walk(num);
        drain();
    }

    bool walked(std::uint32_t num) const {
        const auto found = uses_.find(num);
        return found != uses_.end() && (found->second.walked_as_place || found->second.walked_plainly);
    }

    const std::unordered_map<std::uint32_t, Uses>& uses() const { return uses_; }

private:
    struct Item {
        const Object* value;
        Place place;
    };

    void note(const Reference& ref, Place place) {
        Uses& used = uses_[ref.num];
        const bool had = used.any;
        const Place role = used.role();
        used.add(place);
        if (!had || used.role() != role) changed_.push_back(ref.num);
    }

    // The object's own value, walked as its role says unless it was
    // already; a stream's dictionary is no container.
    void walk(std::uint32_t num) {
        const Object* object = reader_.get(num);
        if (object == nullptr) return;
        Uses& used = uses_[num];
        const Place role = object->as_stream() != nullptr ? Place::Other : used.role();
        bool& walked = role == Place::Other ? used.walked_plainly : used.walked_as_place;
        if (walked) return;
        walked = true;
        pending_.push_back({object, role});
    }

    void drain() {
        while (!pending_.empty() || !changed_.empty()) {
            if (pending_.empty()) {
                const std::uint32_t num = changed_.back();
                changed_.pop_back();
                walk(num);
                continue;
            }
            const Item item = pending_.back();
            pending_.pop_back();
            if (const auto ref = item.value->as_reference()) {
                note(*ref, item.place);
            } else if (const Array* array = item.value->as_array()) {
                for (std::size_t i = 0; i < array->size(); ++i) {
                    pending_.push_back({&(*array)[i], element_place(item.place, *array, i)});
                }
            } else if (const Dict* dict = item.value->dict_like()) {
                for (const auto& entry : *dict) pending_.push_back({&entry.value, entry_place(item.place, entry.key.text)});
            }
        }
    }

    const parser::reader::PdfReader& reader_;
    std::unordered_map<std::uint32_t, Uses> uses_;
    std::vector<Item> pending_;
    std::vector<std::uint32_t> changed_;  // objects whose role changed, to walk (again)
};

}  // namespace

std::vector<HeldStream> streams_held(const parser::reader::PdfReader& reader,
                                     std::span<const std::uint32_t> sections) {
    Walk walk(reader);
    // From the trailer first, so that every object the document reaches is
    // walked as its references make it before what nothing reaches.
    for (const auto& entry : reader.trailer) walk.value(entry.value, key_place(entry.key.text));
    // What a key given twice first holds is what Ghostscript takes.
    for (const Object& value : reader.shadowed) walk.value(value, Place::Other);
    for (const auto& placement : reader.layout.placements) {
        if (const auto* in_stream = placement.loc.stream()) walk.use(in_stream->stream, Place::Data);
    }
    for (const std::uint32_t num : sections) walk.use(num, Place::Data);
    // Then what the document does not reach, those that nothing else it
    // does not reach refers to first: an object an update left behind (a
    // store it replaced) gives what it refers to the place it gave it in
    // its own revision, not the place of a leftover walked as anything.
    std::vector<std::uint32_t> unreached;
    for (const auto& [num, object] : reader.objects) {
        if (!walk.walked(num)) unreached.push_back(num);
    }
    std::unordered_set<std::uint32_t> named;
    for (const std::uint32_t num : unreached) {
        cos::object::each_reference(*reader.get(num), [&](const Reference& ref) {
            named.insert(ref.num);
            return true;
        });
    }
    for (const std::uint32_t num : unreached) {
        if (!named.contains(num)) walk.object(num);
    }
    for (const std::uint32_t num : unreached) walk.object(num);

    std::vector<HeldStream> out;
    for (const auto& [num, used] : walk.uses()) {
        if (!used.any || used.mixed) continue;
        const Object* object = reader.get(num);
        if (object == nullptr || object->as_stream() == nullptr) continue;
        switch (used.place) {
            case Place::Image: out.push_back({num, Taken::AsImage}); break;
            case Place::Resource:
                if (is_image(*object)) out.push_back({num, Taken::AsResource});
                break;
            case Place::Data: out.push_back({num, Taken::AsData}); break;
            default: break;
        }
    }
    std::sort(out.begin(), out.end(), [](const HeldStream& a, const HeldStream& b) { return a.num < b.num; });
    return out;
}

}  // namespace folivant::pdf::verify
