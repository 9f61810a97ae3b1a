#pragma once
// Why a form request was refused. The document is unchanged then.

#include <string>

namespace folivant::pdf::edit {

struct FormError {
    std::string text;  // names the field
};

}  // namespace folivant::pdf::edit
