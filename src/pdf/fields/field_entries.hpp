#pragma once
// What a widget annotation takes from the form field it belongs to: the
// field's type, flags, value and default appearance are inheritable, so a
// widget reads its own entry, else that of the nearest field above it, and
// a default appearance the form's when none of them has one. Read through a
// lookup, so that the editor (its objects) and the readers of a file (their
// reader) read a field alike.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cos/object.hpp"
#include "pdf/resolve.hpp"

namespace folivant::pdf::fields {

enum class Kind : std::uint8_t { Unknown, Text, Choice, CheckBox, RadioGroup, PushButton, Signature };

inline constexpr std::int64_t multiline_flag = 1 << 12;
inline constexpr std::int64_t password_flag = 1 << 13;
inline constexpr std::int64_t radio_flag = 1 << 15;
inline constexpr std::int64_t push_button_flag = 1 << 16;
inline constexpr std::int64_t combo_flag = 1 << 17;
inline constexpr std::int64_t file_select_flag = 1 << 20;
inline constexpr std::int64_t comb_flag = 1 << 24;

// How many /Parent links are followed above a widget.
inline constexpr std::size_t max_parent_steps = 64;

class FieldEntries {
public:
    // The chain starts at `widget` and goes on at its /Parent, or, when it
    // names none, at `listing` (the field whose /Kids list it; may be
    // null), then up through /Parent. `form` is the form's dictionary, when
    // there is one. `resolve` must outlive this.
    FieldEntries(const Resolve& resolve, const cos::object::Dict& widget,
                 const cos::object::Dict* listing = nullptr, const cos::object::Dict* form = nullptr);

    // The nearest entry of that name, resolved; null when no dictionary of
    // the chain has it.
    const cos::object::Object* get(std::string_view key) const;
    // The widget's own entry, resolved; null when it has none.
    const cos::object::Object* own(std::string_view key) const;
    // The default appearance string: the nearest /DA of the chain, else
    // the form's; null when none has one.
    const cos::object::Object* da() const;

    // What the field is, from /FT and the flags; Unknown when /FT names no
    // type.
    Kind kind() const;
    // /Ff, 0 when there is none.
    std::int64_t flags() const;

    // The field's full name: the /T of the chain from the top down, joined
    // by dots.
    std::string full_name() const;

    const cos::object::Dict& widget() const { return *chain_.front(); }
    const Resolve& resolve() const { return resolve_; }

private:
    const Resolve& resolve_;
    std::vector<const cos::object::Dict*> chain_;  // the widget first
    const cos::object::Dict* form_ = nullptr;
};

// The font size a default appearance string sets, read as content: the
// last Tf whose first operand is a name gives it, its second operand when
// that is a number (in any form PDF writes one: +20, .5, 20.), else 0; 0
// when no Tf sets one or it is no string.
double da_size(const cos::object::Object* da);
// The font resource that Tf names; none when no Tf names one.
std::optional<std::string> da_font_name(const cos::object::Object* da);

// The field that lists each widget in its /Kids when the widget names no
// /Parent of its own, from the form's /Fields down (each field once).
std::unordered_map<const cos::object::Dict*, const cos::object::Dict*> kids_listing(const Resolve& resolve,
                                                                                    const cos::object::Dict& form);

}  // namespace folivant::pdf::fields
