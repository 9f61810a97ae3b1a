// The JSON reading exports (and the text of all pages, which search reads
// as extraction does) as a host calls them, on arbitrary bytes: every call
// answers with a status, and every buffer it hands out is released.
// A compression bomb or a page tree that multiplies must show up here as a
// slow or heavy run.

#include <cstddef>
#include <cstdint>

#include "folivant.h"

namespace {

void release_after(int32_t status, uint8_t* out, size_t len) {
    if (status == PDF_STATUS_OK) pdf_buffer_free(out, len);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    uint8_t* out = nullptr;
    size_t len = 0;
    release_after(pdf_inspect_json(data, size, &out, &len), out, len);
    out = nullptr;
    len = 0;
    release_after(pdf_measure_pages_json(data, size, &out, &len), out, len);
    out = nullptr;
    len = 0;
    release_after(pdf_find_text_json(data, size, "e", 0, &out, &len), out, len);
    out = nullptr;
    len = 0;
    release_after(pdf_extract_text(data, size, &out, &len), out, len);
    size_t pages = 0;
    (void)pdf_page_count(data, size, &pages);
    return 0;
}
