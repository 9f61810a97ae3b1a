/*
 * Draws the values of form fields whose widgets have no appearance stream, and only when the
 * document's AcroForm sets NeedAppearances. page walks a page's /Annots and drawn takes one entry;
 * both hand each widget to draw, which turns it into content bytes, font resources and the
 * widget's rectangle. Drawn content is bounded per page through page_bytes_ and per call by an
 * allowance weighed at the first value drawn; passing either refuses through reads. Values
 * Helvetica cannot show are set in a fallback font loaded at most once, whose resources are
 * attached only after every value sharing the face is set.
 */
#include "pdf/extract/value_widgets.hpp"

#include <algorithm>
#include <string>

#include "pdf/fields/value_appearance.hpp"

namespace folivant::pdf::extract {

using cos::object::Dict;
using cos::object::Object;

// Returns the /N entry as stored, not resolved. When /N is a dictionary of states, the entry of
// the state /AS names is returned. Returns null without /AP or /N, or when the states are empty.
const Object* normal_appearance(const parser::reader::PdfReader& reader, const Dict& annotation) {
    const Object* ap = annotation.get("AP");
    const Dict* appearances = ap != nullptr ? reader.resolve_dict(*ap) : nullptr;
    const Object* n = appearances != nullptr ? appearances->get("N") : nullptr;
    if (n == nullptr) return nullptr;
    const Object& normal = reader.resolve(*n);
    if (normal.as_stream() != nullptr) return n;
    const Dict* states = normal.as_dict();
    if (states == nullptr || states->empty()) return nullptr;
    // A state without an appearance of its own has none: viewers draw
    // none of the others for it.
    const Object* as = annotation.get("AS");
    if (const auto* state = as != nullptr ? reader.resolve(*as).as_name() : nullptr) return states->get(state->text);
    // Without /AS as a name, the first state listed is taken.
    return &states->entries.front().value;
}

namespace {

// A resources dictionary whose /Font holds one entry: the value font's resource name mapped to its
// font dictionary.
Dict font_resources(fields::ValueFont font) {
    const cos::object::Name name(std::string(fields::font_resource(font)));
    return Dict().with("Font", Dict().with(name, fields::font_dictionary(font)));
}

}  // namespace

// form_ stays null unless /NeedAppearances resolves to true. With form_ null, page and draw give
// nothing.
ValueWidgets::ValueWidgets(const parser::reader::PdfReader& reader)
    : reader_(reader), resolve_(resolver(reader)), helvetica_(font_resources(fields::ValueFont::Helvetica)),
      dingbats_(font_resources(fields::ValueFont::ZapfDingbats)) {
    const auto catalog = reader.root();
    const Object* form = catalog ? (*catalog)->get("AcroForm") : nullptr;
    const Dict* form_dict = form != nullptr ? reader.resolve_dict(*form) : nullptr;
    const Object* need = form_dict != nullptr ? form_dict->get("NeedAppearances") : nullptr;
    if (need != nullptr && reader.resolve(*need).as_bool().value_or(false)) form_ = form_dict;
}

// A widget with /Parent gets null here. Any other widget is looked up in a listing that is built
// from form_ on first need and reused.
const Dict* ValueWidgets::listing(const Dict& widget) {
    if (widget.contains_key("Parent")) return nullptr;
    if (!listing_) listing_ = fields::kids_listing(resolve_, *form_);
    const auto it = listing_->find(&widget);
    return it != listing_->end() ? it->second : nullptr;
}

// A single value owns its face, so fallback resources can be attached at once.
std::optional<ValueDrawn> ValueWidgets::drawn(const Object& entry, parser::reader::StreamReads& reads) {
    std::optional<fields::FallbackFace> face;
    auto one = draw(entry, reads, face);
    if (one && one->resources == nullptr) one->resources = &fallback_resources(*face);
    return one;
}

std::vector<ValueDrawn> ValueWidgets::page(const Dict& page, parser::reader::StreamReads& reads) {
    std::vector<ValueDrawn> out;
    if (form_ == nullptr) return out;
    const Object* annots = page.get("Annots");
    const auto* list = annots != nullptr ? reader_.resolve(*annots).as_array() : nullptr;
    if (list == nullptr) return out;
    // One fallback font for all the page's values, so that a page of many
    // such fields loads one font.
    std::optional<fields::FallbackFace> face;
    for (const Object& item : *list) {
        // A refusal stops the walk; later annotations are not drawn.
        if (reads.refused()) break;
        if (auto one = draw(item, reads, face)) out.push_back(std::move(*one));
    }
    if (face) {
        // By now the face has taken every character the page's values set, so one dictionary
        // serves them all.
        const Dict& resources = fallback_resources(*face);
        for (ValueDrawn& one : out) {
            if (one.resources == nullptr) one.resources = &resources;
        }
    }
    return out;
}

std::optional<ValueDrawn> ValueWidgets::draw(const Object& entry, parser::reader::StreamReads& reads,
                                             std::optional<fields::FallbackFace>& face) {
    if (form_ == nullptr || reads.refused()) return std::nullopt;
    const Dict* annotation = reader_.resolve_dict(entry);
    const Object* subtype = annotation != nullptr ? annotation->get("Subtype") : nullptr;
    if (subtype == nullptr || !reader_.resolve(*subtype).is_name("Widget")) return std::nullopt;
    // A widget with an appearance of its own is read by it.
    const Object* normal = normal_appearance(reader_, *annotation);
    if (normal != nullptr && reader_.resolve(*normal).as_stream() != nullptr) return std::nullopt;
    const fields::FieldEntries field(resolve_, *annotation, listing(*annotation), form_);
    // Given the room still left on the page, which it reports as past_room when passed.
    auto value = fields::value_appearance(field, max_page_bytes - page_bytes_, lines_);
    if (!value) return std::nullopt;
    const Dict* resources = value->font == fields::ValueFont::ZapfDingbats ? &dingbats_ : &helvetica_;
    // A value Helvetica cannot show in full (it would be "?") is set in the
    // fallback font: readers need no glyphs to read it, and the renderer
    // draws what that font has. Its resources follow once the face has
    // taken every character it sets.
    if (const auto& text = value->unshown) {
        if (!face) {
            // The load is tried once per extractor; a failed load stays cached, and every later
            // unshown value is then left out.
            if (!fallback_) fallback_ = fields::FallbackFont::load();
            if (!*fallback_) return std::nullopt;
            face.emplace(**fallback_);
        }
        value->content = fields::text_content(text->lines, text->height, text->da_size, text->placement, *face);
        // Null until the face is complete: page or drawn attaches the fallback resources.
        resources = nullptr;
    }
    // Subtracting page_bytes_ cannot wrap, since it grows only by sizes checked against the room
    // left.
    if (value->past_room || value->content.size() > max_page_bytes - page_bytes_) {
        reads.refuse({"annotation", {}, &entry},
                      "the values its form fields draw pass the " + std::to_string(max_page_bytes) +
                          " bytes one page may draw");
        return std::nullopt;
    }
    // Weighed once a value is drawn: a file without such values costs no
    // walk over its objects.
    if (!call_allowance_) {
        // Weighed from the larger of the input's size and the bytes its objects hold.
        const std::size_t held = std::max(reader_.input_size, fields::held_bytes(reader_.objects));
        call_allowance_ = fields::value_drawing_allowance(held);
        call_left_ = *call_allowance_;
    }
    if (value->content.size() > call_left_) {
        reads.refuse({"annotation", {}, &entry},
                     "the values the form fields of the pages draw pass the " + std::to_string(*call_allowance_) +
                         " bytes one call may draw (4 MiB and 64 times what the file holds)");
        return std::nullopt;
    }
    page_bytes_ += value->content.size();
    // call_left_ only shrinks, so once spent every later value is refused.
    call_left_ -= value->content.size();
    const auto rect = fields::widget_rect(resolve_, *annotation);  // value_appearance found it
    return ValueDrawn{std::move(value->content), resources, (*rect)[0], (*rect)[1], value->width, value->height,
                      &entry};
}

const Dict& ValueWidgets::fallback_resources(const fields::FallbackFace& face) {
    const cos::object::Name name(std::string(face.resource()));
    // Each call adds a new dictionary, which the ValueDrawn results point to.
    return fallback_resources_.emplace_back(Dict().with("Font", Dict().with(name, face.font_dictionary())));
}

}  // namespace folivant::pdf::extract
