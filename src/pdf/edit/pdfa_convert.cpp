// Marking an edited document as PDF/A: the font check, then the output
// intent, XMP metadata, identifier and version the level asks for.

#include <algorithm>
#include <map>
#include <optional>

#include "fonts/sfnt.hpp"
#include "parser/filters/filters.hpp"
#include "pdf/edit/dictionary_at.hpp"
#include "pdf/edit/pdfa_mend.hpp"
#include "pdf/edit/reference_chains.hpp"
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

constexpr std::string_view program_keys[] = {"FontFile", "FontFile2", "FontFile3"};

// Whether the font's descriptor holds a font program (values read through
// their chains of references, as validators read them).
bool program_embedded(const ReferenceChains& chains, const Dict& font) {
    const Dict* descriptor = chains.dict(font.get("FontDescriptor"));
    if (descriptor == nullptr) return false;
    return std::any_of(std::begin(program_keys), std::end(program_keys), [&](std::string_view key) {
        const Object* program = chains.resolve(descriptor->get(key));
        return program != nullptr && program->as_stream() != nullptr;
    });
}

bool font_embedded(const ReferenceChains& chains, const Dict& font) {
    const auto subtype = chains.name(font.get("Subtype"));
    if (subtype == "Type3") return true;
    if (subtype == "Type0") {
        const Array* descendants = chains.array(font.get("DescendantFonts"));
        if (descendants == nullptr || descendants->empty()) return false;
        const Dict* first = chains.dict(&descendants->front());
        return first != nullptr && program_embedded(chains, *first);
    }
    return program_embedded(chains, font);
}

// The names of the fonts without programs, sorted and distinct.
std::vector<std::string> unembedded_fonts(const ObjectMap& objects) {
    const ReferenceChains chains(objects);
    std::vector<std::string> names;
    for (const auto& [num, object] : objects) {
        const Dict* dict = object.dict_like();
        if (dict == nullptr || chains.name(dict->get("Type")) != "Font" || font_embedded(chains, *dict)) continue;
        const auto base = chains.name(dict->get("BaseFont"));
        names.push_back(base ? std::string(*base) : "<unnamed>");
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// The glyph count of an embedded TrueType program (its maxp table), when
// the program is stored plain or Flate-compressed and reads as a font.
std::optional<std::size_t> program_glyph_count(const ReferenceChains& chains, const Object* program) {
    const Object* object = chains.resolve(program);
    const cos::object::Stream* stream = object != nullptr ? object->as_stream() : nullptr;
    if (stream == nullptr) return std::nullopt;
    const Object* filter = stream->dict.get("Filter");
    cos::Bytes inflated;
    cos::ByteView data = stream->data;
    if (filter != nullptr) {
        if (chains.name(filter) != "FlateDecode") return std::nullopt;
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
    {
        const ReferenceChains chains(doc.objects);
        for (const auto& [num, object] : doc.objects) {
            const Dict* font = object.dict_like();
            if (font == nullptr || chains.name(font->get("Subtype")) != "CIDFontType2") continue;
            const Object* map = chains.resolve(font->get("CIDToGIDMap"));
            if (map != nullptr && chains.name(map) != "Identity") continue;
            // Only a descriptor of its own number can take the new entry.
            const auto descriptor_num = chains.end_of(font->get("FontDescriptor"));
            if (!descriptor_num) continue;
            const Dict* descriptor = chains.dict(font->get("FontDescriptor"));
            if (descriptor == nullptr || descriptor->contains_key("CIDSet") || wanted.contains(*descriptor_num)) {
                continue;
            }
            const Object* program = chains.resolve(descriptor->get("FontFile2"));
            if (program == nullptr) continue;
            auto [entry, fresh] = counted.try_emplace(program);
            if (fresh) entry->second = program_glyph_count(chains, program);
            if (entry->second) wanted.emplace(*descriptor_num, *entry->second);
        }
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
    const Array* existing = ReferenceChains(doc.objects).array(catalog.get("AF"));
    Array files = existing != nullptr ? *existing : Array{};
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
    xmp_entries.reset();  // the entries below are written as they are read
    for (auto& [num, object] : plan.mended) objects.insert_or_assign(num, std::move(object));
    associate_files(*this, plan.associated);

    // Existing entries are read in whatever encoding they were written
    // and rewritten as text strings, as the metadata can hold them (UTF-16
    // written without its mark reads as text with a NUL before each
    // letter, which the metadata leaves out), so that the two agree.
    InfoEntries entries;
    for (const std::string_view key : carried_keys) {
        if (auto value = get_info(key)) entries.push_back({std::string(key), pdfa::xmp_text(*value)});
    }
    if (std::none_of(entries.begin(), entries.end(), [](const InfoEntry& e) { return e.key == "Producer"; })) {
        entries.push_back({"Producer", std::string(producer)});
    }
    if (pdfa_writes_info(level)) {
        for (const auto& entry : entries) set_info(entry.key, entry.value);
        // One that holds no text (a number, a missing object) would
        // disagree with the metadata, which leaves it out: it goes.
        Dict& written = dictionary_at(objects, *info);
        for (const std::string_view key : carried_keys) {
            if (!get_info(key)) written.remove(key);
        }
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
    xmp_entries = entries;

    // A file that has an identifier keeps its first string; the second
    // tells this revision.
    const auto hash = pdfa::document_id(entries);
    const std::string id_text(hash.begin(), hash.end());
    id = std::make_pair(id ? id->first : id_text, id_text);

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
