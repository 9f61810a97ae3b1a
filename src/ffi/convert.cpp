/*
 * Turns C arguments into checked views or owned copies, and hands results back to the host. cstr
 * and emit_buffer report failures through the last-error store: they record a message and return a
 * status. emit_buffer and write_id clear the store on success. Views from cstr and byte_view
 * borrow host memory for the call only. byte_copy and byte_list make owned copies for data a
 * document keeps.
 */
#include "ffi/convert.hpp"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "cos/utf8.hpp"
#include "ffi/last_error.hpp"

namespace folivant::pdf_ffi {

namespace {

// What a zero-length output buffer points at: never NULL, never read, and
// never freed (pdf_buffer_free ignores length 0).
alignas(std::max_align_t) const std::uint8_t empty_placeholder[1] = {0};

}  // namespace

std::expected<std::string_view, PdfStatus> cstr(const char* s, std::string_view label) {
    if (s == nullptr) {
        set_last_error(std::string(label) + ": null string");
        return std::unexpected(PdfStatus::NullPointer);
    }
    // The view ends at the first NUL, so text after an embedded NUL is never seen.
    std::string_view text(s);
    if (!cos::utf8::is_valid(text)) {
        set_last_error(std::string(label) + ": not valid UTF-8");
        return std::unexpected(PdfStatus::InvalidUtf8);
    }
    return text;
}

std::optional<std::string_view> optional_cstr(const char* s) {
    if (s == nullptr) return std::nullopt;
    std::string_view text(s);
    if (!cos::utf8::is_valid(text)) return std::nullopt;
    return text;
}

cos::ByteView byte_view(const std::uint8_t* data, std::size_t len) {
    if (data == nullptr) return {};
    return {data, len};
}

cos::Bytes byte_copy(const std::uint8_t* data, std::size_t len) {
    const cos::ByteView view = byte_view(data, len);
    return cos::Bytes(view.begin(), view.end());
}

std::vector<cos::Bytes> byte_list(const std::uint8_t* const* items, const std::size_t* lens, std::size_t count) {
    std::vector<cos::Bytes> out;
    if (items == nullptr || lens == nullptr) return out;
    out.reserve(count);
    // Both arrays must hold at least count entries, and each element goes through byte_copy.
    for (std::size_t i = 0; i < count; ++i) out.push_back(byte_copy(items[i], lens[i]));
    return out;
}

std::int32_t emit_buffer(cos::ByteView result, std::uint8_t** out, std::size_t* out_len) {
    if (out == nullptr || out_len == nullptr) return fail(PdfStatus::NullPointer, "null out parameter");
    // Empty results get the static placeholder, so malloc(0) is never called and the host still
    // receives a non-NULL pointer.
    std::uint8_t* buffer = const_cast<std::uint8_t*>(empty_placeholder);
    if (!result.empty()) {
        buffer = static_cast<std::uint8_t*>(std::malloc(result.size()));
        // Allocation failure is thrown, not returned, so *out and *out_len stay unchanged.
        if (buffer == nullptr) throw std::bad_alloc();
        std::memcpy(buffer, result.data(), result.size());
    }
    *out = buffer;
    *out_len = result.size();
    // Success clears any earlier message so the host does not read a stale error.
    clear_last_error();
    return code(PdfStatus::Ok);
}

namespace build {

std::int32_t write_id(std::int32_t* out_id, std::int32_t id) {
    // A NULL out_id fails before anything is written.
    if (out_id == nullptr) return fail(PdfStatus::NullPointer, "null out_id");
    *out_id = id;
    clear_last_error();
    return code(PdfStatus::Ok);
}

}  // namespace build

}  // namespace folivant::pdf_ffi
