// Preparing a signature on arbitrary bytes, and completing arbitrary bytes
// as if they were a prepared file: no crash, no hang, and a prepared file
// whose placeholder the stateless completion finds again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pdf/sign/byte_range.hpp"
#include "pdf/sign/complete.hpp"
#include "pdf/sign/prepare.hpp"

using namespace folivant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks the options; the rest is the file.
    const std::uint8_t pick = data[0];
    const cos::ByteView input(data + 1, size - 1);

    // Any bytes as a prepared file: found or refused, never more.
    const cos::Bytes container(static_cast<std::size_t>(pick), 0x30);
    (void)pdf::sign::complete_signing(input, container);

    pdf::sign::SignOptions options;
    options.reserve = 64 + (pick & 0x0F);
    options.pades = (pick & 0x10) != 0;
    if ((pick & 0x20) != 0) options.certify = 1;
    if ((pick & 0x40) != 0) {
        options.visible = pdf::sign::VisibleSignature{{"Signed", "(here)"}, std::nullopt, pick, {0, 0, 90, 30}};
    }
    options.reason = "a /ByteRange [0 1 2 3] /Contents <00> reason";
    const auto session = pdf::sign::begin_signing(input, options);
    if (!session) return 0;
    const auto place = pdf::sign::find_placeholder(session->prepared);
    if (!place || place->open != session->contents_offset) std::abort();
    if (!pdf::sign::complete(*session, cos::Bytes(*options.reserve, 0xA5))) std::abort();
    return 0;
}
