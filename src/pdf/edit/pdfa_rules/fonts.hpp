#pragma once
// What PDF/A asks of fonts: every font content shows visible text in is
// embedded, in a program a font reader opens (validators take one that
// none opens for none); a subset's /CharSet or /CIDSet lists what its
// program holds (made again from the program, and added at PDF/A-1); a
// TrueType CID font maps CIDs to glyphs; PDF/A-1 takes no OpenType
// program. Type 3 fonts are content of their own.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/edit/font_cids.hpp"
#include "pdf/edit/pdfa_rules/plan_walk.hpp"

namespace folivant::pdf::edit::pdfa_rules {

class FontRules {
public:
    explicit FontRules(PlanWalk& walk) : walk_(walk) {}

    // A font's own entries and programs are read wherever it is listed;
    // whether it must be embedded, when content shows text in it.
    void on_font(const cos::object::Dict& font, std::uint32_t holder);
    void on_cid_font(const cos::object::Dict& font, std::uint32_t holder);
    void on_descriptor(const cos::object::Dict& descriptor);
    // The fonts content shows visible text in, once the content is read.
    void check_used(const std::vector<const cos::object::Dict*>& used);

private:
    bool program_embedded(const cos::object::Dict& font) const;
    bool font_embedded(const cos::object::Dict& font) const;
    void check_char_set(const cos::object::Dict& font, std::uint32_t holder);
    void check_cid_set(const cos::object::Dict& font, std::string_view subtype, std::uint32_t holder);
    std::optional<CidBits> program_cids(const cos::object::Dict& font, std::string_view subtype,
                                        const cos::object::Dict& descriptor) const;
    bool program_readable_in(const cos::object::Dict& descriptor) { return !unreadable_program(descriptor); }
    std::optional<std::uint32_t> unreadable_program(const cos::object::Dict& descriptor);
    const cos::object::Dict* descriptor_of(const cos::object::Dict& font) const;

    PlanWalk& walk_;
    std::unordered_set<const cos::object::Dict*> cid_sets_;   // descriptors whose /CIDSet was looked at
    std::unordered_set<const cos::object::Dict*> char_sets_;  // and whose /CharSet was
    // and their programs no reader opens
    std::unordered_map<const cos::object::Dict*, std::optional<std::uint32_t>> programs_;
};

// A subset's name: six capital letters and a plus sign before the font's.
bool subset_name(std::string_view name);

}  // namespace folivant::pdf::edit::pdfa_rules
