/*
 * Form output happens in two calls on one FormBuilder. reserve hands out widget numbers field by
 * field, so the page dictionaries can list them in /Annots before any field exists. build, called
 * on an rvalue builder once the pages are known, writes the fonts, then each field through
 * write_field, then the parent tree through build_hierarchy, then the AcroForm dictionary. The
 * widgets member is the state the two calls share, and build throws unless reserve filled it with
 * exactly one list per field.
 */
#include "pdf/form/builder.hpp"

#include <optional>
#include <stdexcept>
#include <variant>

#include "pdf/form/field_objects.hpp"
#include "pdf/form/hierarchy.hpp"
#include "pdf/form/standard_font.hpp"

namespace folivant::pdf::form {

using cos::object::Dict;
using cos::object::Name;
using cos::object::PdfString;
using cos::object::Reference;

namespace {

// An empty radio group reserves no number at all; every other kind reserves exactly one.
std::size_t widget_count(const FormField& field) {
    if (const auto* group = std::get_if<FieldKind::RadioGroup>(&field.kind.value)) {
        return group->buttons.size();
    }
    return 1;
}

// Only these kinds draw their value with a font; check boxes and radio buttons draw marks.
bool shows_text(const FormField& field) {
    return std::holds_alternative<FieldKind::Text>(field.kind.value) ||
           std::holds_alternative<FieldKind::Dropdown>(field.kind.value);
}

}  // namespace

std::vector<std::vector<Reference>> FormBuilder::reserve(writer::Document& doc,
                                                         std::size_t page_count) {
    // A second call would append a second set of lists, and widgets would no longer pair with
    // fields by index.
    if (!widgets.empty()) throw std::logic_error("form widgets are reserved once");
    std::vector<std::vector<Reference>> per_page(page_count);
    widgets.reserve(fields.size());
    for (const FormField& field : fields) {
        const std::size_t n = widget_count(field);
        std::vector<Reference> own;
        own.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const Reference ref = doc.reserve();
            own.push_back(ref);
            // The numbers are reserved even when the field's page is out of range, so the field
            // still gets its widgets; they simply appear in no page's list.
            if (field.page < page_count) per_page[field.page].push_back(ref);
        }
        widgets.push_back(std::move(own));
    }
    return per_page;
}

Reference FormBuilder::build(writer::Document& doc, std::span<const Reference> pages,
                             const AppearanceStyle& style) && {
    // This catches a build with no reserve before it: widgets is then empty while fields is not.
    if (widgets.size() != fields.size()) {
        throw std::logic_error("form widgets must be reserved before the form is built");
    }
    // Field i has an embedded text only when style.texts reaches index i and holds a value, so a
    // shorter vector leaves the remaining fields on Helvetica.
    const auto embedded = [&](std::size_t i) -> const ShownText* {
        return i < style.texts.size() && style.texts[i] ? &*style.texts[i] : nullptr;
    };
    // Helvetica is skipped only when embedded_only is set and every text or drop-down field has an
    // embedded text; the loop stops at the first field that still needs it.
    bool helvetica = !style.embedded_only;
    for (std::size_t i = 0; i < fields.size() && !helvetica; ++i) {
        helvetica = shows_text(fields[i]) && !embedded(i);
    }
    FieldFonts fonts;
    if (helvetica) fonts.helv = doc.add(standard_font("Helvetica", true));
    // ZapfDingbats is added whenever marks are glyphs, even in a form with no check box or radio
    // group.
    if (!style.embedded_only) fonts.zadb = doc.add(standard_font("ZapfDingbats", false));
    fonts.embedded_only = style.embedded_only;

    std::vector<Terminal> terminals;
    terminals.reserve(fields.size());
    Dict resource_fonts;
    if (helvetica) resource_fonts.set("Helv", *fonts.helv);
    if (fonts.zadb) resource_fonts.set("ZaDb", *fonts.zadb);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FormField& field = fields[i];
        const std::optional<Reference> page =
            field.page < pages.size() ? std::optional(pages[field.page]) : std::nullopt;
        const ShownText* text = embedded(i);
        // Fields sharing a font share its entry: set() finds it among the
        // few fonts a document registers.
        if (text) resource_fonts.set(Name(text->resource), text->font);
        terminals.push_back(
            Terminal{field.name, write_field(doc, field, widgets[i], page, fonts, text)});
    }

    Dict acroform = Dict().with("Fields", build_hierarchy(doc, terminals));
    // The default appearance names a font of /DR: Helvetica where it is
    // there, else the first embedded one.
    if (!resource_fonts.entries.empty()) {
        // The key is copied here because resource_fonts is moved into /DR on the next line.
        const std::string first = resource_fonts.entries.front().key.text;
        acroform.set("DR", Dict().with("Font", std::move(resource_fonts)));
        // A size of 0 in the default appearance asks viewers to size the text automatically.
        acroform.set("DA", PdfString("/" + first + " 0 Tf 0 g"));
    }
    // Every widget carries its own normal appearance, so viewers are not asked to regenerate them.
    acroform.set("NeedAppearances", false);
    return doc.add(std::move(acroform));
}

}  // namespace folivant::pdf::form
