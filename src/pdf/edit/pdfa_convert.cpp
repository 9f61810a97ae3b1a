// Marking an edited document as PDF/A: the font check, then the output
// intent, XMP metadata, identifier and version the level asks for.

#include <algorithm>
#include <map>
#include <optional>

#include "fonts/sfnt.hpp"
#include "parser/filters/filters.hpp"
#include "pdf/edit/dictionary_at.hpp"
#include "pdf/edit/pdfa_mend.hpp"
#include "pdf/font.hpp"
#include "pdf/info.hpp"
#include "pdf/pdfa/apply.hpp"
#include "pdf/pdfa/document_id.hpp"
#include "pdf/pdfa/srgb_profile.hpp"
#include "pdf/pdfa/xmp.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;
using cos::object::Reference;

// The value itself, or the object one reference leads to in the map.
const Object* resolved(const ObjectMap& objects, const Object* value) {
    if (value == nullptr) return nullptr;
    const auto ref = value->as_reference();
    if (!ref) return value;
    const auto it = objects.find(ref->num);
    return it != objects.end() ? &it->second : nullptr;
}

const Dict* dict_of(const ObjectMap& objects, const Object* value) {
    const Object* object = resolved(objects, value);
    return object != nullptr ? object->dict_like() : nullptr;
}

bool font_embedded(const ObjectMap& objects, const Dict& font) {
    const Object* subtype = font.get("Subtype");
    if (subtype != nullptr && subtype->is_name("Type3")) return true;
    if (subtype != nullptr && subtype->is_name("Type0")) {
        const Object* list = resolved(objects, font.get("DescendantFonts"));
        const Array* descendants = list != nullptr ? list->as_array() : nullptr;
        if (descendants == nullptr || descendants->empty()) return false;
        const Dict* first = dict_of(objects, &descendants->front());
        return first != nullptr && EditableDoc::descriptor_embedded(objects, *first);
    }
    return EditableDoc::descriptor_embedded(objects, font);
}

