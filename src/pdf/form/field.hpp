#pragma once
// A form field of a new document as the host described it: its kind with
// the kind's own data, its full dotted name, its page and its text size.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace folivant::pdf::form {

// Two corners x0, y0, x1, y1 in the page's default user space, in points.
using Rect = std::array<double, 4>;

struct RadioButton {
    Rect rect{};
    std::string export_name;  // UTF-8, written as a PDF name
};

struct FieldKind {
    struct Text {
        std::string value;  // UTF-8
        Rect rect{};
        bool multiline = false;  // a flag for viewers; the appearance stays one line
    };
    struct Checkbox {
        Rect rect{};
        bool checked = false;
    };
    struct RadioGroup {
        std::vector<RadioButton> buttons;  // one widget each, in this order
        std::optional<std::size_t> selected;  // out of range: nothing selected
    };
    struct Dropdown {
        std::optional<std::size_t> selected;  // out of range: nothing selected
        std::vector<std::string> options;  // UTF-8, in display order
        Rect rect{};
        bool combo = true;  // false makes a list box
    };

    std::variant<Text, Checkbox, RadioGroup, Dropdown> value;

    FieldKind(Text t) : value(std::move(t)) {}
    FieldKind(Checkbox c) : value(std::move(c)) {}
    FieldKind(RadioGroup r) : value(std::move(r)) {}
    FieldKind(Dropdown d) : value(std::move(d)) {}
};

struct FormField {
    FieldKind kind;
    // Full name; "." separates the levels, so address.city is the field city
    // below the parent field address.
    std::string name;
    std::size_t page = 0;  // index of the page whose /Annots lists the widgets
    // Text and drop-down appearances only; 0 or less picks a size from the
    // widget's height.
    double font_size = 0;
};

}  // namespace folivant::pdf::form
