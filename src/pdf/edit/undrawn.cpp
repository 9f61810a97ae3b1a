/*
 * Strips, from the resources dictionaries of the finalized objects, every name of an image or form
 * that a redaction stopped drawing and that no remaining content draws. leave_out_undrawn widens
 * the candidates through what their forms' resources list, and holders_of finds the objects whose
 * /XObject dictionaries name any of them. Drawing then walks the editable document's pages,
 * annotation appearances, forms, Type3 glyphs, patterns and soft masks, decoding content within
 * one shared allowance, to learn which numbers are still drawn. Candidates not drawn, and what
 * they list in turn, are removed with forget and forget_within.
 */
#include "pdf/edit/undrawn.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "parser/filters/filters.hpp"
#include "parser/reader/reader.hpp"
#include "parser/xref/xref.hpp"
#include "pdf/edit/stamp/stamp_ops.hpp"
#include "pdf/extract/content_lexer.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::object::Dict;
using cos::object::Object;
using cos::object::Stream;

// A reference looked up once; null for a reference to nothing.
const Object* look_up(const ObjectMap& objects, const Object* value) {
    // A null value gives null and a value that is no reference comes back unchanged; only one
    // level is followed, so a reference stored as the target object comes back as that reference.
    const auto ref = value != nullptr ? value->as_reference() : std::nullopt;
    if (!ref) return value;
    const auto it = objects.find(ref->num);
    return it != objects.end() ? &it->second : nullptr;
}

const Dict* dict_of(const ObjectMap& objects, const Object* value) {
    const Object* found = look_up(objects, value);
    return found != nullptr ? found->dict_like() : nullptr;
}

const Stream* stream_of(const ObjectMap& objects, const Object* value) {
    const Object* found = look_up(objects, value);
    return found != nullptr ? found->as_stream() : nullptr;
}

// Only entries holding a reference can match: an XObject stored directly in the dictionary has no
// number to compare.
bool names_one(const Dict& xobjects, const std::set<std::uint32_t>& numbers) {
    return std::any_of(xobjects.begin(), xobjects.end(), [&](const auto& entry) {
        const auto ref = entry.value.as_reference();
        return ref && numbers.contains(ref->num);
    });
}

// The XObjects the document's content draws.
class Drawing {
public:
    // The allowance comes from the encoded size of every stream in the document, and every decode
    // in run draws on it.
    explicit Drawing(const EditableDoc& doc) : doc_(doc) {
        std::size_t encoded = 0;
        for (const auto& [num, object] : doc.objects) {
            if (const Stream* stream = object.as_stream()) encoded += stream->data.size();
        }
        allowance_ = parser::reader::DecodeBudget::for_input(encoded);
    }

    // Pages first queue their single streams, annotation appearances and resource-borne content;
    // pages of several streams are read next; then the stack of pending content runs until empty,
    // since each form a name draws may queue more.
    std::set<std::uint32_t> run() {
        for (const std::uint32_t page : doc_.pages) add_page(page);
        for (const auto& [parts, resources] : joined_) {
            const auto names = names_joined(parts);
            draw_names(names ? &*names : nullptr, resources);
        }
        while (!pending_.empty()) {
            const auto [stream, resources] = pending_.back();
            pending_.pop_back();
            draw_names(names_drawn(*stream), resources);
        }
        // Holds the number of every referenced XObject some content draws, images included.
        return std::move(drawn_);
    }

private:
    // What content drawn with these resources draws; null: not known, so
    // all it could.
    void draw_names(const std::set<std::string>* names, const Dict* resources) {
        // Without resources or an /XObject dictionary, no name can reach an XObject, whatever the
        // content says.
        const Dict* xobjects = resources != nullptr ? dict_of(doc_.objects, resources->get("XObject")) : nullptr;
        if (xobjects == nullptr) return;
        // Null names mean the content could not be read, so every entry of the dictionary counts
        // as drawn.
        if (names != nullptr) {
            for (const std::string& name : *names) draw(xobjects->get(name), resources);
        } else {
            for (const auto& entry : *xobjects) draw(&entry.value, resources);
        }
    }

