/*
 * Handles a signature's byte-range placeholder in two phases. finish_preparation fills /ByteRange
 * with the offsets around the /Contents hex string and copies everything except that string out as
 * the bytes to sign. complete later writes the signature container's hex into the string.
 * find_placeholder recovers the newest placeholder from a finished file by reading /ByteRange
 * arrays from the end backwards.
 */
#include "pdf/sign/byte_range.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "parser/lexer.hpp"

namespace folivant::pdf::sign {

namespace {

// The array's room; a "]" is expected right after it, at byte_range_at + 48.
constexpr std::size_t byte_range_room = 48;
constexpr std::string_view byte_range_key = "/ByteRange [";

void write_hex(std::uint8_t* out, cos::ByteView data) {
    constexpr char digits[] = "0123456789abcdef";
    for (const std::uint8_t b : data) {
        *out++ = static_cast<std::uint8_t>(digits[b >> 4]);
        *out++ = static_cast<std::uint8_t>(digits[b & 0x0F]);
    }
}

std::string range_text(std::size_t a, std::size_t b, std::size_t c) {
    std::string text = "0 ";
    text += std::to_string(a);
    text += ' ';
    text += std::to_string(b);
    text += ' ';
    text += std::to_string(c);
    return text;
}

// The four numbers of the array that follows "/ByteRange [" at `at`.
std::optional<std::array<std::int64_t, 4>> read_range(cos::ByteView data, std::size_t at) {
    // Four numbers and a bracket fit easily; a hostile file gets no further.
    const std::size_t start = at + byte_range_key.size();
    // The lexer sees at most 128 bytes after the key, and it is started at position 0 within that
    // window.
    parser::lexer::Lexer lexer{data.subspan(start, std::min<std::size_t>(data.size() - start, 128)), 0};
    std::array<std::int64_t, 4> values{};
    for (auto& value : values) {
        const auto token = lexer.next_token();
        // A token that is not an integer, or is negative, rejects the whole array.
        if (!token || token->kind != parser::lexer::Token::Kind::Integer || token->integer < 0) return std::nullopt;
        value = token->integer;
    }
    const auto close = lexer.next_token();
    if (!close || close->kind != parser::lexer::Token::Kind::ArrayClose) return std::nullopt;
    return values;
}

}  // namespace

std::string hex_encode(cos::ByteView data) {
    std::string out(data.size() * 2, '0');
    write_hex(reinterpret_cast<std::uint8_t*>(out.data()), data);
    return out;
}

SignResult<SigningSession> finish_preparation(cos::Bytes prepared, std::size_t byte_range_at,
                                              std::size_t contents_at, std::size_t reserve) {
    const std::size_t a = contents_at;
    // Each reserved byte takes two hex digits, plus the "<" and ">"; a = 1000 with reserve 8192
    // gives b = 17386, whose preceding byte must be ">".
    const std::size_t b = a + 2 * reserve + 2;
    if (b > prepared.size() || prepared[a] != '<' || prepared[b - 1] != '>') {
        return std::unexpected(SignError::structure("contents placeholder lost"));
    }
    // The bound check comes first, so the index read after it stays inside the file.
    if (byte_range_at + byte_range_room >= prepared.size() || prepared[byte_range_at + byte_range_room] != ']') {
        return std::unexpected(SignError::structure("ByteRange placeholder lost"));
    }
    // The second range runs from b to the end; a 20000-byte file gives "0 1000 17386 2614".
    const std::string text = range_text(a, b, prepared.size() - b);
    // Longer text would overwrite the closing "]".
    if (text.size() > byte_range_room) return std::unexpected(SignError::structure("ByteRange too long"));
    std::copy(text.begin(), text.end(), prepared.begin() + static_cast<std::ptrdiff_t>(byte_range_at));

    SigningSession session;
    // Exactly the file minus the gap from a to b.
    session.to_sign.reserve(prepared.size() - (b - a));
    session.to_sign.insert(session.to_sign.end(), prepared.begin(), prepared.begin() + static_cast<std::ptrdiff_t>(a));
    session.to_sign.insert(session.to_sign.end(), prepared.begin() + static_cast<std::ptrdiff_t>(b), prepared.end());
    session.prepared = std::move(prepared);
    session.contents_offset = a;
    session.reserve = reserve;
    return session;
}

SignResult<cos::Bytes> complete(SigningSession session, cos::ByteView container) {
    if (container.size() > session.reserve) {
        return std::unexpected(SignError::too_large(container.size(), session.reserve));
    }
    // The +1 steps past "<"; placeholder bytes after the container's digits are left as they are.
    write_hex(session.prepared.data() + session.contents_offset + 1, container);
    return std::move(session.prepared);
}

SignResult<Placeholder> find_placeholder(cos::ByteView prepared) {
    const std::string_view text = cos::as_text(prepared);
    bool unterminated = false;
    // end shrinks to each match, so every rfind finds an earlier occurrence until none is left.
    for (std::size_t end = text.size(); end > 0;) {
        const std::size_t at = text.rfind(byte_range_key, end - 1);
        if (at == std::string_view::npos) break;
        end = at;
        const auto range = read_range(prepared, at);
        if (!range) continue;
        const auto open = static_cast<std::uint64_t>((*range)[1]);
        const auto after = static_cast<std::uint64_t>((*range)[2]);
        const auto rest = static_cast<std::uint64_t>((*range)[3]);
        if (open >= prepared.size() || prepared[open] != '<') continue;
        // A gap that opens with "<" but has no ">" where it should close is remembered, so the
        // error can say "unterminated" if nothing else matches.
        if (after <= open + 1 || after > prepared.size() || prepared[after - 1] != '>') {
            unterminated = true;
            continue;
        }
        // Only the newest signature's second range ends with the file.
        if (rest != prepared.size() - after) continue;
        // close is the ">" at after - 1, and end equals the file size.
        return Placeholder{static_cast<std::size_t>(open), static_cast<std::size_t>(after - 1),
                           static_cast<std::size_t>(after + rest)};
    }
    return std::unexpected(SignError::structure(unterminated ? "unterminated /Contents" : "no /Contents placeholder"));
}

}  // namespace folivant::pdf::sign
