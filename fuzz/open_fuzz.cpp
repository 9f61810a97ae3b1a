// Opening a whole file from arbitrary bytes: no crash, no hang, bounded
// memory, and every query of the opened reader answers; the file inspection,
// which also reads the encryption dictionary of files it cannot open,
// answers too.

#include <cstddef>
#include <cstdint>

#include "parser/reader/reader.hpp"
#include "pdf/geometry/measure.hpp"
#include "pdf/inspect/detect_pdfa.hpp"
#include "pdf/inspect/overview.hpp"

using namespace folivant;

namespace {

// Stream data decoded here is bounded lower than for users, to keep each
// run quick.
constexpr std::size_t decode_limit = std::size_t{16} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const cos::ByteView input(data, size);
    (void)pdf::inspect::inspect_file(input);
    const auto reader = parser::reader::PdfReader::parse_with_password(input, {});
    if (!reader) return 0;
    (void)reader->root();
    const auto pages = reader->pages();
    for (std::size_t i = 0; i < pages.size(); ++i) (void)pdf::geometry::measure(*reader, pages[i], i);
    for (const auto& [num, object] : reader->objects) {
        (void)reader->resolve(object);
        if (const auto* stream = object.as_stream()) (void)reader->stream_data(*stream, decode_limit);
    }
    (void)pdf::inspect::detect_pdfa(*reader);
    return 0;
}
