#pragma once
// An output buffer filled piece by piece and handed to the host as it is,
// without a last copy: it lives in malloc's memory, which pdf_buffer_free
// releases, and grows with realloc, which moves a large block by remapping
// its pages rather than copying them.

#include <cstddef>
#include <cstdint>

#include "cos/bytes.hpp"

namespace folivant::pdf_ffi {

class OutputBuffer {
public:
    OutputBuffer() = default;
    ~OutputBuffer();
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // Throws std::bad_alloc when the buffer cannot grow.
    void append(cos::ByteView piece);
    std::size_t size() const { return size_; }

    // Hands the content to the host through out and out_len, as
    // emit_buffer() does, and leaves this buffer empty.
    std::int32_t hand_out(std::uint8_t** out, std::size_t* out_len);

private:
    // What is written here is often let go of elsewhere as it is written
    // (the objects of a file), in small blocks whose pages malloc keeps;
    // every so often they are given back, so that the buffer's growth does
    // not come on top of them.
    static constexpr std::size_t trim_step = std::size_t{8} << 20;
    static void give_back_freed_pages();

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t trimmed_at_ = 0;
};

}  // namespace folivant::pdf_ffi
