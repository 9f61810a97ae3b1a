#pragma once
// What validators compare between a font and its embedded program, for
// the text content shows in it visibly: every glyph shown is in the
// program, the widths of the font dictionary are the program's (within one
// unit in 1,000), and a TrueType font's encoding and cmap follow the rules
// for symbolic and non-symbolic fonts.
//
// Mended where every reader draws the same: a TrueType program's advance
// widths set to the dictionary's (readers place glyphs by the dictionary,
// so nothing moves); the surplus cmap encodings of a symbolic TrueType
// font dropped, keeping the one readers take first ((3,0), else (1,0));
// a non-symbolic TrueType font without /Encoding given WinAnsiEncoding
// where every code shown names the same glyph in it as in the
// StandardEncoding readers take. The rest is refused, naming the font.
//
// Codes are judged where the content shows them in a font known for sure;
// composite fonts by an Identity CMap. Text shown where the font is one of
// several that may be in force leaves the font's codes unjudged.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/edit/font_use.hpp"
#include "pdf/edit/pdfa_rules/plan_walk.hpp"

namespace folivant::pdf::edit::pdfa_rules {

class FontAgreementRules {
public:
    explicit FontAgreementRules(PlanWalk& walk) : walk_(walk) {}

    // A font the walk met, and the object it is written in.
    void listed(const cos::object::Dict& font, std::uint32_t holder) { holders_.emplace(&font, holder); }
    // A string content shows in the font, visibly.
    void shown(const cos::object::Dict& font, std::string_view text);
    // The fonts used, once the content is read.
    void check(const std::vector<const cos::object::Dict*>& used, const FontUse& use);

private:
    // How a font's strings are cut into codes.
    enum class Codes : std::uint8_t { Bytes, Pairs, Unknown };
    // The changes a TrueType program gets: advance widths by glyph, and
    // the one cmap encoding kept.
    struct ProgramMend {
        std::uint32_t num = 0;
        std::map<std::uint16_t, std::uint16_t> advances;
        std::optional<std::pair<std::uint16_t, std::uint16_t>> cmap;
    };
    struct Program;

    Codes codes_of(const cos::object::Dict& font);
    void check_simple(const cos::object::Dict& font, const std::vector<bool>* codes, const std::string& label);
    void check_composite(const cos::object::Dict& font, const std::vector<bool>* codes, const std::string& label);
    void check_truetype_encoding(const cos::object::Dict& font, const Program& program,
                                 const std::vector<bool>* codes, const std::string& label);
    // A width the dictionary gives a glyph, against the program's: a
    // TrueType program's is mended, another's refused.
    void compare_width(const Program& program, std::uint32_t glyph, double width, const std::string& label);
    void apply_mends();

    PlanWalk& walk_;
    std::unordered_map<const cos::object::Dict*, std::uint32_t> holders_;
    std::unordered_map<const cos::object::Dict*, Codes> kinds_;
    std::unordered_map<const cos::object::Dict*, std::vector<bool>> codes_;  // shown, by code
    std::map<std::uint32_t, ProgramMend> mends_;                             // by program stream
};

}  // namespace folivant::pdf::edit::pdfa_rules
