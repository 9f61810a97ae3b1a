// A signature container from arbitrary bytes: the strict decoder, the
// certificate reading, the timestamp reading and the checks all answer
// without crashing, both as a plain signature and as a document timestamp.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pdf/verify/verify.hpp"

using namespace folivant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr std::string_view file = "%PDF-1.7\nsigned bytes<>more signed bytes\n%%EOF\n";
    const cos::ByteView contents(data, size);
    const pdf::verify::ByteRange range{0, 21, 23, file.size() - 23};
    pdf::verify::FileContext context(cos::as_bytes(file));
    context.read_budget = UINT64_MAX;
    (void)pdf::verify::verify_one(context, 1, range, contents, "adbe.pkcs7.detached");
    (void)pdf::verify::verify_one(context, 1, range, contents, "ETSI.RFC3161");
    return 0;
}
