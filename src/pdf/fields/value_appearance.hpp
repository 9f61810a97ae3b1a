#pragma once
// The appearance a widget's field value calls for, as viewers draw a field
// that has no appearance of its own (or, for text, when the form asks them
// to draw values afresh): a text or choice value in black Helvetica, a
// check box or radio button that is on with its check mark in
// ZapfDingbats. One builder for flattening and for the readers (text,
// search, rendering), so that what they show is what flattening keeps.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "pdf/fields/field_entries.hpp"

namespace folivant::pdf::fields {

// How a text appearance sets its lines across a box `width` wide: by the
// field's /Q (0 from the left, 1 centred, 2 to the right), or for a comb
// field one character in the middle of each of `comb` equal cells.
struct TextPlacement {
    double width = 0;
    std::int64_t quadding = 0;
    std::size_t comb = 0;
};

enum class ValueFont : std::uint8_t { Helvetica, ZapfDingbats };

// How the content of a text appearance sets its value: the lines, the box's
// height, the /DA size and the placement across the box.
struct TextSetting {
    std::span<const std::string> lines;  // held by the ValueLines that read them
    double height = 0;
    double da_size = 0;
    TextPlacement placement;
};

// An appearance stream's content, its /BBox [0 0 width height] placed at
// the widget's rectangle unscaled, and the font its resources name.
struct ValueAppearance {
    cos::Bytes content;
    double width = 0;
    double height = 0;
    ValueFont font = ValueFont::Helvetica;
    // A text Helvetica cannot show in full (it would show "?" for what
    // WinAnsi lacks): the content is empty, and the text waits here for a
    // font that has every character.
    std::optional<TextSetting> unshown;
    // The value's lines alone pass the room it was drawn in: nothing is
    // drawn, and the caller refuses it as a drawing that passes its room.
    bool past_room = false;
    // A text value's setting, for a caller that draws it in a font of its
    // own (a document that claims PDF/A draws in embedded fonts only).
    std::optional<TextSetting> text;
};

// What the appearances drawn from values may hold together, for an input
// that holds `held` bytes: 4 MiB and 64 times that. A drawing holds its
// value's bytes, at most 4 for each byte the value holds (a character
// escaped) or about 20 (a line break, a comb cell), and some 70 bytes
// around them, little more than its widget's dictionary holds. So past the
// floor only a value that more than 16 widgets show, or one made of line
// breaks that 3 show, comes near it, while sound forms show a long value
// once and repeat short ones (a name on every page). A file that makes
// thousands of widgets show one long value stops there, at a cost in
// proportion to the file.
std::size_t value_drawing_allowance(std::size_t held);

// What a document's objects hold, in bytes: their strings, names and
// stream data (as stored), and one for every other value. Objects an
// object stream held count as they were unpacked, so a compressed file
// holds more than its size.
std::size_t held_bytes(const std::map<std::uint32_t, cos::object::Object>& objects);

// The name the content gives the font in its resources: Helv, ZaDb.
std::string_view font_resource(ValueFont font);
// The standard font's dictionary (Helvetica in WinAnsiEncoding, so that
// readers take its codes for their characters).
cos::object::Dict font_dictionary(ValueFont font);

// Hidden (or NoView) in the annotation flags: viewers draw nothing.
bool hidden(const Resolve& resolve, const cos::object::Dict& widget);
// The widget's /Rect as x0, y0, x1, y1 with x0 <= x1 and y0 <= y1.
std::optional<std::array<double, 4>> widget_rect(const Resolve& resolve, const cos::object::Dict& widget);

// Whether the widget's /AS names a state its normal appearances lack: its
// state has no appearance, and viewers draw none of the others for it.
bool state_without_appearance(const Resolve& resolve, const cos::object::Dict& widget);

// Whether the field's kind draws its value as text (text and choice
// fields), so that /NeedAppearances asks for it afresh.
bool draws_text(Kind kind);

// The lines the field shows for its value: a password as one asterisk a
// character, a multi-line field broken at its line ends, a list box's
// selected items (a drop-down's first) by their /Opt display texts. None
// for another kind of field or an empty value. A list box's lines stop
// once their bytes pass `room`.
std::vector<std::string> value_lines(const FieldEntries& field, std::size_t room);

// The lines of the values one call draws, each read once however many
// widgets show it: they follow from the field's kind, its flags and its
// /V and /Opt objects alone, and a field's widgets share those. The
// objects the fields read must outlive this and stay as they are.
class ValueLines {
public:
    struct Read {
        std::vector<std::string> lines;
        std::size_t bytes = 0;  // what the lines hold
        std::size_t room = 0;   // the room they were read in: past it they stopped
        bool winansi = true;    // Helvetica in WinAnsiEncoding shows them all
    };

    // value_lines(field, room), read again only when an earlier reading
    // stopped short of what `room` takes in.
    const Read& of(const FieldEntries& field, std::size_t room);

private:
    using Key = std::tuple<Kind, std::int64_t, const cos::object::Object*, const cos::object::Object*>;
    using Displays = std::map<std::string, const cos::string::PdfString*>;

    std::vector<std::string> read(const FieldEntries& field, std::size_t room);

    std::map<Key, Read> known_;
    // The display texts of each /Opt array, by export value: fields may
    // share one with values of their own.
    std::map<const cos::object::Object*, Displays> displays_;
};

// How a text appearance writes its runs in its font: the name its
// resources give the font, a run's width at a size, and a run as the
// string operand of Tj.
class TextFace {
public:
    virtual std::string_view resource() const = 0;
    virtual double width(std::string_view run, double size) const = 0;
    virtual std::string operand(std::string_view run) const = 0;

protected:
    ~TextFace() = default;
};

// Standard Helvetica as /Helv, in WinAnsiEncoding.
const TextFace& helvetica_face();

// The content of a text appearance `height` high: the lines in the face at
// `da_size`, or when it is not positive at 4 less than the height between 6
// and 12; one line centred vertically, several from the top, 2 points in
// from the edge they are set against.
cos::Bytes text_content(std::span<const std::string> lines, double height, double da_size,
                        const TextPlacement& placement = {}, const TextFace& face = helvetica_face());

// What the widget's value calls for: its text lines, or for a check box or
// radio button whose /AS names a state other than Off, its /MK /CA caption
// (the check mark when there is none) centred. None for a hidden widget,
// one without a usable rectangle, a field of another kind, an empty value
// and a button that is off. Text Helvetica cannot show in full comes back
// unshown (its lines held by `lines`); lines whose bytes pass `room` (what
// the caller may still take) come back past_room.
std::optional<ValueAppearance> value_appearance(const FieldEntries& field, std::size_t room, ValueLines& lines);

}  // namespace folivant::pdf::fields
