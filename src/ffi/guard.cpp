/*
 * Turns a caught failure into one standard-error line naming the export's function, file and line,
 * for the guard templates.
 */
#include "ffi/guard.hpp"

#include <cstdio>
#include <stdexcept>

namespace folivant::pdf_ffi {

void report_internal_failure(std::exception_ptr failure, const std::source_location& where) noexcept {
    const char* what = "unknown failure";
    try {
        // A null pointer or a non-standard exception leaves the text as unknown failure.
        if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    std::fprintf(stderr, "folivant: internal failure contained in %s (%s:%u): %s\n",
                 where.function_name(), where.file_name(), static_cast<unsigned>(where.line()), what);
}

}  // namespace folivant::pdf_ffi
