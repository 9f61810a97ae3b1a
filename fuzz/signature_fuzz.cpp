// A signature container from arbitrary bytes, standing in a signature
// dictionary of its own in a file the reader opens: placing the dictionary
// around the gap, the strict decoder, the certificate reading, the
// timestamp readings and the checks all answer without crashing, both as a
// plain signature and as a document timestamp. The same bytes taken as a
// whole file: every reading of its structure, and the verification of
// whatever signatures it holds, answer within bounds.

#include <cstddef>
#include <cstdint>
#include <string>

#include "parser/reader/reader.hpp"
#include "pdf/verify/extents.hpp"
#include "pdf/verify/verify.hpp"

using namespace folivant;

namespace {

std::string ten_digits(std::size_t value) {
    const std::string digits = std::to_string(value);
    return std::string(10 - digits.size(), '0') + digits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr char digits[] = "0123456789ABCDEF";
    constexpr std::size_t range_width = 40;
    std::string file = "%PDF-1.7\n";
    const std::size_t catalog_at = file.size();
    file += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    const std::size_t signature_at = file.size();
    file += "2 0 obj\n<< /Type /Sig /ByteRange ";
    const std::size_t range_at = file.size();
    file.append(range_width, ' ');
    file += " /Contents ";
    const std::size_t gap_begin = file.size();
    file += '<';
    for (std::size_t i = 0; i < size; ++i) {
        file += digits[data[i] >> 4];
        file += digits[data[i] & 0x0F];
    }
    file += '>';
    const std::size_t gap_end = file.size();
    file += " >>\nendobj\n";
    const std::size_t xref_at = file.size();
    file += "xref\n0 3\n0000000000 65535 f\r\n" + ten_digits(catalog_at) + " 00000 n\r\n" + ten_digits(signature_at) +
            " 00000 n\r\ntrailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
    const pdf::verify::ByteRange range{0, gap_begin, gap_end, file.size() - gap_end};
    std::string range_text = "[0 " + std::to_string(range[1]) + " " + std::to_string(range[2]) + " " +
                             std::to_string(range[3]) + "]";
    range_text.resize(range_width, ' ');
    file.replace(range_at, range_width, range_text);

    const auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(file), {});
    if (!reader) __builtin_trap();
    const cos::ByteView contents(data, size);
    pdf::verify::FileContext context(cos::as_bytes(file), &*reader);
    context.read_budget = UINT64_MAX;
    (void)pdf::verify::verify_one(context, 2, range, contents, "adbe.pkcs7.detached");
    (void)pdf::verify::verify_one(context, 2, range, contents, "ETSI.RFC3161");

    (void)pdf::verify::file_extents(contents, {}, {});
    if (const auto opened = parser::reader::PdfReader::parse_with_password(contents, {})) {
        (void)pdf::verify::verify_all(contents, *opened);
    }
    return 0;
}
