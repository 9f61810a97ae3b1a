#pragma once
// Where literal strings that a reader is inside of at some points of a
// file close, found for every such point in one pass over the file:
// Ghostscript reads a string left open at the end of unfiltered content on
// from the file, so the bytes up to its close are content too.

#include <cstdint>
#include <optional>
#include <vector>

#include "cos/bytes.hpp"

namespace folivant::pdf::verify {

class StringCloses {
public:
    // A string open at `at` with `depth` parentheses unclosed; its answer
    // comes at the same index of what resolve() gives.
    std::size_t ask(std::uint64_t at, std::uint64_t depth);

    bool empty() const { return questions_.empty(); }

    // For each question, just past the `)` that closes its string (a
    // backslash taking the next byte along), none when none does before
    // the end of `data`.
    std::vector<std::optional<std::uint64_t>> resolve(cos::ByteView data) const;

private:
    struct Question {
        std::uint64_t at;
        std::uint64_t depth;
    };
    std::vector<Question> questions_;
};

}  // namespace folivant::pdf::verify
