/*
 * Writes one field's PDF objects by visiting its kind with a FieldWriter, which holds the
 * document, field, reserved widget numbers, page and fonts for one write_field call. Text and
 * drop-down fields become a single merged field and widget dictionary with one normal appearance.
 * Check boxes get an on and an off appearance. A radio group gets its own group dictionary, with
 * one widget per button listed as its kids. Text is drawn from the embedded text when one is
 * given, else with Helvetica; marks come from ZapfDingbats or, under embedded_only, from paths.
 */
#include "pdf/form/field_objects.hpp"

#include <stdexcept>
#include <string>
#include <string_view>

#include "pdf/form/appearance.hpp"
#include "pdf/form/number_format.hpp"
#include "pdf/form/widget.hpp"

namespace folivant::pdf::form {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::PdfString;
using cos::object::Reference;

namespace {

// Field flags.
constexpr std::int64_t MULTILINE = 4096;
// These values are the /Ff bits counted from 1: MULTILINE is bit 13, RADIO bit 16 and COMBO bit
// 18.
constexpr std::int64_t RADIO = 32768;
constexpr std::int64_t COMBO = 131072;

// ZapfDingbats characters of the "on" appearances.
constexpr char CHECK_MARK = '4';
constexpr char FILLED_CIRCLE = 'l';

// The appearance characteristics: the character a viewer draws when it
// rebuilds the "on" appearance itself.
Dict caption(char glyph) { return Dict().with("CA", PdfString(std::string(1, glyph))); }

// A visitor for std::visit. Each operator() handles one alternative of FieldKind and returns that
// field's terminal reference. It keeps references to its inputs, so it lives only as long as the
// write_field call that creates it.
class FieldWriter {
public:
    FieldWriter(writer::Document& doc, const FormField& field, std::span<const Reference> widgets,
                std::optional<Reference> page, const FieldFonts& fonts, const ShownText* text)
        : doc_(doc), field_(field), widgets_(widgets), page_(page), fonts_(fonts), text_(text) {}

    // The field is its own widget, so the reserved number receives everything: the base entries,
    // /FT Tx, the value and the normal appearance.
    Reference operator()(const FieldKind::Text& text) {
        const Reference widget = single_widget();
        // Under embedded_only with no embedded text, the operand is empty, so the appearance shows
        // nothing while /V still holds the value.
        const ShownText shown = shown_text(text.value);
        const Reference ap = text_appearance(doc_, text.rect, shown, field_.font_size);
        Dict dict = base(text.rect)
                        .with("FT", Name("Tx"))
                        .with("V", PdfString::text(text.value))
                        .with("DA", default_appearance(shown))
                        .with("AP", Dict().with("N", ap));
        // Without multiline, /Ff is left out, which reads as 0.
        if (text.multiline) dict.set("Ff", MULTILINE);
        doc_.assign(widget, std::move(dict));
        return widget;
    }

    Reference operator()(const FieldKind::Dropdown& dropdown) {
        const Reference widget = single_widget();
        // A selection index outside options counts as no choice: /V and the Helvetica appearance
        // then get an empty string.
        const bool chosen = dropdown.selected && *dropdown.selected < dropdown.options.size();
        const std::string_view shown =
            chosen ? std::string_view(dropdown.options[*dropdown.selected]) : std::string_view();
        const ShownText text = shown_text(shown);
        const Reference ap = text_appearance(doc_, dropdown.rect, text, field_.font_size);
        Array options;
        options.reserve(dropdown.options.size());
        for (const std::string& option : dropdown.options) {
            options.emplace_back(PdfString::text(option));
        }
        Dict dict = base(dropdown.rect)
                        .with("FT", Name("Ch"))
                        .with("Opt", std::move(options))
                        .with("V", PdfString::text(shown))
                        .with("DA", default_appearance(text))
                        .with("AP", Dict().with("N", ap));
        // With combo false, /Ff is left out, which makes the choice field a list box.
        if (dropdown.combo) dict.set("Ff", COMBO);
        doc_.assign(widget, std::move(dict));
        return widget;
    }

    Reference operator()(const FieldKind::Checkbox& box) {
        const Reference widget = single_widget();
        // The states are named On and Off, and both /V and /AS name one of these keys of /AP /N.
        const Reference on = mark(box.rect, CHECK_MARK);
        const Reference off = empty_appearance(doc_, box.rect);
        const Name state(box.checked ? "On" : "Off");
        Dict dict = base(box.rect)
                        .with("FT", Name("Btn"))
                        .with("V", state)
                        .with("AS", state)
                        .with("MK", caption(CHECK_MARK))
                        .with("AP", Dict().with("N", Dict().with("On", on).with("Off", off)));
        doc_.assign(widget, std::move(dict));
        return widget;
    }

