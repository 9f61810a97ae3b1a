#include "pdf/edit/pdfa_rules/fonts.hpp"

#include <algorithm>
#include <iterator>

#include "pdf/edit/font_programs.hpp"

namespace folivant::pdf::edit::pdfa_rules {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;
using cos::object::PdfString;

constexpr std::string_view program_keys[] = {"FontFile", "FontFile2", "FontFile3"};

}  // namespace

bool subset_name(std::string_view name) {
    return name.size() > 7 && name[6] == '+' &&
           std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Whether the font's descriptor holds a font program.
bool FontRules::program_embedded(const Dict& font) const {
    const Dict* descriptor = walk_.dict_at(font.get("FontDescriptor"));
    if (descriptor == nullptr) return false;
    return std::any_of(std::begin(program_keys), std::end(program_keys), [&](std::string_view key) {
        const Object* program = walk_.resolved(descriptor->get(key));
        return program != nullptr && program->as_stream() != nullptr;
    });
}

bool FontRules::font_embedded(const Dict& font) const {
    const auto subtype = walk_.name_of(font.get("Subtype"));
    if (subtype == "Type3") return true;
    if (subtype == "Type0") {
        const Array* descendants = walk_.array_at(font.get("DescendantFonts"));
        if (descendants == nullptr || descendants->empty()) return false;
        const Dict* first = walk_.dict_at(&descendants->front());
        return first != nullptr && program_embedded(*first);
    }
    return program_embedded(font);
}

void FontRules::on_font(const Dict& font, std::uint32_t holder) {
    const auto subtype = walk_.name_of(font.get("Subtype"));
    if (subtype == "Type0") {
        const Array* descendants = walk_.array_at(font.get("DescendantFonts"));
        if (descendants != nullptr && !descendants->empty()) {
            walk_.push(&descendants->front(), Role::CIDFont, walk_.holder_of(font.get("DescendantFonts"), holder));
        }
    } else if (subtype == "Type3") {
        if (const Dict* procs = walk_.dict_at(font.get("CharProcs"))) {
            const Dict* resources = walk_.dict_at(font.get("Resources"));
            for (const auto& entry : *procs) {
                if (const auto end = walk_.chains().end_of(&entry.value)) {
                    walk_.add_run({nullptr, *end, resources, false});
                }
            }
        }
        walk_.push(font.get("Resources"), Role::Resources, holder);
    } else {
        if (subtype == "Type1" || subtype == "MMType1") check_char_set(font, holder);
        walk_.push(font.get("FontDescriptor"), Role::Descriptor, holder);
    }
}

// PDF/A-1 wants a Type 1 font subset's descriptor to list the glyph names
// of its program; later parts want a list that is there to be right. Made
// again from the program as the CIDSet is, or left out where the level
// allows when the program cannot be read.
void FontRules::check_char_set(const Dict& font, std::uint32_t holder) {
    const Object* descriptor_value = font.get("FontDescriptor");
    const Dict* descriptor = walk_.dict_at(descriptor_value);
    if (descriptor == nullptr || !char_sets_.insert(descriptor).second) return;
    const std::uint32_t at = walk_.holder_of(descriptor_value, holder);
    if (!program_readable_in(*descriptor)) return;
    const auto name = walk_.name_of(font.get("BaseFont"));
    const bool subset = name && subset_name(*name);
    const Object* listed = descriptor->get("CharSet");
    if (listed == nullptr && !(subset && walk_.part() == 1)) return;
    const Object* file = descriptor->get("FontFile");
    const auto program = walk_.decoded(file != nullptr ? file : descriptor->get("FontFile3"));
    const auto names = program ? program_glyph_names(*program) : std::nullopt;
    if (names) {
        const Object* text = walk_.resolved(listed);
        const PdfString* string = text != nullptr ? text->as_string() : nullptr;
        if (string != nullptr && listed_glyph_names(string->bytes) == *names) return;
        walk_.set_key(at, *descriptor, "CharSet", PdfString(charset_text(*names)));
    } else if (subset && walk_.part() == 1) {
        walk_.refuse("a Type 1 font subset whose program cannot be read", PlanWalk::object(at));
    } else {
        walk_.remove_key(at, *descriptor, "CharSet");
    }
}

void FontRules::on_cid_font(const Dict& font, std::uint32_t holder) {
    const auto subtype = walk_.name_of(font.get("Subtype"));
    if (subtype == "CIDFontType2" && !font.contains_key("CIDToGIDMap")) {
        walk_.set_key(holder, font, "CIDToGIDMap", Name("Identity"));
    }
    if (subtype == "CIDFontType0" || subtype == "CIDFontType2") check_cid_set(font, *subtype, holder);
    walk_.push(font.get("FontDescriptor"), Role::Descriptor, holder);
}

// PDF/A-1 wants a CID font subset's descriptor to list the CIDs of its
// program; later parts want a list that is there to be right. A list that
// is not is made again from the program, or, where the level allows, left
// out when the program cannot be read.
void FontRules::check_cid_set(const Dict& font, std::string_view subtype, std::uint32_t holder) {
    const Object* descriptor_value = font.get("FontDescriptor");
    const Dict* descriptor = walk_.dict_at(descriptor_value);
    if (descriptor == nullptr || !cid_sets_.insert(descriptor).second) return;
    const std::uint32_t at = walk_.holder_of(descriptor_value, holder);
    if (!program_readable_in(*descriptor)) return;
    const auto cids = program_cids(font, subtype, *descriptor);
    const Object* listed = descriptor->get("CIDSet");
    if (cids) {
        if (listed != nullptr) {
            const auto data = walk_.decoded(listed);
            if (data && same_cids(listed_cids(*data), *cids)) return;
        }
        if (listed != nullptr || walk_.part() == 1) {
            walk_.plan().edits.push_back({at, descriptor, "CIDSet", std::nullopt, cidset_data(*cids)});
        }
        return;
    }
    if (walk_.part() != 1) {
        walk_.remove_key(at, *descriptor, "CIDSet");
        return;
    }
    const auto name = walk_.name_of(font.get("BaseFont"));
    if (name && subset_name(*name)) walk_.refuse("a CID font subset whose program cannot be read", PlanWalk::object(at));
}

// The CIDs the program holds, when it can be read.
std::optional<CidBits> FontRules::program_cids(const Dict& font, std::string_view subtype,
                                               const Dict& descriptor) const {
    if (subtype == "CIDFontType2") {
        const Object* file = descriptor.get("FontFile2");
        if (file == nullptr) file = descriptor.get("FontFile3");
        const auto program = walk_.decoded(file);
        if (!program) return std::nullopt;
        const Object* map = walk_.resolved(font.get("CIDToGIDMap"));
        if (map == nullptr || map->as_stream() == nullptr) return truetype_cids(*program, std::nullopt);
        const auto data = walk_.decoded(map);
        if (!data) return std::nullopt;
        return truetype_cids(*program, *data);
    }
    const auto program = walk_.decoded(descriptor.get("FontFile3"));
    if (!program) return std::nullopt;
    return cff_cids(*program);
}

void FontRules::on_descriptor(const Dict& descriptor) {
    // PDF/A-1 takes bare CFF programs (Type1C, CIDFontType0C) only.
    if (walk_.part() != 1) return;
    const Object* program = descriptor.get("FontFile3");
    const Dict* dict = walk_.dict_at(program);
    if (dict != nullptr && walk_.is_name(dict->get("Subtype"), "OpenType")) {
        walk_.refuse("an OpenType font program (PDF/A-1 allows none)", PlanWalk::object(walk_.holder_of(program, 0)));
    }
}

// Whether the descriptor's program can be read (or it has none), each
// asked once; the number of one that cannot.
std::optional<std::uint32_t> FontRules::unreadable_program(const Dict& descriptor) {
    if (const auto known = programs_.find(&descriptor); known != programs_.end()) return known->second;
    std::optional<std::uint32_t> unreadable;
    for (const std::string_view key : program_keys) {
        const Object* value = descriptor.get(key);
        const Object* program = walk_.resolved(value);
        if (program == nullptr || program->as_stream() == nullptr) continue;
        const auto data = walk_.decoded(value);
        // A stream is an object of its own: its chain ends at it.
        if (!data || !program_readable(*data)) unreadable = walk_.chains().end_of(value).value_or(0);
        break;
    }
    programs_.emplace(&descriptor, unreadable);
    return unreadable;
}

// The fonts content shows text in are embedded, in programs a font reader
// opens: validators take a program that none opens for none. Type 3 fonts
// are content of their own.
void FontRules::check_used(const std::vector<const Dict*>& used) {
    for (const Dict* font : used) {
        if (!font_embedded(*font)) {
            const auto base = walk_.name_of(font->get("BaseFont"));
            walk_.plan().unembedded.push_back(base ? std::string(*base) : "<unnamed>");
            continue;
        }
        const Dict* descriptor = walk_.name_of(font->get("Subtype")) == "Type3" ? nullptr : descriptor_of(*font);
        if (descriptor == nullptr) continue;
        if (const auto program = unreadable_program(*descriptor)) {
            walk_.refuse("a font program that cannot be read", PlanWalk::object(*program));
        }
    }
}

// The descriptor of a simple font, or of a composite font's descendant.
const Dict* FontRules::descriptor_of(const Dict& font) const {
    if (walk_.name_of(font.get("Subtype")) == "Type0") {
        const Array* descendants = walk_.array_at(font.get("DescendantFonts"));
        const Dict* first =
            descendants != nullptr && !descendants->empty() ? walk_.dict_at(&descendants->front()) : nullptr;
        return first != nullptr ? walk_.dict_at(first->get("FontDescriptor")) : nullptr;
    }
    return walk_.dict_at(font.get("FontDescriptor"));
}

}  // namespace folivant::pdf::edit::pdfa_rules
