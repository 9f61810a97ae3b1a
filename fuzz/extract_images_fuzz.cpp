// Image extraction on arbitrary bytes, its files weighed and dropped: no
// crash, no hang, and memory bounded by one image at a time. A compression
// bomb or an image listed on many pages must show up here as a slow or
// heavy run.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "parser/reader/reader.hpp"
#include "pdf/extract_image/write_all.hpp"

using namespace folivant;

namespace {

class Scales final : public pdf::extract_image::ImageSink {
public:
    bool write(const std::string& file, cos::ByteView data) override {
        sizes_[file] = data.size();
        return true;
    }
    bool copy(const std::string& earlier, const std::string& file) override {
        const auto it = sizes_.find(earlier);
        if (it == sizes_.end()) __builtin_trap();  // only a file written before is copied
        sizes_[file] = it->second;
        return true;
    }

private:
    std::map<std::string, std::size_t> sizes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto reader = parser::reader::PdfReader::parse_with_password(cos::ByteView(data, size), {});
    if (!reader) return 0;
    const auto pages = reader->checked_pages();
    if (!pages) return 0;
    Scales sink;
    const auto report = pdf::extract_image::write_all(*reader, *pages, sink);
    if (report.unwritten > 0 && !report.first_unwritten) __builtin_trap();
    return 0;
}
