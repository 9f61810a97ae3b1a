#pragma once
// Plain text of a page: the strings its content shows, in content order,
// with a line feed where the positioning operators suggest a new line and a
// space where a TJ adjustment suggests a word gap, then the text of its
// annotations' normal appearances (and of form fields without one, as
// their values draw them: extract/value_widgets.hpp). Geometry plays no
// part.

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
#include "pdf/extract/page_work.hpp"
#include "pdf/extract/value_widgets.hpp"

namespace folivant::pdf::extract {

// A page whose text reaches this many bytes is refused: the rest of its
// content is not read (a ToUnicode map can turn one byte into many
// characters).
inline constexpr std::size_t max_page_text = std::size_t{1} << 26;
// The pages of one extractor give at most this much text together; the
// page that would pass it is refused (many pages sharing one amplifying
// content must not exhaust memory).
inline constexpr std::size_t max_document_text = std::size_t{1} << 30;

// What extraction knows of a font: the text of its codes.
using FontInfo = FontCodes;

// Appends the text of one shown string: each code's text by the font.
void show(std::string_view bytes, const FontInfo& font, std::string& out);

// Extracts page after page of one document, building each font once.
class TextExtractor {
public:
    explicit TextExtractor(const parser::reader::PdfReader& reader)
        : reader_(reader), reads_(reader), to_unicode_(reads_), values_(reader) {}

    // The page's text; what is damaged contributes nothing. Fails when a
    // stream it needs is refused for a limit (parser/reader/stream_reads.hpp)
    // or its text passes max_page_text or max_document_text; every later
    // page then fails the same way.
    std::expected<std::string, parser::reader::Refusal> page_text(const cos::object::Dict& page);

    // Interprets content (the data of the stream `role` names) with these
    // resources (null: none) at a nesting depth (0 the page, 1 an
    // annotation appearance, one more for each form), appending to out.
    // Nothing happens above the depth limit.
    void run_content(PageWork& work, cos::ByteView content, const parser::reader::StreamRole& role,
                     const cos::object::Dict* resources, std::string& out, std::uint32_t depth);

private:
    friend class ExtractRun;
    // The reading of text shown without a usable font: Windows-1252.
    const FontInfo& no_font();
    void annotations(PageWork& work, const cos::object::Dict& page, std::string& out);

    const parser::reader::PdfReader& reader_;
    parser::reader::StreamReads reads_;
    FontCache<FontInfo> fonts_;
    ToUnicodeMaps to_unicode_;
    KeptStreams kept_;
    ValueWidgets values_;
    std::unique_ptr<const FontInfo> no_font_;  // made on first use
    std::size_t produced_ = 0;  // bytes of text given out so far
};

// One page on its own.
std::expected<std::string, parser::reader::Refusal> page_text(const parser::reader::PdfReader& reader,
                                                              const cos::object::Dict& page);

}  // namespace folivant::pdf::extract
