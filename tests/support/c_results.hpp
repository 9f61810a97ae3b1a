#pragma once
// What a test of the C interface reads back: the last error's text and the
// output buffers it takes over (and frees).

#include <cstddef>
#include <cstdint>
#include <string>

#include "cos/bytes.hpp"
#include "folivant.h"

namespace fvtest {

inline std::string last_error() {
    const char* m = pdf_last_error_message();
    return m ? m : "<none>";
}

inline folivant::cos::Bytes take_buffer(std::uint8_t* data, std::size_t len) {
    folivant::cos::Bytes out(data, data + len);
    pdf_buffer_free(data, len);
    return out;
}

// A one-page document made by the builder, with one filled rectangle.
inline folivant::cos::Bytes one_page_document() {
    PdfDocument* doc = pdf_document_new();
    pdf_document_add_page(doc);
    pdf_page_rect(doc, 50, 50, 100, 100);
    pdf_page_fill(doc);
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    const bool written = pdf_document_write(doc, &out, &len) == 0;
    pdf_document_free(doc);
    return written ? take_buffer(out, len) : folivant::cos::Bytes{};
}

}  // namespace fvtest
