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

std::size_t widget_count(const FormField& field) {
    if (const auto* group = std::get_if<FieldKind::RadioGroup>(&field.kind.value)) {
        return group->buttons.size();
    }
    return 1;
}

}  // namespace

std::vector<std::vector<Reference>> FormBuilder::reserve(writer::Document& doc,
                                                         std::size_t page_count) {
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
            if (field.page < page_count) per_page[field.page].push_back(ref);
        }
        widgets.push_back(std::move(own));
    }
    return per_page;
}

Reference FormBuilder::build(writer::Document& doc, std::span<const Reference> pages) && {
    if (widgets.size() != fields.size()) {
        throw std::logic_error("form widgets must be reserved before the form is built");
    }
    const FieldFonts fonts{doc.add(standard_font("Helvetica", true)),
                           doc.add(standard_font("ZapfDingbats", false))};

    std::vector<Terminal> terminals;
    terminals.reserve(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FormField& field = fields[i];
        const std::optional<Reference> page =
            field.page < pages.size() ? std::optional(pages[field.page]) : std::nullopt;
        terminals.push_back(Terminal{field.name, write_field(doc, field, widgets[i], page, fonts)});
    }

    const Dict resource_fonts = Dict().with("Helv", fonts.helv).with("ZaDb", fonts.zadb);
    Dict acroform = Dict()
                        .with("Fields", build_hierarchy(doc, terminals))
                        .with("DR", Dict().with("Font", resource_fonts))
                        .with("DA", PdfString("/Helv 0 Tf 0 g"))
                        .with("NeedAppearances", false);
    return doc.add(std::move(acroform));
}

}  // namespace folivant::pdf::form
