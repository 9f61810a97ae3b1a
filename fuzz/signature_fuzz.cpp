// A signature container from arbitrary bytes, standing in a signature
// dictionary of its own: finding the dictionary around the gap, the strict
// decoder, the certificate reading, the timestamp readings and the checks
// all answer without crashing, both as a plain signature and as a document
// timestamp.

#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf/verify/verify.hpp"

using namespace folivant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr char digits[] = "0123456789ABCDEF";
    constexpr std::size_t range_width = 40;
    std::string file = "%PDF-1.7\n1 0 obj\n<< /Type /Sig /ByteRange ";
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
    file += " >>\nendobj\n%%EOF\n";
    const pdf::verify::ByteRange range{0, gap_begin, gap_end, file.size() - gap_end};
    std::string range_text = "[0 " + std::to_string(range[1]) + " " + std::to_string(range[2]) + " " +
                             std::to_string(range[3]) + "]";
    range_text.resize(range_width, ' ');
    file.replace(range_at, range_width, range_text);

    const cos::ByteView contents(data, size);
    pdf::verify::FileContext context(cos::as_bytes(file));
    context.read_budget = UINT64_MAX;
    (void)pdf::verify::verify_one(context, 1, range, contents, "adbe.pkcs7.detached");
    (void)pdf::verify::verify_one(context, 1, range, contents, "ETSI.RFC3161");
    return 0;
}
