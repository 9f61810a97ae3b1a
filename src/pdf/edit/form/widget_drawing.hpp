#pragma once
// What each widget of a form draws when its appearance is put onto its page
// or made afresh: its normal appearance, or one its field's value calls
// for, made once for all widgets that show the same.

#include <compare>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "cos/object.hpp"
#include "fonts/shape_cache.hpp"
#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/form/field_font.hpp"
#include "pdf/edit/form_error.hpp"
#include "pdf/edit/stamp/stamp_face.hpp"
#include "pdf/fields/field_entries.hpp"
#include "pdf/fields/value_appearance.hpp"
#include "pdf/resolve.hpp"

namespace folivant::pdf::edit {

// What a widget draws: a stream of the document, or the n-th appearance
// made from a value (stored once the whole work is known to fit).
struct Shown {
    std::uint32_t stored = 0;
    std::optional<std::size_t> made;
};

// A font of the document a field's /DA names: its resource name and
// object.
struct OwnFont {
    std::string name;
    std::uint32_t num = 0;
    auto operator<=>(const OwnFont&) const = default;
};

// The font an appearance made from a value names: a standard one, a font
// registered for stamping by its index, the field's own, or none (a mark
// drawn as a path).
using MadeFont = std::variant<fields::ValueFont, std::size_t, OwnFont, std::monostate>;

// What each widget draws: its normal appearance, or a new one its field's
// value calls for where it has none (for text and choice fields also when
// the form asks viewers to draw values afresh, unless Helvetica cannot show
// the value). A value Helvetica cannot show is set in the first registered
// font that shows all of it. Where `embedded` names a PDF/A level (the one
// the document claims, or is converted to), every value is set in an
// embedded font whatever Helvetica shows: the field's own where its /DA
// names one that shows it, else a registered font that does, else the
// library's fallback font; and a button's mark is drawn as a path rather
// than in ZapfDingbats. Appearances drawn from values are made once for all
// widgets that show the same, and enter the document only when store() is
// called.
class WidgetDrawing {
public:
    WidgetDrawing(EditableDoc& doc, PdfaLevel embedded);

    // What the widget (`num`, none for a direct one) draws; none when it
    // draws nothing. Refused when the appearances made from values would
    // pass what one call may make, or when no font at hand shows a value
    // that needs one: a value dropped there would be lost from the page.
    std::expected<std::optional<Shown>, FormError> appearance(std::optional<std::uint32_t> num,
                                                              const cos::object::Dict& widget);

    // Puts the appearances made into the document, and the glyphs they show
    // into their fonts; the appearances' object numbers, in the order of
    // Shown::made. Reads nothing of the document but its stamp fonts, so
    // other changes may come between.
    std::vector<std::uint32_t> store();

private:
    using Key = std::tuple<MadeFont, double, double, cos::Bytes>;

    std::expected<std::optional<Shown>, FormError> first_appearance(std::optional<std::uint32_t> num,
                                                                    const cos::object::Dict& widget);
    std::expected<std::pair<MadeFont, cos::Bytes>, FormError> in_registered_font(
        std::optional<std::uint32_t> num, const fields::FieldEntries& field, const fields::TextSetting& text);
    std::optional<std::pair<std::string, std::uint32_t>> font(const MadeFont& which);

    EditableDoc& doc_;
    const PdfaLevel embedded_;
    const Resolve resolve_;
    const cos::object::Dict* form_;  // read before anything changes
    const std::size_t allowance_;
    bool redraw_text_ = false;
    std::unordered_map<std::uint32_t, std::uint32_t> listing_;  // widget -> the field whose /Kids list it
    std::unordered_map<const cos::object::Dict*, std::optional<Shown>> seen_;  // what each widget draws
    fields::ValueLines lines_;  // the lines of the values drawn, each read once for all widgets showing them
    std::map<Key, std::size_t> made_;  // each appearance made, with its place in order_
    std::vector<const Key*> order_;
    std::size_t bytes_ = 0;
    std::optional<std::uint32_t> dingbats_;
    std::vector<const fonts::font::Font*> registered_;  // the stamp fonts, by index
    std::vector<GlyphUse> uses_;                        // by stamp font index
    // Shaped values, within the allowance: a value many widgets show is
    // shaped once.
    fonts::shape::ShapeCache shapes_;
    FieldFonts field_fonts_;  // the embedded fonts fields name
};

}  // namespace folivant::pdf::edit
