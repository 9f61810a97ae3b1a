#pragma once
// The error of signing, timestamping and the security store: one kind per
// stage that can fail, each with its own display text.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

namespace folivant::pdf::sign {

struct SignError {
    enum class Kind : std::uint8_t { Parse, Key, Cms, TooLarge, Structure };

    Kind kind = Kind::Structure;
    std::string detail;        // every kind but TooLarge
    std::size_t needed = 0;    // TooLarge: the container's size in bytes
    std::size_t reserved = 0;  // TooLarge: the room the placeholder has

    static SignError parse(std::string m) { return {Kind::Parse, std::move(m)}; }
    static SignError key(std::string m) { return {Kind::Key, std::move(m)}; }
    static SignError cms(std::string m) { return {Kind::Cms, std::move(m)}; }
    static SignError structure(std::string m) { return {Kind::Structure, std::move(m)}; }
    static SignError too_large(std::size_t needed, std::size_t reserved) {
        return {Kind::TooLarge, {}, needed, reserved};
    }

    std::string message() const;
};

template <typename T>
using SignResult = std::expected<T, SignError>;

}  // namespace folivant::pdf::sign
