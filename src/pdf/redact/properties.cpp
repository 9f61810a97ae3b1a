/*
 * Takes alternate texts out of the marked-content property lists that redacted spans name, in two
 * steps the caller runs around a second rewrite. split_properties only plans: for each name that
 * both a span which lost something and a span which kept everything use, and whose list holds an
 * alternate text, it picks a fresh name. strip_properties then copies the page's effective
 * /Properties and sets each lost name, or its new name, to a copy of its list without those keys.
 * It writes the result into a copy of the resources set on the page itself.
 */
#include "pdf/redact/properties.hpp"

#include <string_view>

#include "pdf/edit/stamp/stamp_ops.hpp"

namespace folivant::pdf::redact {

namespace {

using cos::object::Dict;

constexpr std::string_view alternate_keys[] = {"ActualText", "Alt", "E"};

const Dict* properties_of(const Objects& objects, const Dict* resources) {
    return resources != nullptr ? look_up_dict(objects, resources->get("Properties")) : nullptr;
}

// The list of that name without its alternate texts; none when it has
// none (or is no list).
std::optional<Dict> stripped(const Objects& objects, const Dict& properties, const std::string& name) {
    const Dict* list = look_up_dict(objects, properties.get(name));
    if (list == nullptr) return std::nullopt;
    Dict copy = *list;
    bool removed = false;
    // Every key is tried: remove is called before the OR, so an earlier hit does not skip the
    // later removals.
    for (const std::string_view key : alternate_keys) removed = copy.remove(key).has_value() || removed;
    return removed ? std::optional(std::move(copy)) : std::nullopt;
}

}  // namespace

std::map<std::string, std::string> split_properties(const Objects& objects, const Dict* resources,
                                                    const Spans& spans) {
    std::map<std::string, std::string> renamed;
    const Dict* properties = properties_of(objects, resources);
    if (properties == nullptr) return renamed;
    std::size_t counter = 0;
    for (const std::string& name : spans.lost_names) {
        if (!spans.kept_names.contains(name) || !stripped(objects, *properties, name)) continue;
        std::string fresh;
        // For example, /MC0 with the counter at 0 tries /MC0R1 first, then /MC0R2 if the
        // properties or either span set already hold that name. The counter is shared by all names
        // in one call.
        do {
            fresh = name + "R" + std::to_string(++counter);
        } while (properties->contains_key(fresh) || spans.lost_names.contains(fresh) ||
                 spans.kept_names.contains(fresh));
        renamed.emplace(name, std::move(fresh));
    }
    return renamed;
}

void strip_properties(edit::EditableDoc& doc, std::uint32_t page, const Spans& spans,
                      const std::map<std::string, std::string>& renamed) {
    const Dict* effective = edit::EditableDoc::page_resources_dict(doc.objects, page);
    const Dict* properties = properties_of(doc.objects, effective);
    if (properties == nullptr) return;
    // When a name is renamed, the original list stays for the spans that kept everything, and the
    // stripped copy is added under the new name.
    Dict own = *properties;
    bool changed = false;
    for (const std::string& name : spans.lost_names) {
        auto list = stripped(doc.objects, *properties, name);
        if (!list) continue;
        const auto it = renamed.find(name);
        own.set(cos::object::Name(it != renamed.end() ? it->second : name), std::move(*list));
        changed = true;
    }
    if (!changed) return;
    // The copy is set on the page itself, so a shared or inherited resource dictionary stays as it
    // was.
    Dict resources = *effective;
    resources.set("Properties", std::move(own));
    edit::set_page_key(doc, page, "Resources", std::move(resources));
}

}  // namespace folivant::pdf::redact
