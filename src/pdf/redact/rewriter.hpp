#pragma once
// The content rewriter of redaction: reads a page's decoded content and
// writes it again, one operator per line with tokens in a normal form,
// minus every glyph and every XObject drawn under a rectangle. Kept glyphs
// stay where they were: removed advances become TJ adjustments.

#include <array>
#include <expected>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cos/bytes.hpp"
#include "parser/lexer.hpp"
#include "pdf/redact/fonts.hpp"
#include "pdf/redact/redact_error.hpp"

namespace folivant::pdf::redact {

// Two opposite corners x0, y0, x1, y1, in the page's default user space.
using Rect = std::array<double, 4>;

// A box that meets one of the rectangles (touching edges count).
bool meets(const std::vector<Rect>& rects, double x0, double y0, double x1, double y1);

// The marked-content spans of the content (BMC or BDC to its EMC, or to
// the end), numbered in the order they open.
struct Spans {
    // By number: whether the span lost a glyph or an XObject to the
    // rectangles, itself or in a span nested in it.
    std::vector<bool> lost;
    // The property lists named (in the resources' /Properties) by BDC
    // spans that lost something, and by those that lost nothing.
    std::set<std::string> lost_names;
    std::set<std::string> kept_names;
};

// How a rewrite writes the BDC of the spans an earlier rewrite of the same
// content found to lose something: an inline property list without its
// /ActualText, /Alt and /E, a named one under its name in `renamed` (when
// it is there). Without `lost`, every span is written as it stands.
struct SpanEdits {
    const std::vector<bool>* lost = nullptr;
    std::map<std::string, std::string> renamed;
};

struct Rewritten {
    cos::Bytes content;
    std::set<std::string> removed;  // XObject names whose drawing was dropped
    std::set<std::string> kept;     // XObject names still drawn
    Spans spans;
};

// Rewrites content drawn with these resources (null: none). Fails at an
// inline image, where more operands than the stack holds come before one
// operator, at text or an XObject placed after a Q returned to a state let
// go past find::max_saved_states, and when the fonts selected pass
// PageFonts::max_entries. `cmaps` (null: CMaps read for this rewrite
// alone) keeps the predefined CMaps read.
std::expected<Rewritten, RedactError> rewrite(cos::ByteView content, const std::vector<Rect>& rects,
                                              const Objects& objects, const cos::object::Dict* resources,
                                              const SpanEdits& edits = {}, extract::FontCMaps* cmaps = nullptr);

void serialize_token(const parser::lexer::Token& token, std::string& out);
std::string format_real(double value);

}  // namespace folivant::pdf::redact
