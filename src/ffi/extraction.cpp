// One-shot reading exports: the text of a file's pages and text search.

#include <string>
#include <string_view>
#include <vector>

#include "ffi/convert.hpp"
#include "ffi/guard.hpp"
#include "ffi/json.hpp"
#include "ffi/last_error.hpp"
#include "folivant.h"
#include "parser/reader/reader.hpp"
#include "pdf/extract/page_text.hpp"
#include "pdf/find/search.hpp"

namespace {

using namespace folivant;
using pdf_ffi::PdfStatus;

// Serialises the hits as a JSON array of objects with page, text, x, y, width and height, in the
// order they were collected; no hits gives an empty array.
std::string hits_json(const std::vector<pdf::find::TextHit>& hits) {
    pdf_ffi::json::Writer json;
    json.begin_array();
    for (const auto& hit : hits) {
        json.begin_object();
        json.key("page").unsigned_number(hit.page);
        json.key("text").string(hit.text);
        json.key("x").number(hit.x);
        json.key("y").number(hit.y);
        json.key("width").number(hit.width);
        json.key("height").number(hit.height);
        json.end_object();
    }
    json.end_array();
    return json.take();
}

// "<export> failed: page N: " and why the page was refused.
std::int32_t refused(std::string_view export_name, parser::reader::Refusal refusal, std::size_t page) {
    // The refusal's page is overwritten with the caller's zero-based loop index, so the message
    // names the page that was being read.
    refusal.page = page;
    return pdf_ffi::fail(PdfStatus::Parse, std::string(export_name) + " failed: " + refusal.message());
}

}  // namespace

extern "C" {

// Joins the text of every page in order; the first page that cannot be read fails the whole export
// and nothing is emitted.
PDF_API int32_t pdf_extract_text(const uint8_t* data, size_t len, uint8_t** out, size_t* out_len) noexcept {
    return pdf_ffi::guard([&] {
        const auto reader = parser::reader::PdfReader::parse_with_password(pdf_ffi::byte_view(data, len), {});
        if (!reader) return pdf_ffi::fail(PdfStatus::Parse, "extract_text failed: " + reader.error().message());
        const auto pages = reader->checked_pages();
        if (!pages) return pdf_ffi::fail(PdfStatus::Parse, "extract_text failed: " + pages.error().message());
        pdf::extract::TextExtractor extractor(*reader);
        std::string text;
        for (std::size_t i = 0; i < pages->size(); ++i) {
            // The separator goes before each page after the first, so three pages always give
            // exactly two newlines, even when a page's text is empty.
            if (i > 0) text.push_back('\n');
            auto page = extractor.page_text(*(*pages)[i]);
            if (!page) return refused("extract_text", std::move(page.error()), i);
            text += *page;
        }
        return pdf_ffi::emit_buffer(cos::as_bytes(text), out, out_len);
    });
}

// Only the requested page is read; a page_index at or past the page count is reported as
// Unsupported, not Parse.
PDF_API int32_t pdf_extract_page_text(const uint8_t* data, size_t len, size_t page_index, uint8_t** out,
                                      size_t* out_len) noexcept {
    return pdf_ffi::guard([&] {
        const auto reader = parser::reader::PdfReader::parse_with_password(pdf_ffi::byte_view(data, len), {});
        if (!reader) return pdf_ffi::fail(PdfStatus::Parse, "extract_page_text failed: " + reader.error().message());
        // pages() returns the list directly with no failure case, unlike checked_pages() in the
        // other exports, so the index test is the only check before extraction.
        const auto pages = reader->pages();
        if (page_index >= pages.size()) {
            return pdf_ffi::fail(PdfStatus::Unsupported,
                                 "extract_page_text: page " + std::to_string(page_index) + " out of range");
        }
        // This single-page path calls the free page_text function instead of building a
        // TextExtractor.
        const auto text = pdf::extract::page_text(*reader, pages[page_index]);
        if (!text) return refused("extract_page_text", text.error(), page_index);
        return pdf_ffi::emit_buffer(cos::as_bytes(*text), out, out_len);
    });
}

// Searches every page for needle, where a non-zero case_sensitive asks for an exact case match,
// and returns the hits of all pages as one JSON array.
PDF_API int32_t pdf_find_text_json(const uint8_t* data, size_t len, const char* needle, int32_t case_sensitive,
                                   uint8_t** out, size_t* out_len) noexcept {
    return pdf_ffi::guard([&] {
        const auto text = pdf_ffi::cstr(needle, "pdf_find_text_json");
        if (!text) return pdf_ffi::code(text.error());
        const auto reader = parser::reader::PdfReader::parse_with_password(pdf_ffi::byte_view(data, len), {});
        if (!reader) return pdf_ffi::fail(PdfStatus::Parse, "find_text failed: " + reader.error().message());
        const auto pages = reader->checked_pages();
        if (!pages) return pdf_ffi::fail(PdfStatus::Parse, "find_text failed: " + pages.error().message());
        // One finder serves all pages; each call appends that page's hits to the shared vector,
        // tagged with the page index i.
        pdf::find::TextFinder finder(*reader, *text, case_sensitive != 0);
        std::vector<pdf::find::TextHit> hits;
        for (std::size_t i = 0; i < pages->size(); ++i) {
            // A refusal on any page discards the hits found so far and fails the export.
            if (auto found = finder.find_on_page(*(*pages)[i], i, hits); !found) {
                return refused("find_text", std::move(found.error()), i);
            }
        }
        return pdf_ffi::emit_buffer(cos::as_bytes(hits_json(hits)), out, out_len);
    });
}

}  // extern "C"
