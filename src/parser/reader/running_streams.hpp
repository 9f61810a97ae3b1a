#pragma once
// The content streams a page's reader is running, outermost first (forms,
// Type3 glyph procedures, annotation appearances). A stream met again
// inside itself is not run again: viewers skip such cycles, and a form that
// draws itself several times over would otherwise cost time exponential in
// the nesting depth, so that a page they show would fail for its cost.

#include <algorithm>
#include <optional>
#include <vector>

#include "cos/object.hpp"

namespace folivant::parser::reader {

class RunningStreams {
public:
    // Holds its stream as running until it goes.
    class Run {
    public:
        explicit Run(RunningStreams& owner) : owner_(owner) {}
        ~Run() { owner_.streams_.pop_back(); }
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

    private:
        RunningStreams& owner_;
    };

    // A run of `stream`; none when it is running already.
    std::optional<Run> enter(const cos::object::Stream& stream) {
        if (std::find(streams_.begin(), streams_.end(), &stream) != streams_.end()) return std::nullopt;
        streams_.push_back(&stream);
        return std::optional<Run>(std::in_place, *this);
    }

private:
    // As deep as the readers follow nesting (a hundred at most): a linear
    // search is cheapest.
    std::vector<const cos::object::Stream*> streams_;
};

}  // namespace folivant::parser::reader
