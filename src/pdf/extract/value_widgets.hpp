#pragma once
// Form fields as readers see them when a widget has no appearance of its
// own and the form asks viewers to draw values (/NeedAppearances true): the
// appearance its value calls for (pdf/fields/value_appearance.hpp), the one
// flattening draws, placed at the widget's rectangle. A value Helvetica
// cannot show is set in the library's own fallback font
// (pdf/fields/fallback_face.hpp): read and found whole, drawn where that
// font has the glyphs. Text extraction reads it where it reads an
// annotation's appearance; search and rendering, which read no other
// annotation, read these.

#include <cstddef>
#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/reader/reader.hpp"
#include "parser/reader/stream_reads.hpp"
#include "pdf/fields/fallback_face.hpp"
#include "pdf/fields/value_appearance.hpp"
#include "pdf/resolve.hpp"

namespace folivant::pdf::extract {

// The entry of an annotation's normal appearance: /AP /N, or the state /AS
// names (the first when there is no /AS) of an appearance-state
// dictionary. Null when there is none; it may still not lead to a stream.
const cos::object::Object* normal_appearance(const parser::reader::PdfReader& reader,
                                             const cos::object::Dict& annotation);

// An appearance drawn from a field's value: its content, with resources
// naming its font, and its box [0 0 width height] placed at (x, y).
struct ValueDrawn {
    cos::Bytes content;
    const cos::object::Dict* resources = nullptr;  // held by the ValueWidgets
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    const cos::object::Object* entry = nullptr;  // the annotation as /Annots lists it
};

class ValueWidgets {
public:
    // What the values one page draws may hold together; past it the page is
    // refused, as a page whose text passes what extraction gives is. The
    // pages of a call together may draw what flattening may draw for what
    // the file holds, its object streams unpacked (fields::held_bytes,
    // fields::value_drawing_allowance): pages that share their widgets draw
    // them each time.
    static constexpr std::size_t max_page_bytes = std::size_t{1} << 26;

    explicit ValueWidgets(const parser::reader::PdfReader& reader);

    // The next page: its allowance whole again.
    void begin_page() { page_bytes_ = 0; }

    // What the annotation (`entry` as /Annots lists it) shows from its
    // field's value: none unless the form asks for values to be drawn and
    // it is a widget without a normal appearance that is a stream. Past the
    // page's allowance the page is refused through `reads`.
    std::optional<ValueDrawn> drawn(const cos::object::Object& entry, parser::reader::StreamReads& reads);

    // Those of the page's annotations, in /Annots order; the values set in
    // the fallback font share one font.
    std::vector<ValueDrawn> page(const cos::object::Dict& page, parser::reader::StreamReads& reads);

private:
    const cos::object::Dict* listing(const cos::object::Dict& widget);
    // drawn(), a value Helvetica cannot show set in `face` (made when
    // first wanted) and left without resources: the caller gives it those
    // of the face once the face has set every value it will.
    std::optional<ValueDrawn> draw(const cos::object::Object& entry, parser::reader::StreamReads& reads,
                                   std::optional<fields::FallbackFace>& face);
    // Resources naming the face's font over the codes it has given, kept
    // for the life of this.
    const cos::object::Dict& fallback_resources(const fields::FallbackFace& face);

    const parser::reader::PdfReader& reader_;
    const Resolve resolve_;
    const cos::object::Dict* form_ = nullptr;  // when it asks for values to be drawn
    cos::object::Dict helvetica_;  // the resources of the appearances
    cos::object::Dict dingbats_;
    // The field whose /Kids list a widget without /Parent; made on first use.
    std::optional<std::unordered_map<const cos::object::Dict*, const cos::object::Dict*>> listing_;
    fields::ValueLines lines_;  // the lines of the values drawn, each read once
    std::optional<std::optional<fields::FallbackFont>> fallback_;  // read when first wanted
    // The resources of the values set in the fallback font; kept, as
    // readers know fonts by address.
    std::deque<cos::object::Dict> fallback_resources_;
    std::size_t page_bytes_ = 0;
    std::optional<std::size_t> call_allowance_;  // set when the first value is drawn
    std::size_t call_left_ = 0;
};

}  // namespace folivant::pdf::extract
