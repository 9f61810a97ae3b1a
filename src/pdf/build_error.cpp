#include "pdf/build_error.hpp"

namespace folivant::pdf {

std::string BuildError::message() const {
    struct Text {
        std::string operator()(const Font& e) const { return e.text; }
        std::string operator()(const Write& e) const { return e.error.message(); }
        std::string operator()(const Parse& e) const { return e.text; }
        std::string operator()(const Invalid& e) const { return e.text; }
    };
    return std::visit(Text{}, error);
}

}  // namespace folivant::pdf
