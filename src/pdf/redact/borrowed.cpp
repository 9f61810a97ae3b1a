#include "pdf/redact/borrowed.hpp"

#include <string_view>
#include <vector>

#include "pdf/extract/content_lexer.hpp"
#include "pdf/redact/stream_data.hpp"

namespace folivant::pdf::redact {

namespace {

using cos::object::Dict;
using cos::object::Object;
using cos::object::Stream;

// Whether the dictionary's /Subtype, directly or through a reference, is
// that name.
bool has_subtype(const Objects& objects, const Dict* dict, std::string_view name) {
    const Object* subtype = dict != nullptr ? dict->get("Subtype") : nullptr;
    const Object* found = subtype != nullptr ? look_up(objects, *subtype) : nullptr;
    return found != nullptr && found->is_name(name);
}

class Borrowed {
public:
    Borrowed(const Objects& objects, const Dict* resources)
        : objects_(objects),
          decoder_(objects),
          xobjects_(resources != nullptr ? look_up_dict(objects, resources->get("XObject")) : nullptr) {}

    // Content that paints with the page's resources, read once.
    void add_content(const Object* value) {
        const Object* found = value != nullptr ? look_up(objects_, *value) : nullptr;
        const Stream* stream = found != nullptr ? found->as_stream() : nullptr;
        if (stream != nullptr && seen_.insert(stream).second) pending_.push_back(stream);
    }
    // A stream that has no resources of its own.
    void add_if_borrowing(const Object* value) {
        const Object* found = value != nullptr ? look_up(objects_, *value) : nullptr;
        const Stream* stream = found != nullptr ? found->as_stream() : nullptr;
        if (stream != nullptr && !stream->dict.contains_key("Resources")) add_content(found);
    }
    // The page's XObject of that name, when it is a form (anything but an
    // image is read as one) without resources of its own.
    void add_xobject(const std::string& name) {
        const Object* entry = xobjects_ != nullptr ? xobjects_->get(name) : nullptr;
        const Dict* dict = look_up_dict(objects_, entry);
        if (!has_subtype(objects_, dict, "Image")) add_if_borrowing(entry);
    }
    // Every appearance of an annotation: /N, /R and /D, each a stream or a
    // dictionary of streams by state.
    void add_appearances(const Dict& annotation) {
        const Dict* appearances = look_up_dict(objects_, annotation.get("AP"));
        if (appearances == nullptr) return;
        for (const std::string_view key : {"N", "R", "D"}) {
            const Object* entry = appearances->get(key);
            const Object* found = entry != nullptr ? look_up(objects_, *entry) : nullptr;
            if (found == nullptr) continue;
            if (found->as_stream() != nullptr) {
                add_if_borrowing(found);
            } else if (const Dict* states = found->dict_like()) {
                for (const auto& state : *states) add_if_borrowing(&state.value);
            }
        }
    }

    // False when some content cannot be decoded; the rest is read all the
    // same.
    bool run() {
        bool whole = true;
        while (!pending_.empty()) {
            const Stream* stream = pending_.back();
            pending_.pop_back();
            const auto content = decoder_.decode(*stream);
            if (content) {
                scan(*content);
            } else {
                whole = false;
            }
        }
        return whole;
    }

    std::set<std::string> take_names() { return std::move(names_); }

private:
    // The name operand of every Do; a form drawn there is read in turn.
    void scan(const cos::Bytes& content) {
        for (const std::string& name : extract::xobject_names(content)) {
            if (names_.insert(name).second) add_xobject(name);
        }
    }

    const Objects& objects_;
    StreamDecoder decoder_;
    const Dict* xobjects_;
    std::set<const Stream*> seen_;
    std::vector<const Stream*> pending_;
    std::set<std::string> names_;
};

// Every value of a resource category of the page.
template <typename Visit>
void each_resource(const Objects& objects, const Dict* resources, std::string_view category, Visit visit) {
    const Dict* entries = resources != nullptr ? look_up_dict(objects, resources->get(category)) : nullptr;
    if (entries == nullptr) return;
    for (const auto& entry : *entries) visit(entry.value);
}

}  // namespace

std::optional<std::set<std::string>> borrowed_names(const Objects& objects, const Dict* resources,
                                                    const std::set<std::string>& drawn,
                                                    const std::vector<const Dict*>& annotations) {
    Borrowed borrowed(objects, resources);
    for (const std::string& name : drawn) borrowed.add_xobject(name);
    each_resource(objects, resources, "Font", [&](const Object& value) {
        const Dict* font = look_up_dict(objects, &value);
        if (!has_subtype(objects, font, "Type3") || font->contains_key("Resources")) return;
        const Dict* procs = look_up_dict(objects, font->get("CharProcs"));
        if (procs == nullptr) return;
        for (const auto& proc : *procs) borrowed.add_content(&proc.value);
    });
    each_resource(objects, resources, "Pattern", [&](const Object& value) { borrowed.add_if_borrowing(&value); });
    each_resource(objects, resources, "ExtGState", [&](const Object& value) {
        const Dict* state = look_up_dict(objects, &value);
        const Dict* mask = state != nullptr ? look_up_dict(objects, state->get("SMask")) : nullptr;
        if (mask != nullptr) borrowed.add_if_borrowing(mask->get("G"));
    });
    for (const Dict* annotation : annotations) {
        if (annotation != nullptr) borrowed.add_appearances(*annotation);
    }
    if (!borrowed.run()) return std::nullopt;
    return borrowed.take_names();
}

std::set<std::string> names_through(const Objects& objects, const Dict* resources,
                                    const std::set<std::string>& forms) {
    Borrowed borrowed(objects, resources);
    for (const std::string& name : forms) borrowed.add_xobject(name);
    borrowed.run();
    return borrowed.take_names();
}

}  // namespace folivant::pdf::redact