    void add_page(std::uint32_t page) {
        const Dict* resources = EditableDoc::page_resources_dict(doc_.objects, page);
        const cos::object::Array contents = page_contents(doc_.objects, page);
        std::vector<const Stream*> parts;
        for (const Object& part : contents) {
            if (const Stream* stream = stream_of(doc_.objects, &part)) parts.push_back(stream);
        }
        // Readers join a page's streams before they read them: a name at
        // the end of one may be drawn by the Do that begins the next.
        if (parts.size() > 1) {
            // Joined parts never pass through add_content, so their resources' glyphs, patterns
            // and masks are registered here.
            add_resources(resources);
            joined_.emplace_back(std::move(parts), resources);
        } else {
            // A page of one stream, or of none, is queued like any other content; entries that are
            // no stream are dropped by add_content.
            for (const Object& part : contents) add_content(&part, resources);
        }
        const auto it = doc_.objects.find(page);
        const Dict* dict = it != doc_.objects.end() ? it->second.dict_like() : nullptr;
        const Object* annots = dict != nullptr ? look_up(doc_.objects, dict->get("Annots")) : nullptr;
        const auto* list = annots != nullptr ? annots->as_array() : nullptr;
        if (list == nullptr) return;
        for (const Object& element : *list) {
            const auto ref = element.as_reference();
            // Only an annotation referenced by a withdrawn number is skipped, so its appearance
            // keeps nothing drawn; a directly stored one is still read.
            if (ref && doc_.withdrawn.contains(ref->num)) continue;
            const Dict* annotation = dict_of(doc_.objects, &element);
            const Dict* appearances = annotation != nullptr ? dict_of(doc_.objects, annotation->get("AP")) : nullptr;
            if (appearances == nullptr) continue;
            // Each appearance is a stream or a dictionary of state streams, and every one counts
            // as drawn, falling back to the page's resources.
            for (const std::string_view key : {"N", "R", "D"}) {
                const Object* entry = look_up(doc_.objects, appearances->get(key));
                if (entry == nullptr) continue;
                if (entry->as_stream() != nullptr) {
                    add_form(entry, resources);
                } else if (const Dict* states = entry->dict_like()) {
                    for (const auto& state : *states) add_form(&state.value, resources);
                }
            }
        }
    }

    // Content drawn with these resources, once for each.
    void add_content(const Object* value, const Dict* resources) {
        const Stream* stream = stream_of(doc_.objects, value);
        // The pair, not the stream alone, is remembered: a stream drawn with other resources
        // resolves its names differently and is read again, while a form drawing itself ends here.
        if (stream == nullptr || !contexts_.emplace(stream, resources).second) return;
        pending_.emplace_back(stream, resources);
        add_resources(resources);
    }

    // A form, a pattern or a soft mask's group: drawn with its own
    // resources, or without any with those of what draws it.
    void add_form(const Object* value, const Dict* fallback) {
        // A value that is no stream, or a reference to nothing, adds nothing.
        const Stream* stream = stream_of(doc_.objects, value);
        if (stream == nullptr) return;
        const Dict* own = dict_of(doc_.objects, stream->dict.get("Resources"));
        add_content(value, own != nullptr ? own : fallback);
    }

    // The glyphs, tiling patterns and soft masks the resources hold may be
    // drawn wherever they are.
    void add_resources(const Dict* resources) {
        // Each resources dictionary is visited once by address, however many contents draw with
        // it.
        if (resources == nullptr || !resources_.insert(resources).second) return;
        const auto each = [&](std::string_view category, const auto& visit) {
            const Dict* entries = dict_of(doc_.objects, resources->get(category));
            if (entries == nullptr) return;
            for (const auto& entry : *entries) visit(&entry.value);
        };
        // Type3 glyph procedures run with the font's own resources, or else with the resources the
        // font was found in.
        each("Font", [&](const Object* value) {
            const Dict* font = dict_of(doc_.objects, value);
            const Dict* procs = font != nullptr ? dict_of(doc_.objects, font->get("CharProcs")) : nullptr;
            if (procs == nullptr) return;
            const Dict* own = dict_of(doc_.objects, font->get("Resources"));
            for (const auto& proc : *procs) add_content(&proc.value, own != nullptr ? own : resources);
        });
        each("Pattern", [&](const Object* value) { add_form(value, resources); });
        each("ExtGState", [&](const Object* value) {
            const Dict* state = dict_of(doc_.objects, value);
            const Dict* mask = state != nullptr ? dict_of(doc_.objects, state->get("SMask")) : nullptr;
            // Only the group /G of a soft mask is content; the mask dictionary itself draws
            // nothing.
            if (mask != nullptr) add_form(mask->get("G"), resources);
        });
    }

    // An XObject drawn with these resources: a form draws in turn.
    void draw(const Object* entry, const Dict* resources) {
        if (entry == nullptr) return;
        // The number is recorded before its kind is known; a stream whose /Subtype is Image stops
        // here, while any other stream is followed as a form.
        if (const auto ref = entry->as_reference()) drawn_.insert(ref->num);
        const Stream* stream = stream_of(doc_.objects, entry);
        const Object* subtype = stream != nullptr ? look_up(doc_.objects, stream->dict.get("Subtype")) : nullptr;
        if (stream != nullptr && (subtype == nullptr || !subtype->is_name("Image"))) add_form(entry, resources);
    }

