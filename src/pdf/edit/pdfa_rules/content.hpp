#pragma once
// What PDF/A asks of content streams (pages, forms, patterns, appearances,
// Type 3 glyphs): operators PDF defines, within BX and EX too; no
// PostScript, DeviceCMYK or rendering intents of no standard; inline
// images neither interpolated nor LZW-compressed; and content that can be
// read, within the level's limits (an adjustment of TJ past them split).
// Reading the content also tells which fonts show visible text.

#include <cstddef>
#include <cstdint>
#include <unordered_set>

#include "pdf/edit/font_use.hpp"
#include "pdf/edit/pdfa_rules/limits.hpp"
#include "pdf/edit/pdfa_rules/plan_walk.hpp"

namespace folivant::pdf::edit::pdfa_rules {

class ContentRules {
public:
    ContentRules(PlanWalk& walk, LimitRules& limits) : walk_(walk), limits_(limits), font_use_(walk.chains()) {}

    // A resource dictionary the walk reaches, all before the first run.
    void add_resources(const cos::object::Dict& resources) { font_use_.add_resources(resources); }
    // Each run of content the walk met.
    void scan_runs();
    // The fonts content shows visible text in, once the runs are read.
    std::vector<const cos::object::Dict*> used_fonts() { return font_use_.used(); }
    FontUse& font_use() { return font_use_; }

private:
    void scan_run(const ContentRun& run);
    void scan_content(std::uint32_t num, cos::ByteView data, bool check, FontUse::Run& fonts,
                      ContentLimits& limits);
    void split_numbers(std::uint32_t num, const cos::object::Stream& stream, cos::ByteView data);
    void scan_inline_image(const cos::object::Dict& dict, std::uint32_t num);

    PlanWalk& walk_;
    LimitRules& limits_;
    FontUse font_use_;
    std::unordered_set<const cos::object::Array*> lists_read_;
    bool every_font_counts_ = false;
    std::unordered_set<std::uint32_t> scanned_;  // content streams checked
    std::size_t read_ = 0;    // bytes of content read once
    std::size_t reread_ = 0;  // and read again
};

}  // namespace folivant::pdf::edit::pdfa_rules
