#pragma once
// The error of the whole reading side: parser, cross-reference reader,
// reader, decryption and stream filters.

#include <cstdint>
#include <expected>
#include <string>

namespace folivant::parser::error {

struct PdfError {
    // FilterLimit: a filter's output reached the limit it was given (the
    // data may be intact); Filter: the data cannot be decoded at all.
    enum class Kind : std::uint8_t { NotPdf, Syntax, Xref, MissingObject, Filter, FilterLimit, Encryption };

    Kind kind = Kind::Syntax;
    std::string detail;       // the message of Syntax, Xref, Filter(Limit) and Encryption
    std::uint32_t num = 0;    // MissingObject
    std::uint16_t gen = 0;    // MissingObject

    static PdfError not_pdf() { return {Kind::NotPdf, {}}; }
    static PdfError syntax(std::string m) { return {Kind::Syntax, std::move(m)}; }
    static PdfError xref(std::string m) { return {Kind::Xref, std::move(m)}; }
    static PdfError missing_object(std::uint32_t n, std::uint16_t g) { return {Kind::MissingObject, {}, n, g}; }
    static PdfError filter(std::string m) { return {Kind::Filter, std::move(m)}; }
    static PdfError filter_limit(std::string m) { return {Kind::FilterLimit, std::move(m)}; }
    static PdfError encryption(std::string m) { return {Kind::Encryption, std::move(m)}; }

    // The display text, as callers embed it in their own messages.
    std::string message() const {
        switch (kind) {
            case Kind::NotPdf: return "not a PDF (missing %PDF- header)";
            case Kind::Syntax: return "syntax error: " + detail;
            case Kind::Xref: return "xref error: " + detail;
            case Kind::MissingObject:
                return "missing object " + std::to_string(num) + " " + std::to_string(gen);
            case Kind::Filter:
            case Kind::FilterLimit: return "filter error: " + detail;
            case Kind::Encryption: return "encryption error: " + detail;
        }
        return {};
    }
};

template <typename T>
using Result = std::expected<T, PdfError>;

}  // namespace folivant::parser::error
