/*
 * Reads the PDF/A claim in a catalog's Metadata stream. detect_pdfa fetches and decodes the stream
 * within max_packet and turns the bytes into UTF-8 text. claim_of_packet then uses scan_value to
 * find the pdfaid:part and pdfaid:conformance values and reduces them to a part digit plus a
 * lowercase letter.
 */
#include "pdf/inspect/detect_pdfa.hpp"

#include "cos/utf8.hpp"

namespace folivant::pdf::inspect {

namespace {

// An XMP packet is a few kilobytes; one that decodes past this is not read
// for a claim at all.
constexpr std::size_t max_packet = std::size_t{4} << 20;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<std::string> scan_value(std::string_view text, std::string_view key) {
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    // The first '=' or '>' serves both the attribute form, pdfaid:part="2", and the element form,
    // in which the value follows the closing bracket of the opening tag.
    const std::size_t mark = text.find_first_of("=>", at + key.size());
    if (mark == std::string_view::npos) return std::nullopt;
    std::size_t start = mark + 1;
    while (start < text.size() && (is_blank(text[start]) || text[start] == '"' || text[start] == '\'')) ++start;
    // With no closing quote or '<', the value runs to the end of the text.
    std::size_t end = text.find_first_of("\"'<", start);
    if (end == std::string_view::npos) end = text.size();
    // Trim white space at both ends (the front is already free of it).
    while (end > start && is_blank(text[end - 1])) --end;
    // When nothing remains between the skipped quotes and blanks and the stop character, there is
    // no value.
    if (end == start) return std::nullopt;
    return std::string(text.substr(start, end - start));
}

std::optional<std::string> detect_pdfa(const parser::reader::PdfReader& reader) {
    const auto catalog = reader.root();
    if (!catalog) return std::nullopt;
    const cos::object::Object* entry = (*catalog)->get("Metadata");
    if (entry == nullptr) return std::nullopt;
    const cos::object::Stream* stream = reader.resolve(*entry).as_stream();
    if (stream == nullptr) return std::nullopt;
    const auto data = reader.stream_data(*stream, max_packet);
    // A stream that cannot be read or decoded within the limit gives no claim.
    if (!data) return std::nullopt;
    return claim_of_packet(cos::utf8::lossy(cos::as_text(*data)));
}

std::optional<std::string> claim_of_packet(std::string_view text) {
    const auto part = scan_value(text, "pdfaid:part");
    if (!part) return std::nullopt;
    char digit = 0;
    // Only the first ASCII digit of the part counts: a value such as 2.0 gives '2'.
    for (const char c : *part) {
        if (is_ascii_digit(c)) {
            digit = c;
            break;
        }
    }
    if (digit == 0) return std::nullopt;
    char letter = 0;
    if (const auto conformance = scan_value(text, "pdfaid:conformance")) {
        for (const char c : *conformance) {
            if (is_ascii_letter(c)) {
                // OR with 0x20 lowercases an ASCII letter, so 'B' gives 'b'.
                letter = static_cast<char>(c | 0x20);
                break;
            }
        }
    }
    // For part 4, only e and f are kept as letters and any other letter is dropped. Other parts
    // without a letter default to 'b', so part 1 alone gives "1b".
    if (digit == '4') {
        if (letter == 'e' || letter == 'f') return std::string{'4', letter};
        return std::string("4");
    }
    return std::string{digit, letter != 0 ? letter : 'b'};
}

}  // namespace folivant::pdf::inspect
