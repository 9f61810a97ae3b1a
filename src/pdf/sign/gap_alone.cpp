#include "pdf/sign/gap_alone.hpp"

#include <string>
#include <string_view>

#include "pdf/verify/object_bytes.hpp"
#include "pdf/verify/object_headers.hpp"

namespace folivant::pdf::sign {

namespace {

// What starts at `at`: an object by its number, a trailer or a
// cross-reference table, by where it stands.
std::string piece_at(cos::ByteView file, std::uint64_t at) {
    const std::string where = " at byte " + std::to_string(at);
    const std::string_view text = cos::as_text(file.subspan(static_cast<std::size_t>(at)));
    if (const auto header = verify::read_header(file, static_cast<std::size_t>(at)); header && header->number) {
        return "object " + std::to_string(*header->number) + where;
    }
    if (text.starts_with("trailer")) return "the trailer" + where;
    if (text.starts_with("xref")) return "the cross-reference table" + where;
    return "the object" + where;
}

}  // namespace

SignResult<void> gap_stands_alone(cos::ByteView prepared, const parser::reader::PdfReader& reader,
                                  std::uint64_t header, std::uint64_t begin, std::uint64_t end) {
    const auto intruder = verify::file_objects(prepared, reader).intruder(header, begin, end);
    if (!intruder) return {};
    static constexpr std::string_view remedy =
        ", so the signature would not verify; save the document completely first, which rewrites every length, "
        "and sign the saved file";
    if (intruder->begin == 0 && intruder->end == prepared.size()) {
        return std::unexpected(
            SignError::structure("the file is too tangled to tell where its objects end" + std::string(remedy)));
    }
    return std::unexpected(SignError::structure(
        piece_at(prepared, intruder->begin) +
        " reaches over where the signature would go, as some readers take it (a stream whose /Length is not "
        "followed by endstream runs to the end of the file, and so may a dictionary left open, or a stream whose "
        "data end inside a string, an inline image or a compressed block)" +
        std::string(remedy)));
}

}  // namespace folivant::pdf::sign
