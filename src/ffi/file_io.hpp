#pragma once
// Whole-file reads and writes for the exports that take a path, with the
// operating system's error in the form the C interface reports.

#include <expected>
#include <string>

#include "cos/bytes.hpp"

namespace folivant::pdf_ffi {

// "{text} (os error {number})" for an errno value.
std::string os_error_text(int error_number);

// The file's whole content, or the os error text.
std::expected<cos::Bytes, std::string> read_whole_file(const std::string& path);

// Creates the file or replaces its whole content; the os error text on
// failure.
std::expected<void, std::string> write_whole_file(const std::string& path, cos::ByteView data);

}  // namespace folivant::pdf_ffi
