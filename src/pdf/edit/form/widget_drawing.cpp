#include "pdf/edit/form/widget_drawing.hpp"

#include "cos/serialize.hpp"
#include "fonts/covering.hpp"
#include "pdf/edit/form/form_ops.hpp"
#include "pdf/form/appearance.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;

}  // namespace

WidgetDrawing::WidgetDrawing(EditableDoc& doc, PdfaLevel embedded)
    : doc_(doc),
      embedded_(embedded),
      resolve_(resolver(doc.objects)),
      form_(acro_form_of(doc)),
      allowance_(fields::value_drawing_allowance(fields::held_bytes(doc.objects))),
      uses_(doc.stamp_fonts.size()),
      shapes_(allowance_),
      field_fonts_(doc) {
    const Object* need = form_ != nullptr ? form_->get("NeedAppearances") : nullptr;
    redraw_text_ = need != nullptr && resolve_(*need).as_bool().value_or(false);
    // A widget its field lists in /Kids without naming it as /Parent
    // still takes that field's value.
    for (const std::uint32_t field : terminal_fields(doc)) {
        for (const std::uint32_t widget : EditableDoc::field_widgets(doc.objects, field)) {
            if (widget != field) listing_.emplace(widget, field);
        }
    }
    // The fallback font may join the stamp fonts while values are set:
    // the fonts the shapes were cached for stay where they are.
    if (embedded_ != PdfaLevel::None && !doc.fallback_stamp_font) doc.stamp_fonts.reserve(doc.stamp_fonts.size() + 1);
    for (const StampFont& stamp : doc.stamp_fonts) registered_.push_back(&stamp.font);
}

std::expected<std::optional<Shown>, FormError> WidgetDrawing::appearance(std::optional<std::uint32_t> num,
                                                                         const Dict& widget) {
    // A widget the pages list again draws what it drew the first time.
    if (const auto it = seen_.find(&widget); it != seen_.end()) return it->second;
    auto shown = first_appearance(num, widget);
    if (shown) seen_.emplace(&widget, *shown);
    return shown;
}

std::vector<std::uint32_t> WidgetDrawing::store() {
    for (std::size_t index = 0; index < uses_.size(); ++index) {
        StampFont& stamp = doc_.stamp_fonts[index];
        stamp.used.insert(uses_[index].used.begin(), uses_[index].used.end());
        for (auto& [glyph, text] : uses_[index].to_unicode) stamp.to_unicode.try_emplace(glyph, std::move(text));
    }
    std::vector<std::uint32_t> numbers;
    numbers.reserve(order_.size());
    for (const Key* key : order_) {
        const auto& [which, width, height, content] = *key;
        const auto named = font(which);
        const Dict resources =
            named ? Dict().with("Font", Dict().with(cos::object::Name(named->first), cos::object::Reference{named->second, 0}))
                  : Dict();
        Dict dict = Dict()
                        .with("Type", cos::object::Name("XObject"))
                        .with("Subtype", cos::object::Name("Form"))
                        .with("FormType", 1)
                        .with("BBox", Array{Object(0.0), Object(0.0), Object(cos::serialize::computed(width)),
                                            Object(cos::serialize::computed(height))})
                        .with("Resources", resources);
        const std::uint32_t num = doc_.take_id();
        doc_.objects.insert_or_assign(num, cos::object::Stream{std::move(dict), content});
        numbers.push_back(num);
    }
    return numbers;
}