    // The stream's data within the allowance; none when they cannot be
    // decoded.
    std::optional<cos::Bytes> decoded(const Stream& stream) {
        // A reference to nothing resolves to one static empty object, so the filter chain can
        // always be built.
        const auto resolve = [this](const Object& value) -> const Object& {
            static const Object missing;
            const Object* found = look_up(doc_.objects, &value);
            return found != nullptr ? *found : missing;
        };
        const parser::xref::FilterChain chain = parser::xref::filter_chain(stream, resolve);
        // Content behind an image filter is not read; the caller then treats it as drawing all it
        // could.
        if (std::any_of(chain.names.begin(), chain.names.end(), parser::filters::is_image_filter)) return std::nullopt;
        // A stream that fails may have decoded all it was allowed first.
        const std::size_t limit = std::min(allowance_, parser::reader::DecodeBudget::for_input(stream.data.size()));
        // With 1000 left and a limit of 400, a success yielding 250 bytes leaves 750, while a
        // failure is charged the full 400 and leaves 600.
        auto data = parser::filters::apply_filters(stream.data, chain.names, chain.params, limit);
        allowance_ -= data ? data->size() : limit;
        if (!data) return std::nullopt;
        return std::move(*data);
    }

    // The names the content draws (Do), read once; null when it cannot be
    // decoded within the allowance.
    const std::set<std::string>* names_drawn(const Stream& stream) {
        // The empty entry inserted here stays empty when decoding fails, so a later call returns
        // null at once without decoding again.
        const auto [at, added] = names_.try_emplace(&stream);
        if (!added) return at->second ? &*at->second : nullptr;
        const auto data = decoded(stream);
        if (!data) return nullptr;
        at->second = extract::xobject_names(*data);
        return &*at->second;
    }

    // The names a page's streams draw read as one content, as readers read
    // them; none when one cannot be decoded.
    std::optional<std::set<std::string>> names_joined(const std::vector<const Stream*>& parts) {
        // Any part that fails makes the whole page unknown, since a name in it may be drawn by a
        // Do in another part.
        cos::Bytes content;
        for (const Stream* part : parts) {
            const auto data = decoded(*part);
            if (!data) return std::nullopt;
            content.insert(content.end(), data->begin(), data->end());
            // The line feed keeps the last token of one part from running into the first of the
            // next.
            content.push_back('\n');
        }
        return extract::xobject_names(content);
    }

    const EditableDoc& doc_;
    std::set<std::uint32_t> drawn_;
    std::size_t allowance_ = 0;  // what decoding may still produce
    // Stream and resources pairs already queued, so each is read once.
    std::set<std::pair<const Stream*, const Dict*>> contexts_;
    std::vector<std::pair<const Stream*, const Dict*>> pending_;
    // Pages of more than one content stream, with their resources.
    std::vector<std::pair<std::vector<const Stream*>, const Dict*>> joined_;
    // Resources dictionaries whose glyphs, patterns and masks are already queued.
    std::set<const Dict*> resources_;
    // Names each stream draws, read once; empty when it could not be decoded.
    std::map<const Stream*, std::optional<std::set<std::string>>> names_;
};

// Where the numbers are named: objects that are an /XObject dictionary
// naming one (`listing`), and objects holding such a dictionary directly
// (`holding`).
struct Holder {
    bool listing = false;
    bool holding = false;
};

// Every object is walked on its own through arrays and dictionaries; an /XObject by reference
// marks the referenced object as listing, one stored directly marks the walked object as holding.
std::map<std::uint32_t, Holder> holders_of(const Finalized& objects, const std::set<std::uint32_t>& numbers) {
    std::map<std::uint32_t, Holder> holders;
    std::vector<const Object*> values;
    for (const std::uint32_t num : objects.numbers()) {
        values.push_back(objects.get(num));
        while (!values.empty()) {
            const Object* value = values.back();
            values.pop_back();
            if (const auto* array = value->as_array()) {
                for (const Object& item : *array) values.push_back(&item);
                continue;
            }
            const Dict* dict = value->dict_like();
            if (dict == nullptr) continue;
            for (const auto& entry : *dict) values.push_back(&entry.value);
            const Object* xobjects = dict->get("XObject");
            if (xobjects == nullptr) continue;
            if (const auto ref = xobjects->as_reference()) {
                const Object* target = objects.get(ref->num);
                const Dict* listed = target != nullptr ? target->dict_like() : nullptr;
                // The target is looked up once in the finalized objects; a reference to something
                // other than a dictionary marks nothing.
                if (listed != nullptr && names_one(*listed, numbers)) holders[ref->num].listing = true;
            } else if (const Dict* listed = xobjects->dict_like()) {
                if (names_one(*listed, numbers)) holders[num].holding = true;
            }
        }
    }
    return holders;
}

