#pragma once
// The host's signing-options record turned into the options the signing
// code takes.

#include "folivant.h"
#include "pdf/sign/options.hpp"

namespace folivant::pdf_ffi::signing {

// NULL gives the defaults. Invalid optional strings count as absent and
// never fail the call; the signing time is never set.
pdf::sign::SignOptions sign_options(const pdf_sign_options* record);

// The text of a visible signature as lines: split at line feeds, a carriage
// return before a line feed dropped, no empty line after a final feed.
std::vector<std::string> split_lines(std::string_view text);

}  // namespace folivant::pdf_ffi::signing
