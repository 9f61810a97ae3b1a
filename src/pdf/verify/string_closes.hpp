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
    explicit StringCloses(cos::ByteView data) : data_(data) {}

    // A string open at `at` with `depth` parentheses unclosed; its answer
    // comes at the same index of what resolve() gives.
    std::size_t ask(std::uint64_t at, std::uint64_t depth);

    bool empty() const { return questions_.empty(); }

    // For each question, just past the `)` that closes its string (a
    // backslash taking the next byte along), none when none does before
    // the end of the data. Lets close_of() answer as well.
    std::vector<std::optional<std::uint64_t>> resolve();

    // Just past the `)` that closes the string whose bytes begin at
    // `from` (just past its `(`), none when none does: a look through the
    // levels kept for each stretch of the file, and through two stretches.
    std::optional<std::uint64_t> close_of(std::uint64_t from) const;

private:
    struct Question {
        std::uint64_t at;
        std::uint64_t depth;
    };
    // A stretch of the file: where the walk resumes in it (past a run of
    // backslashes that began before it), the level there, and the lowest
    // level within it.
    struct Stretch {
        std::uint64_t resume;
        std::int64_t level;
        std::int64_t lowest;
    };

    // The first place from `i` (where the walk stands at `level`) up to
    // `end` where the level falls to `target`: just past that `)`.
    std::optional<std::uint64_t> walk(std::uint64_t i, std::uint64_t end, std::int64_t level,
                                      std::int64_t target) const;
    // The first stretch from `first` on whose lowest level is at most
    // `target`, through a tree of the lowest levels.
    std::optional<std::size_t> first_low(std::size_t first, std::int64_t target) const;

    cos::ByteView data_;
    std::vector<Question> questions_;
    std::vector<Stretch> stretches_;
    std::vector<std::int64_t> lowest_tree_;  // leaves from its middle on
};

}  // namespace folivant::pdf::verify
