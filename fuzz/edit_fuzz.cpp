// Loading arbitrary bytes as an editable document and saving it, classic
// and with object streams: no crash, no hang, bounded memory, and a save
// that succeeds reads back with as many pages.

#include <cstddef>
#include <cstdint>

#include "pdf/edit/editable_doc.hpp"
#include "reload.hpp"

using namespace folivant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = fuzz::load_editable(cos::ByteView(data, size));
    if (!doc) return 0;
    for (const bool compact : {false, true}) {
        doc->compact = compact;
        const auto bytes = doc->to_bytes();
        if (bytes && fuzz::reloaded_page_count(*bytes) != doc->pages.size()) __builtin_trap();
    }
    return 0;
}
