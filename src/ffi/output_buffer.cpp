/*
 * Implements OutputBuffer. append copies each piece into one malloc block that realloc grows, and
 * after each trim_step bytes it trims malloc's free pages. hand_out gives that block to the host
 * and leaves the buffer empty.
 */
#include "ffi/output_buffer.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "ffi/convert.hpp"
#include "ffi/last_error.hpp"

namespace folivant::pdf_ffi {

OutputBuffer::~OutputBuffer() { std::free(data_); }

void OutputBuffer::append(cos::ByteView piece) {
    if (piece.empty()) return;
    if (piece.size() > capacity_ - size_) {
        // Keeping both sizes under a quarter of SIZE_MAX keeps size_ + piece.size() from
        // overflowing.
        if (size_ > SIZE_MAX / 4 || piece.size() > SIZE_MAX / 4) throw std::bad_alloc();
        const std::size_t wanted =
            std::max({size_ + piece.size(), capacity_ * 2, std::size_t{1} << 16});
        void* grown = std::realloc(data_, wanted);
        if (grown == nullptr) throw std::bad_alloc();
        data_ = static_cast<std::uint8_t*>(grown);
        capacity_ = wanted;
    }
    std::memcpy(data_ + size_, piece.data(), piece.size());
    size_ += piece.size();
    // trimmed_at_ records where the last trim happened, so trimming runs about once every 8 MiB
    // appended.
    if (size_ - trimmed_at_ >= trim_step) {
        trimmed_at_ = size_;
        give_back_freed_pages();
    }
}

void OutputBuffer::give_back_freed_pages() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

std::int32_t OutputBuffer::hand_out(std::uint8_t** out, std::size_t* out_len) {
    // Refuses null out parameters as emit_buffer() does, or gives the empty
    // buffer.
    if (out == nullptr || out_len == nullptr || size_ == 0) return emit_buffer({}, out, out_len);
    // Giving back the unused tail shrinks the block in place.
    if (void* fitted = std::realloc(data_, size_)) data_ = static_cast<std::uint8_t*>(fitted);
    *out = data_;
    *out_len = size_;
    // The block now belongs to the host. Clearing the pointer keeps the destructor from freeing
    // it.
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    clear_last_error();
    return code(PdfStatus::Ok);
}

}  // namespace folivant::pdf_ffi