// The names of the fonts without programs, sorted and distinct.
std::vector<std::string> unembedded_fonts(const ObjectMap& objects) {
    std::vector<std::string> names;
    for (const auto& [num, object] : objects) {
        const Dict* dict = object.dict_like();
        const Object* type = dict != nullptr ? dict->get("Type") : nullptr;
        if (type == nullptr || !type->is_name("Font") || font_embedded(objects, *dict)) continue;
        const Object* base = dict->get("BaseFont");
        names.push_back(base != nullptr && base->as_name() != nullptr ? base->as_name()->text : "<unnamed>");
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// The glyph count of an embedded TrueType program (its maxp table), when
// the program is stored plain or Flate-compressed and reads as a font.
std::optional<std::size_t> program_glyph_count(const ObjectMap& objects, const Object* program) {
    const Object* object = resolved(objects, program);
    const cos::object::Stream* stream = object != nullptr ? object->as_stream() : nullptr;
    if (stream == nullptr) return std::nullopt;
    const Object* filter = stream->dict.get("Filter");
    cos::Bytes inflated;
    cos::ByteView data = stream->data;
    if (filter != nullptr) {
        if (!filter->is_name("FlateDecode")) return std::nullopt;
        auto decoded = parser::filters::flate_decode(stream->data, std::size_t{64} << 20);
        if (!decoded) return std::nullopt;
        inflated = std::move(*decoded);
        data = inflated;
    }
    const auto directory = fonts::sfnt::Directory::parse(data, 0);
    if (!directory) return std::nullopt;
    const auto maxp = directory->table(fonts::sfnt::tag("maxp"));
    if (!maxp || maxp->size() < 6) return std::nullopt;
    const std::size_t glyphs = fonts::sfnt::u16(*maxp, 4);
    if (glyphs == 0) return std::nullopt;
    return glyphs;
}

// PDF/A-1 wants every embedded CID font subset to list its CIDs. For a
// CIDFontType2 whose CIDs are its glyph ids (the identity map) the set is
// every glyph of the program; fonts of other kinds are left as they are.
void add_cid_sets(EditableDoc& doc) {
    // A descriptor shared by several fonts gets one set, and a program is
    // read once however many descriptors name it.
    std::map<std::uint32_t, std::size_t> wanted;  // descriptor number -> glyph count
    std::map<const Object*, std::optional<std::size_t>> counted;
    for (const auto& [num, object] : doc.objects) {
        const Dict* font = object.dict_like();
        const Object* subtype = font != nullptr ? font->get("Subtype") : nullptr;
        if (subtype == nullptr || !subtype->is_name("CIDFontType2")) continue;
        const Object* map = resolved(doc.objects, font->get("CIDToGIDMap"));
        if (map != nullptr && !map->is_name("Identity")) continue;
        // Only a descriptor of its own number can take the new entry.
        const Object* descriptor_ref = font->get("FontDescriptor");
        if (descriptor_ref == nullptr || !descriptor_ref->as_reference()) continue;
        const std::uint32_t descriptor_num = descriptor_ref->as_reference()->num;
        const Dict* descriptor = dict_of(doc.objects, descriptor_ref);
        if (descriptor == nullptr || descriptor->contains_key("CIDSet") || wanted.contains(descriptor_num)) continue;
        const Object* program = resolved(doc.objects, descriptor->get("FontFile2"));
        if (program == nullptr) continue;
        auto [entry, fresh] = counted.try_emplace(program);
        if (fresh) entry->second = program_glyph_count(doc.objects, program);
        if (entry->second) wanted.emplace(descriptor_num, *entry->second);
    }
    for (const auto& [descriptor, glyphs] : wanted) {
        const std::uint32_t set = doc.take_id();
        doc.objects.insert_or_assign(set, Object(cos::object::Stream{Dict(), font::cidset_bytes(glyphs)}));
        dictionary_at(doc.objects, descriptor).set("CIDSet", Reference{set, 0});
    }
}

// The embedded files' /Filespec dictionaries become associated files of the document, as
// PDF/A-3 asks of every embedded file.
void associate_files(EditableDoc& doc, const std::vector<std::uint32_t>& specs) {
    if (specs.empty()) return;
    Dict& catalog = dictionary_at(doc.objects, doc.root);
    const Object* existing = resolved(doc.objects, catalog.get("AF"));
    Array files = existing != nullptr && existing->as_array() != nullptr ? *existing->as_array() : Array{};
    for (const std::uint32_t spec : specs) {
        const bool listed = std::any_of(files.begin(), files.end(), [&](const Object& item) {
            const auto ref = item.as_reference();
            return ref && ref->num == spec;
        });
        if (!listed) files.emplace_back(Reference{spec, 0});
    }
    catalog.set("AF", std::move(files));
}

constexpr std::string_view carried_keys[] = {"Title", "Author", "Subject", "Keywords", "Creator", "Producer"};

}  // namespace

bool EditableDoc::descriptor_embedded(const ObjectMap& objects, const Dict& font) {
    const Dict* descriptor = dict_of(objects, font.get("FontDescriptor"));
    return descriptor != nullptr && (descriptor->contains_key("FontFile") || descriptor->contains_key("FontFile2") ||
                                     descriptor->contains_key("FontFile3"));
}

std::expected<void, ConvertError> EditableDoc::convert_to_pdfa(PdfaLevel level) {
    if (level == PdfaLevel::A2a || level == PdfaLevel::A3a || level == PdfaLevel::None) {
        return std::unexpected(ConvertError{ConvertError::UnsupportedLevel{}});
    }
    const auto identification = pdfa_identification(level);
    if (!identification) return std::unexpected(ConvertError{ConvertError::UnsupportedLevel{}});
    // What a redaction took away is no part of the file to convert. Letting
    // go of it changes nothing a save writes, also when conversion fails.
    drop_unreached();
    if (auto names = unembedded_fonts(objects); !names.empty()) {
        return std::unexpected(ConvertError{ConvertError::FontsNotEmbedded{std::move(names)}});
    }
    PdfaPlan plan = plan_pdfa(*this, level);
    if (!plan.refused.empty()) return std::unexpected(ConvertError{ConvertError::Unmendable{std::move(plan.refused)}});
    encrypt.reset();
    for (auto& [num, object] : plan.mended) objects.insert_or_assign(num, std::move(object));
    associate_files(*this, plan.associated);

    // Existing entries are read in whatever encoding they were written
    // and rewritten as text strings.
    InfoEntries entries;
    for (const std::string_view key : carried_keys) {
        if (auto value = get_info(key)) entries.push_back({std::string(key), std::move(*value)});
    }
    if (std::none_of(entries.begin(), entries.end(), [](const InfoEntry& e) { return e.key == "Producer"; })) {
        entries.push_back({"Producer", std::string(producer)});
    }
    if (pdfa_writes_info(level)) {
        for (const auto& entry : entries) set_info(entry.key, entry.value);
    } else {
        // PDF/A-4 keeps these in the metadata alone.
        info.reset();
    }

    const std::uint32_t profile = take_id();
    objects.insert_or_assign(profile, Object(cos::object::Stream{Dict().with("N", 3), pdfa::srgb_icc_profile()}));
    const std::uint32_t intent = take_id();
    objects.insert_or_assign(intent, Object(pdfa::srgb_output_intent(Reference{profile, 0})));
    dictionary_at(objects, root).set("OutputIntents", Array{Reference{intent, 0}});

    const std::string packet = pdfa::build_xmp(entries, identification->part, identification->conformance,
                                               identification->revision, std::nullopt);
    set_xmp(cos::as_bytes(packet));

    const auto hash = pdfa::document_id(entries);
    const std::string id_text(hash.begin(), hash.end());
    id = std::make_pair(id_text, id_text);

    pdfa = level;
    if (level == PdfaLevel::A1b) {
        add_cid_sets(*this);
        version = HeaderVersion::V1_4;
        compact = false;
    } else if (identification->part == 4) {
        version = HeaderVersion::V2_0;
        dictionary_at(objects, root).set("Version", Name("2.0"));
    }
    return {};
}

std::string ConvertError::message() const {
    if (const auto* faults = std::get_if<Unmendable>(&error)) {
        std::string text = "cannot convert: ";
        for (std::size_t i = 0; i < faults->faults.size(); ++i) {
            if (i > 0) text += "; ";
            text += faults->faults[i];
        }
        return text;
    }
    if (const auto* fonts = std::get_if<FontsNotEmbedded>(&error)) {
        std::string text = "cannot convert: fonts not embedded: ";
        for (std::size_t i = 0; i < fonts->names.size(); ++i) {
            if (i > 0) text += ", ";
            text += fonts->names[i];
        }
        return text;
    }
    return "PDF/A conversion supports only basic (level-B) profiles";
}

}  // namespace folivant::pdf::edit
