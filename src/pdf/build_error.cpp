/*
 * Builds the texts of build failures. Both unknown-id factories share one formatter that yields an
 * Invalid error, and message() takes the text from whichever alternative the error holds.
 */
#include "pdf/build_error.hpp"

namespace folivant::pdf {

namespace {

// Example: unknown("font", 3, 2) gives "font id 3 names no registered font (the document has 2
// font(s))". `what` is used three times, so it must be a singular noun.
BuildError unknown(const char* what, std::size_t id, std::size_t registered) {
    return {BuildError::Invalid{std::string(what) + " id " + std::to_string(id) +
                                " names no registered " + what + " (the document has " +
                                std::to_string(registered) + " " + what + "(s))"}};
}

}  // namespace

BuildError BuildError::unknown_font(std::size_t id, std::size_t registered) {
    return unknown("font", id, registered);
}

BuildError BuildError::unknown_image(std::size_t id, std::size_t registered) {
    return unknown("image", id, registered);
}

// Font and Write delegate to their wrapped error's message(); the other three return their stored
// text unchanged.
std::string BuildError::message() const {
    struct Text {
        std::string operator()(const Font& e) const { return e.error.message(); }
        std::string operator()(const Write& e) const { return e.error.message(); }
        std::string operator()(const Parse& e) const { return e.text; }
        std::string operator()(const Invalid& e) const { return e.text; }
        std::string operator()(const Security& e) const { return e.text; }
    };
    return std::visit(Text{}, error);
}

}  // namespace folivant::pdf