// Only entries that reference a gone number leave; directly stored XObjects stay.
void forget(Dict& xobjects, const std::set<std::uint32_t>& gone) {
    std::erase_if(xobjects.entries, [&](const auto& entry) {
        const auto ref = entry.value.as_reference();
        return ref && gone.contains(ref->num);
    });
}

// Takes the names of `gone` out of the /XObject dictionaries the object
// holds directly.
void forget_within(Object& object, const std::set<std::uint32_t>& gone) {
    // Iterative, so deep nesting cannot exhaust the stack; only directly stored /XObject
    // dictionaries are edited, as referenced ones are their own holders.
    std::vector<Object*> values{&object};
    while (!values.empty()) {
        Object* value = values.back();
        values.pop_back();
        if (auto* array = value->as_array()) {
            for (Object& item : *array) values.push_back(&item);
            continue;
        }
        Dict* dict = value->dict_like();
        if (dict == nullptr) continue;
        if (Object* xobjects = dict->get_mut("XObject"); xobjects != nullptr && xobjects->as_dict() != nullptr) {
            forget(*xobjects->as_dict(), gone);
        }
        // Entries are pushed after the names are removed, so removed values are never walked.
        for (auto& entry : *dict) values.push_back(&entry.value);
    }
}

// A form that goes takes along what its own resources list: for each
// candidate and, in turn, each form among what they list, the XObjects
// listed (all of them, as nothing draws the form any more).
std::map<std::uint32_t, std::vector<std::uint32_t>> listed_by(const ObjectMap& objects,
                                                              std::set<std::uint32_t>& reach) {
    // Read from the editable document's objects; reach grows in place and each number is queued
    // once, so a form listing itself or a loop ends.
    std::map<std::uint32_t, std::vector<std::uint32_t>> listed;
    std::vector<std::uint32_t> pending(reach.begin(), reach.end());
    while (!pending.empty()) {
        const std::uint32_t num = pending.back();
        pending.pop_back();
        const auto it = objects.find(num);
        const Stream* form = it != objects.end() ? it->second.as_stream() : nullptr;
        const Dict* resources = form != nullptr ? dict_of(objects, form->dict.get("Resources")) : nullptr;
        const Dict* xobjects = resources != nullptr ? dict_of(objects, resources->get("XObject")) : nullptr;
        if (xobjects == nullptr) continue;
        for (const auto& entry : *xobjects) {
            const auto ref = entry.value.as_reference();
            if (!ref) continue;
            // Every listed reference is kept, already reached or not, so that any of them may go
            // with the form.
            listed[num].push_back(ref->num);
            if (reach.insert(ref->num).second) pending.push_back(ref->num);
        }
    }
    return listed;
}

}  // namespace

void leave_out_undrawn(const EditableDoc& doc, Finalized& objects) {
    std::set<std::uint32_t> candidates;
    for (const std::uint32_t num : doc.undrawn) {
        // Only candidates the save still holds can be named by anything written.
        if (objects.get(num) != nullptr) candidates.insert(num);
    }
    if (candidates.empty()) return;
    std::set<std::uint32_t> reach = candidates;
    // Names are looked for across reach, not only the candidates, so what a gone form lists can
    // lose its names too.
    const auto listed = listed_by(doc.objects, reach);
    const auto holders = holders_of(objects, reach);
    // With nothing naming any of them there is nothing to remove, and the walk of the drawing is
    // skipped.
    if (holders.empty()) return;
    // The walk runs on the editable document, while names are removed from the finalized objects.
    const std::set<std::uint32_t> drawn = Drawing(doc).run();
    std::set<std::uint32_t> gone;
    std::vector<std::uint32_t> pending;
    // A candidate still drawn anywhere keeps all its names and takes nothing with it.
    for (const std::uint32_t num : candidates) {
        if (!drawn.contains(num) && gone.insert(num).second) pending.push_back(num);
    }
    // What a gone form lists goes too unless drawn: if form 12 lists image 15 and form 20, and a
    // page still draws 15, only 20 goes, and what 20 lists is checked in turn.
    while (!pending.empty()) {
        const auto it = listed.find(pending.back());
        pending.pop_back();
        if (it == listed.end()) continue;
        for (const std::uint32_t num : it->second) {
            if (!drawn.contains(num) && gone.insert(num).second) pending.push_back(num);
        }
    }
    if (gone.empty()) return;
    for (const auto& [num, holder] : holders) {
        Object* object = objects.edit(num);
        if (object == nullptr) continue;
        // A listing holder is the /XObject dictionary itself; a holding one has it nested within,
        // and an object may be both.
        if (Dict* dict = holder.listing ? object->dict_like() : nullptr) forget(*dict, gone);
        if (holder.holding) forget_within(*object, gone);
    }
}

}  // namespace folivant::pdf::edit
