// Writing the images of a file into a folder.

#include <filesystem>
#include <system_error>

#include "ffi/convert.hpp"
#include "ffi/file_io.hpp"
#include "ffi/guard.hpp"
#include "ffi/last_error.hpp"
#include "folivant.h"
#include "parser/reader/reader.hpp"
#include "pdf/extract_image/collect.hpp"

namespace {

using namespace folivant;
using pdf_ffi::PdfStatus;

std::int32_t write_failed(const std::string& reason) {
    return pdf_ffi::fail(PdfStatus::Io, "extract_images write failed: " + reason);
}

}  // namespace

extern "C" {

PDF_API int32_t pdf_extract_images_to_dir(const uint8_t* data, size_t len, const char* dir,
                                          size_t* out_count) noexcept {
    return pdf_ffi::guard([&] {
        const auto folder = pdf_ffi::cstr(dir, "pdf_extract_images_to_dir");
        if (!folder) return pdf_ffi::code(folder.error());
        std::vector<pdf::extract_image::ExtractedImage> images;
        {
            const auto reader = parser::reader::PdfReader::parse_with_password(pdf_ffi::byte_view(data, len), {});
            if (!reader) return pdf_ffi::fail(PdfStatus::Parse, "extract_images failed: " + reader.error().message());
            const auto pages = reader->checked_pages();
            if (!pages) return pdf_ffi::fail(PdfStatus::Parse, "extract_images failed: " + pages.error().message());
            images = pdf::extract_image::collect_pages(*reader, *pages);
        }
        // The names are built from letters, digits and "_" only, so every
        // file lands directly inside the folder.
        const auto names = pdf::extract_image::distinct_file_names(images);
        const std::filesystem::path root(*folder);
        if (!images.empty()) {
            std::error_code error;
            std::filesystem::create_directories(root, error);
            if (error) return write_failed(pdf_ffi::os_error_text(error.value()));
        }
        for (std::size_t i = 0; i < images.size(); ++i) {
            const auto written = pdf_ffi::replace_file((root / names[i]).string(), images[i].data);
            if (!written) return write_failed(written.error());
        }
        if (out_count != nullptr) *out_count = images.size();
        pdf_ffi::clear_last_error();
        return pdf_ffi::code(PdfStatus::Ok);
    });
}

}  // extern "C"
