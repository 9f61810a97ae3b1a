#pragma once

#include <string>
#include <string_view>

#include "cos/bytes.hpp"

namespace folivant::cos::name {

// A PDF name without its slash. The text holds the name's raw bytes: usually
// UTF-8, but names from real files may carry legacy encodings, and those bytes
// must survive a load and save unchanged. Escaping happens only on output.
struct Name {
    std::string text;

    Name() = default;
    Name(std::string_view t) : text(t) {}
    Name(const char* t) : text(t) {}
    Name(std::string t) : text(std::move(t)) {}

    bool operator==(const Name&) const = default;
    bool operator==(std::string_view other) const { return text == other; }

    void write_to(Bytes& out) const;
};

}  // namespace folivant::cos::name
