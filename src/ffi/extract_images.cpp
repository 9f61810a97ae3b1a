// Writing the images of a file into a folder.

#include <filesystem>
#include <system_error>

#include "ffi/convert.hpp"
#include "ffi/file_io.hpp"
#include "ffi/guard.hpp"
#include "ffi/last_error.hpp"
#include "folivant.h"
#include "parser/reader/reader.hpp"
#include "pdf/extract_image/write_all.hpp"

namespace {

using namespace folivant;
using pdf_ffi::PdfStatus;

// The folder, created with its missing parents before the first file. The
// names are built from letters, digits and "_" only, so every file lands
// directly inside it.
class FolderSink final : public pdf::extract_image::ImageSink {
public:
    explicit FolderSink(std::filesystem::path root) : root_(std::move(root)) {}

    // Creates the folder on the first write; any failure to create or write is kept in error_ for
    // the export's message and reported as false.
    bool write(const std::string& file, cos::ByteView data) override {
        if (!ready()) return false;
        const auto written = pdf_ffi::replace_file((root_ / file).string(), data);
        if (!written) error_ = written.error();
        return written.has_value();
    }

    // Duplicates a file this sink wrote earlier by reading it back from the folder and writing it
    // under the new name, so a failed read is recorded just like a failed write.
    bool copy(const std::string& earlier, const std::string& file) override {
        const auto data = pdf_ffi::read_whole_file((root_ / earlier).string());
        if (!data) {
            error_ = data.error();
            return false;
        }
        return write(file, *data);
    }

    const std::string& error() const { return error_; }

private:
    // created_ is set only after a success, so after a failed creation the next write tries again.
    bool ready() {
        if (created_) return true;
        std::error_code error;
        std::filesystem::create_directories(root_, error);
        if (error) {
            error_ = pdf_ffi::os_error_text(error.value());
            return false;
        }
        created_ = true;
        return true;
    }

    std::filesystem::path root_;
    bool created_ = false;
    std::string error_;
};

// "extract_images failed: " and the first image not written, with the
// number of all when there are more.
std::string unwritten_message(const pdf::extract_image::WriteReport& report) {
    // Called only when at least one image was left unwritten, because first_unwritten is
    // dereferenced without a check.
    const auto& first = *report.first_unwritten;
    if (report.unwritten == 1) return "extract_images failed: " + first.who() + " not extracted: " + first.reason;
    return "extract_images failed: " + std::to_string(report.unwritten) + " images not extracted; the first, " +
           first.who() + ": " + first.reason;
}

}  // namespace

extern "C" {

PDF_API int32_t pdf_extract_images_to_dir(const uint8_t* data, size_t len, const char* dir,
                                          size_t* out_count) noexcept {
    return pdf_ffi::guard([&] {
        const auto folder = pdf_ffi::cstr(dir, "pdf_extract_images_to_dir");
        if (!folder) return pdf_ffi::code(folder.error());
        // The file is parsed with an empty password argument.
        const auto reader = parser::reader::PdfReader::parse_with_password(pdf_ffi::byte_view(data, len), {});
        if (!reader) return pdf_ffi::fail(PdfStatus::Parse, "extract_images failed: " + reader.error().message());
        const auto pages = reader->checked_pages();
        if (!pages) return pdf_ffi::fail(PdfStatus::Parse, "extract_images failed: " + pages.error().message());
        FolderSink sink{std::filesystem::path(*folder)};
        const auto report = pdf::extract_image::write_all(*reader, *pages, sink);
        // A sink refusal stops the run and becomes an Io failure carrying the sink's last recorded
        // error, and out_count is not written.
        if (report.stopped) return pdf_ffi::fail(PdfStatus::Io, "extract_images write failed: " + sink.error());
        // The count is stored even when some images failed, so the caller sees the partial result
        // alongside an Image status.
        if (out_count != nullptr) *out_count = report.written;
        if (report.unwritten > 0) return pdf_ffi::fail(PdfStatus::Image, unwritten_message(report));
        // Success clears any earlier message, so the last error never describes a previous call.
        pdf_ffi::clear_last_error();
        return pdf_ffi::code(PdfStatus::Ok);
    });
}

}  // extern "C"
