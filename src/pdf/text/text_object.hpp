#pragma once
// A text item of a new document's page: the actions recorded while the page
// is built, written as one BT ... ET block when the document is serialised.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pdf/font_usage.hpp"
#include "pdf/rgb.hpp"
#include "pdf/tag/struct_tag.hpp"

namespace folivant::pdf::text {

struct Action {
    // The text matrix 1 0 0 1 x y (Tm), in points.
    struct At {
        double x = 0;
        double y = 0;
        bool operator==(const At&) const = default;
    };
    // T*.
    struct NextLine {
        bool operator==(const NextLine&) const = default;
    };
    // TL.
    struct Leading {
        double value = 0;
        bool operator==(const Leading&) const = default;
    };
    // Tc.
    struct CharSpacing {
        double value = 0;
        bool operator==(const CharSpacing&) const = default;
    };
    // A run, shaped and shown with its own font, size and colour.
    struct Show {
        std::optional<Rgb> colour;  // none is black
        std::string text;           // UTF-8
        font::FontId font = 0;
        double size = 0;  // points
        bool right_to_left = false;
        // A structure type of the run's own, marked inside the object's
        // sequence in tagged documents; none (or StructTag::None) for none.
        std::optional<tag::StructTag> run_tag;
        bool operator==(const Show&) const = default;
    };
    // A TJ array holding only this number, thousandths of text space.
    struct Adjust {
        double value = 0;
        bool operator==(const Adjust&) const = default;
    };

    std::variant<At, NextLine, Leading, CharSpacing, Show, Adjust> value;

    Action(At a) : value(a) {}
    Action(NextLine n) : value(n) {}
    Action(Leading l) : value(l) {}
    Action(CharSpacing c) : value(c) {}
    Action(Show s) : value(std::move(s)) {}
    Action(Adjust a) : value(a) {}

    bool operator==(const Action&) const = default;
};

struct TextObject {
    std::vector<Action> actions;
    // Font, size and colour of the runs that show() adds.
    font::FontId font = 0;
    double size = 0;
    std::optional<Rgb> colour;
    tag::StructTag tag = tag::StructTag::P;
    tag::GroupPath group_path;           // read by the structure tree
    std::optional<std::size_t> column;   // table column of a TH or TD cell

    // Appends a move to (x, y); returns this object for chaining.
    TextObject& at(double x, double y);
    // Appends a left-to-right run without a tag of its own in this object's
    // font, size and colour; returns this object.
    TextObject& show(std::string text);
};

}  // namespace folivant::pdf::text
