#pragma once

#include <cstdint>
#include <string>

namespace folivant::writer {

// Why a complete file could not be written.
struct WriteError {
    enum class Kind : std::uint8_t { Unassigned, NoRoot, Refused };

    Kind kind;
    std::uint32_t number = 0;  // the unassigned object, for Kind::Unassigned

    static WriteError unassigned(std::uint32_t n) { return {Kind::Unassigned, n}; }
    static WriteError no_root() { return {Kind::NoRoot, 0}; }
    // The sink a file was handed to took no more of it.
    static WriteError refused() { return {Kind::Refused, 0}; }

    std::string message() const;
};

}  // namespace folivant::writer