std::expected<std::optional<Shown>, FormError> WidgetDrawing::first_appearance(std::optional<std::uint32_t> num,
                                                                               const Dict& widget) {
    const auto stored = shown_appearance(doc_.objects, widget);
    const auto listed = num ? listing_.find(*num) : listing_.end();
    const fields::FieldEntries field(resolve_, widget,
                                     listed != listing_.end() ? dict_at(doc_.objects, listed->second) : nullptr, form_);
    // A state without an appearance of its own is drawn as its value
    // calls for (a check box that is on by its check mark); the
    // appearance for Off stands in only where the value draws nothing.
    const bool redraw = (redraw_text_ && fields::draws_text(field.kind())) ||
                        fields::state_without_appearance(resolve_, widget);
    if (stored && !redraw) return Shown{*stored, std::nullopt};
    auto drawn = fields::value_appearance(field, allowance_ - bytes_, lines_);
    const bool embedded_only = embedded_ != PdfaLevel::None;
    // A value Helvetica cannot show in full keeps the appearance drawn
    // for it, as readers show it: drawn afresh it would be lost. In
    // embedded fonts it is drawn as any other.
    if (!drawn || (stored && drawn->unshown && !embedded_only)) {
        return stored ? std::optional(Shown{*stored, std::nullopt}) : std::nullopt;
    }
    MadeFont font = drawn->font;
    if (embedded_only && drawn->font == fields::ValueFont::ZapfDingbats) {
        // ZapfDingbats is not embedded: the mark is drawn as the builder
        // draws it in such files.
        font = std::monostate{};
        drawn->content = form::mark_content(drawn->width, drawn->height,
                                            field.kind() == fields::Kind::RadioGroup ? form::Mark::Dot : form::Mark::Check);
    }
    const auto& setting = embedded_only ? drawn->text : drawn->unshown;
    if (setting) {
        auto set = in_registered_font(num, field, *setting);
        if (!set) return std::unexpected(std::move(set.error()));
        font = set->first;
        drawn->content = std::move(set->second);
    }
    // Each drawing costs, whether or not another widget drew the same.
    const std::size_t size = drawn->content.size();
    if (drawn->past_room || size > allowance_ - bytes_) {
        return std::unexpected(FormError{"the appearances the fields' values call for pass " +
                                         std::to_string(allowance_) +
                                         " bytes, the most one flattening draws (4 MiB and 64 times what the "
                                         "document holds)"});
    }
    bytes_ += size;
    Key key{font, drawn->width, drawn->height, std::move(drawn->content)};
    if (const auto it = made_.find(key); it != made_.end()) return Shown{0, it->second};
    const auto made = made_.emplace(std::move(key), order_.size()).first;
    order_.push_back(&made->first);
    return Shown{0, made->second};
}

// The text set in the first registered font that shows every character
// of it, as the form builder chooses (in embedded fonts, the field's own
// first, the library's fallback font last); refused, naming the field (by its widget,
// `num`, when no dictionary gives it a name), when none does.
std::expected<std::pair<MadeFont, cos::Bytes>, FormError> WidgetDrawing::in_registered_font(
    std::optional<std::uint32_t> num, const fields::FieldEntries& field, const fields::TextSetting& text) {
    const std::string name = field.full_name();
    std::string which = "field '" + name + "'";
    if (name.empty()) {
        which = num ? "the field of widget object " + std::to_string(*num) + ", which has no name,"
                    : "the field of a widget written into a page's /Annots, which has no name,";
    }
    std::optional<std::size_t> index;
    if (embedded_ != PdfaLevel::None) {
        if (const FieldFont* own = field_fonts_.of(field, text.lines)) {
            return std::pair{MadeFont{OwnFont{std::string(own->resource()), own->number()}},
                             fields::text_content(text.lines, text.height, text.da_size, text.placement, *own)};
        }
        auto font = doc_.embedded_font(text.lines, which, embedded_);
        if (!font) return std::unexpected(FormError{std::move(font.error())});
        index = *font;
        if (uses_.size() < doc_.stamp_fonts.size()) uses_.resize(doc_.stamp_fonts.size());
    } else {
        index = fonts::shape::first_font_showing(registered_, text.lines, shapes_);
    }
    if (!index) {
        return std::unexpected(FormError{which + " has a value Helvetica cannot show and no registered font "
                                                 "shows all of it: register a font with its characters first"});
    }
    const StampFace face(doc_.stamp_fonts[*index], uses_[*index], shapes_);
    return std::pair{MadeFont{*index},
                     fields::text_content(text.lines, text.height, text.da_size, text.placement, face)};
}

// The resource name and object of the font.
std::optional<std::pair<std::string, std::uint32_t>> WidgetDrawing::font(const MadeFont& which) {
    if (std::holds_alternative<std::monostate>(which)) return std::nullopt;
    if (const auto* index = std::get_if<std::size_t>(&which)) {
        const StampFont& stamp = doc_.stamp_fonts[*index];
        return std::pair{stamp.name, stamp.obj_num};
    }
    if (const auto* own = std::get_if<OwnFont>(&which)) return std::pair{own->name, own->num};
    const auto standard = std::get<fields::ValueFont>(which);
    const std::string name(fields::font_resource(standard));
    if (standard == fields::ValueFont::Helvetica) return std::pair{name, doc_.helvetica()};
    if (!dingbats_) {
        dingbats_ = doc_.take_id();
        doc_.objects.insert_or_assign(*dingbats_, fields::font_dictionary(standard));
    }
    return std::pair{name, *dingbats_};
}

}  // namespace folivant::pdf::edit
