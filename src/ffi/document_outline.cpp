// Bookmarks of a new document, given as a flat list with levels.

#include <optional>
#include <string>
#include <vector>

#include "ffi/build/bookmark_tree.hpp"
#include "ffi/build/handle.hpp"
#include "ffi/convert.hpp"
#include "ffi/guard.hpp"
#include "ffi/last_error.hpp"
#include "folivant.h"

using folivant::pdf_ffi::code;
using folivant::pdf_ffi::fail;
using folivant::pdf_ffi::guard;
using folivant::pdf_ffi::PdfStatus;
namespace build = folivant::pdf_ffi::build;

extern "C" {

PDF_API int32_t pdf_document_add_bookmarks(PdfDocument* doc, size_t count, const int32_t* levels,
                                           const char* const* titles, const size_t* pages, const double* ys,
                                           const int32_t* has_y) noexcept {
    return guard([&] {
        auto d = build::document(doc, "pdf_document_add_bookmarks");
        if (!d) return code(d.error());
        // Zero entries succeed before the arrays are checked, so NULL arrays are accepted in that
        // case.
        if (count == 0) return build::done();
        if (levels == nullptr || titles == nullptr || pages == nullptr) {
            return fail(PdfStatus::NullPointer, "add_bookmarks: null array");
        }
        // y positions are used only when both ys and has_y are given; otherwise no bookmark gets a
        // y.
        const bool with_y = ys != nullptr && has_y != nullptr;

        // Every entry is converted before anything is added.
        std::vector<build::LeveledBookmark> entries;
        entries.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            auto title = folivant::pdf_ffi::cstr(titles[i], "add_bookmarks:title");
            if (!title) return code(title.error());
            // Example: with both arrays given, has_y[2] == 0 leaves entry 2 without a y even
            // though ys[2] exists.
            const std::optional<double> y = with_y && has_y[i] != 0 ? std::optional<double>(ys[i]) : std::nullopt;
            entries.push_back({levels[i], folivant::pdf::outline::Bookmark(std::string(*title), pages[i], y)});
        }
        // nest_bookmarks turns the flat leveled list into trees, and each root is added in the
        // order returned.
        for (auto& root : build::nest_bookmarks(std::move(entries))) (*d)->add_bookmark(std::move(root));
        return build::done();
    });
}

}  // extern "C"