    Reference operator()(const FieldKind::RadioGroup& group) {
        // Each button k is paired with widgets_[k] below, so the two counts must match.
        if (widgets_.size() != group.buttons.size()) {
            throw std::logic_error("a radio group needs one widget per button");
        }
        // The group has no widget of its own. Its number is reserved before any kid is written so
        // that each kid can point to it with /Parent.
        const Reference group_ref = doc_.reserve();
        // Which button is on follows the index, so buttons sharing an export
        // name still show one selection.
        const bool chosen = group.selected && *group.selected < group.buttons.size();
        Array kids;
        kids.reserve(group.buttons.size());
        for (std::size_t k = 0; k < group.buttons.size(); ++k) {
            const RadioButton& button = group.buttons[k];
            const Reference on = mark(button.rect, FILLED_CIRCLE);
            const Reference off = empty_appearance(doc_, button.rect);
            // With selected = 1, button 1 gets its export name as /AS, and buttons 0 and 2 get
            // Off.
            const bool is_on = chosen && *group.selected == k;
            // An export name of Off replaces the off appearance in place.
            Dict states = Dict().with(Name(button.export_name), on).with("Off", off);
            // The kids are plain widgets with no /T or /FT; they take both from the group through
            // /Parent.
            Dict widget = Dict()
                              .with("Type", Name("Annot"))
                              .with("Subtype", Name("Widget"))
                              .with("Rect", rect_array(button.rect))
                              .with("F", 4)
                              .with("Parent", group_ref)
                              .with("AS", Name(is_on ? button.export_name : "Off"))
                              .with("MK", caption(FILLED_CIRCLE))
                              .with("AP", Dict().with("N", std::move(states)));
            if (page_) widget.set("P", *page_);
            doc_.assign(widgets_[k], std::move(widget));
            kids.emplace_back(widgets_[k]);
        }
        // The group's /V matches the /AS of the selected kid, or is Off when nothing is selected.
        const Name value(chosen ? group.buttons[*group.selected].export_name : "Off");
        // The group dictionary is assigned here because build_hierarchy later adds /Parent to the
        // stored dictionary and throws if it is missing.
        doc_.assign(group_ref, Dict()
                                   .with("FT", Name("Btn"))
                                   .with("Ff", RADIO)
                                   .with("T", PdfString::text(partial_name(field_.name)))
                                   .with("Kids", std::move(kids))
                                   .with("V", value));
        return group_ref;
    }

private:
    // Every kind except a radio group merges field and widget into this one number.
    Reference single_widget() const {
        if (widgets_.size() != 1) {
            throw std::logic_error("a field other than a radio group needs one widget");
        }
        return widgets_.front();
    }

    // /T gets only the last segment of the dotted name; the leading segments become parent fields
    // in build_hierarchy.
    Dict base(const Rect& rect) const {
        return widget_base(partial_name(field_.name), page_, rect);
    }

    // There are three cases. An embedded text is returned as given, whatever value is passed.
    // Under embedded_only with no embedded text, the result is an empty operand with the Helv
    // resource, so /DA still names a font. Otherwise the value becomes a Helvetica literal.
    ShownText shown_text(std::string_view value) const {
        if (text_) return *text_;
        if (!fonts_.helv) throw std::logic_error("a field without embedded text needs Helvetica");
        if (fonts_.embedded_only) return ShownText{"Helv", *fonts_.helv, ""};
        return helvetica_text(value, *fonts_.helv);
    }

    // Under embedded_only the glyph only picks the path's shape: the check mark character gives
    // Mark::Check, and anything else gives a dot.
    Reference mark(const Rect& rect, char glyph) const {
        if (fonts_.embedded_only) {
            return mark_appearance(doc_, rect, glyph == CHECK_MARK ? Mark::Check : Mark::Dot);
        }
        if (!fonts_.zadb) throw std::logic_error("marks need ZapfDingbats or paths");
        return dingbat_appearance(doc_, rect, glyph, *fonts_.zadb);
    }

    // The size exactly as the host gave it, also 0 or negative: a viewer
    // that rebuilds the appearance then knows the size was automatic.
    PdfString default_appearance(const ShownText& text) const {
        // A size of 10.5 gives "/Helv 10.5 Tf 0 g"; NaN is written as 0.
        return PdfString("/" + text.resource + " " + shortest_decimal(field_.font_size) +
                         " Tf 0 g");
    }

    writer::Document& doc_;
    const FormField& field_;
    std::span<const Reference> widgets_;
    std::optional<Reference> page_;
    const FieldFonts& fonts_;
    // Null when the field has no embedded text.
    const ShownText* text_;
};

}  // namespace

Reference write_field(writer::Document& doc, const FormField& field,
                      std::span<const Reference> widgets, std::optional<Reference> page,
                      const FieldFonts& fonts, const ShownText* text) {
    // A temporary FieldWriter is made for each field, and visit calls the operator() that matches
    // the kind's alternative.
    return std::visit(FieldWriter(doc, field, widgets, page, fonts, text), field.kind.value);
}

}  // namespace folivant::pdf::form
