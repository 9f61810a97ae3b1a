/*
 * Reads, per font dictionary, the widths the redaction rewriter measures glyphs with and, for a
 * Type0 font, the codes its CMap gives; each dictionary is cached so it is read only once. A
 * resource name leads through the page's /Font dictionary to the font dictionary, whose address
 * keys the cache. Each newly read font adds its width entries and CMap weight to a total kept
 * across calls, and get fails once that total passes max_entries. A composite font whose CMap
 * cannot be read is still cached; it carries the refusal instead of codes.
 */
#include "pdf/redact/fonts.hpp"

namespace folivant::pdf::redact {

namespace {

using cos::object::Dict;
using cos::object::Object;

// "the composite font /F1 (KozMinPro-Regular), whose CMap /UniJIS-X-H is
// unknown", as a refusal names them; `why` is FontCMaps' clause.
std::string font_and_cmap(const Objects& objects, const Dict& font, std::string_view named,
                          const std::string& why) {
    std::string text = "the composite font " + std::string(named);
    const Object* base = font.get("BaseFont");
    const Object* found = base != nullptr ? look_up(objects, *base) : nullptr;
    // BaseFont is added only when it resolves to a name; otherwise the refusal names just the
    // resource.
    if (const auto* name = found != nullptr ? found->as_name() : nullptr) text += " (" + name->text + ")";
    return text + ", whose " + why;
}

}  // namespace

std::expected<const RFont*, RedactError> PageFonts::get(const std::string& name) {
    const Dict* entries = resources_ != nullptr ? look_up_dict(objects_, resources_->get("Font")) : nullptr;
    const Object* entry = entries != nullptr ? entries->get(name) : nullptr;
    // No resources, no /Font, or a name missing from it gives null rather than an error.
    if (entry == nullptr) return nullptr;
    return get(*entry, "/" + name);
}

std::expected<const RFont*, RedactError> PageFonts::get(const Object& entry, std::string_view named) {
    const Dict* dict = look_up_dict(objects_, &entry);
    if (dict == nullptr) return nullptr;
    // The cache is keyed by dictionary address, so one dictionary reached under several names, or
    // through a graphics state, is read and counted once.
    if (const auto it = fonts_.find(dict); it != fonts_.end()) return &it->second;

    const find::Resolve resolve = resolver(objects_);
    const Object* subtype = dict->get("Subtype");
    const bool composite = subtype != nullptr && resolve(*subtype).is_name("Type0");
    RFont font;
    font.widths = find::font_widths(*dict, composite, resolve);
    // The entries are counted before the limit check. Once a font pushes the total past the limit,
    // every later font that is not yet cached fails too.
    entries_ += font.widths.entries;
    if (composite) {
        auto cids = cmap_codes(*dict, resolve);
        if (cids) {
            font.cids = std::move(*cids);
            font.vertical = font.cids->vertical();
            entries_ += font.cids->weight();
        } else {
            font.unreadable = RedactError(RedactError::UnreadableCMap,
                                          font_and_cmap(objects_, *dict, named, cids.error()));
        }
    }
    if (entries_ > max_entries) return std::unexpected(RedactError::TooManyWidths);
    return &fonts_.emplace(dict, std::move(font)).first->second;
}

PageFonts::CMapCodes PageFonts::cmap_codes(const Dict& font, const find::Resolve& resolve) {
    const Object* encoding = font.get("Encoding");
    const Object* found = encoding != nullptr ? look_up(objects_, *encoding) : nullptr;
    // Only an /Encoding that resolves to a stream is cached here; a named CMap is left to cmaps_.
    const bool embedded = found != nullptr && found->as_stream() != nullptr;
    if (embedded) {
        if (const auto it = embedded_.find(found); it != embedded_.end()) return it->second;
    }
    auto codes = cmaps_.codes(font, resolve, [this](const cos::object::Stream& stream, const Object&) {
        return decoder_.decode(stream);
    });
    // Failures are cached as well, so a broken embedded CMap that several fonts share is decoded
    // only once.
    if (embedded) embedded_.emplace(found, codes);
    return codes;
}

}  // namespace folivant::pdf::redact
