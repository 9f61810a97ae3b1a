/*
 * Turns a SignError into display text: a fixed prefix per kind before the detail, except TooLarge,
 * which states the needed and reserved byte counts instead.
 */
#include "pdf/sign/sign_error.hpp"

namespace folivant::pdf::sign {

std::string SignError::message() const {
    switch (kind) {
        case Kind::Parse: return "sign parse error: " + detail;
        case Kind::Key: return "sign key error: " + detail;
        case Kind::Cms: return "sign CMS error: " + detail;
        case Kind::TooLarge:
            return "signature " + std::to_string(needed) + " bytes exceeds reserved " + std::to_string(reserved);
        case Kind::Structure: return "sign structure error: " + detail;
    }
    return {};
}

}  // namespace folivant::pdf::sign
