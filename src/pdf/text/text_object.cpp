/*
 * TextObject's builders append an action and return *this for chaining. show copies the object's
 * current font, size and colour at the time of the call, so changing them later affects only later
 * runs.
 */
#include "pdf/text/text_object.hpp"

namespace folivant::pdf::text {

TextObject& TextObject::at(double x, double y) {
    actions.emplace_back(Action::At{x, y});
    return *this;
}

TextObject& TextObject::show(std::string text) {
    actions.emplace_back(Action::Show{colour, std::move(text), font, size, false, std::nullopt});
    return *this;
}

}  // namespace folivant::pdf::text
