#pragma once
// Plain text of a page: the strings its content shows, in content order,
// with a line feed where the positioning operators suggest a new line and a
// space where a TJ adjustment suggests a word gap, then the text of its
// annotations' normal appearances (and of form fields without one, as
// their values draw them: extract/value_widgets.hpp). Glyphs that lie
// wholly outside the page's crop box are left out, as readers leave them
// out; the content is read by search's interpreter (find/glyphs.hpp), so
// that the two read the same text in the same fonts.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/reader/reader.hpp"
#include "parser/reader/stream_reads.hpp"
#include "pdf/extract/font_info.hpp"
#include "pdf/find/glyphs.hpp"

namespace folivant::pdf::extract {

// A page whose text reaches this many bytes is refused: the rest of its
// content is not read (a ToUnicode map can turn one byte into many
// characters).
inline constexpr std::size_t max_page_text = std::size_t{1} << 26;
// The pages of one extractor give at most this much text together; the
// page that would pass it is refused (many pages sharing one amplifying
// content must not exhaust memory).
inline constexpr std::size_t max_document_text = std::size_t{1} << 30;

// Extracts page after page of one document, building each font once.
class TextExtractor {
public:
    explicit TextExtractor(const parser::reader::PdfReader& reader) : glyphs_(reader) {}

    // The page's text; what is damaged contributes nothing. Fails when a
    // stream it needs is refused for a limit (parser/reader/stream_reads.hpp)
    // or its text passes max_page_text or max_document_text; every later
    // page then fails the same way.
    std::expected<std::string, parser::reader::Refusal> page_text(const cos::object::Dict& page);

private:
    find::GlyphReader glyphs_;
    std::size_t produced_ = 0;  // bytes of text given out so far
};

// One page on its own.
std::expected<std::string, parser::reader::Refusal> page_text(const parser::reader::PdfReader& reader,
                                                              const cos::object::Dict& page);

}  // namespace folivant::pdf::extract
