#pragma once
// Whole-file reads and writes for the exports that take a path, with the
// operating system's error in the form the C interface reports.

#include <expected>
#include <functional>
#include <string>

#include "cos/bytes.hpp"

namespace folivant::pdf_ffi {

// "{text} (os error {number})" for an errno value.
std::string os_error_text(int error_number);

// The file's whole content, or the os error text.
std::expected<cos::Bytes, std::string> read_whole_file(const std::string& path);

// Creates the file or replaces it without ever destroying what was there:
// the data goes to a temporary file in the target's folder, is flushed to
// disk, takes the old file's permissions (a new file 0666 less the umask)
// and, where the process may give them, its owner and group, and is
// renamed over the target. On failure the old file is untouched and no
// temporary file is left; the os error text is returned. A symbolic link
// is written through to the file it names, existing or not; a file the
// caller may not write is refused. A target that is neither a plain file
// nor a folder (a device, a pipe) is written in place.
std::expected<void, std::string> replace_file(const std::string& path, cos::ByteView data);

// The same for content made while it is written: `produce` hands the
// pieces in order to the sink it is given and returns false when the sink
// refused one, so that a large file is never held whole.
using PieceSink = std::function<bool(cos::ByteView)>;
std::expected<void, std::string> replace_file(const std::string& path,
                                              const std::function<bool(const PieceSink&)>& produce);

}  // namespace folivant::pdf_ffi
