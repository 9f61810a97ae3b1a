#pragma once
// The graphics states q saves and Q restores, for the readers that place
// text or paint (search, redaction, rendering), so that they agree on what
// a page shows. One page's content and the forms it draws share them: each
// run of content restores only the levels it opened, and leaves none open
// when it ends.
//
// At most max_saved_states are kept (a few megabytes, 16 MiB of the
// renderer's larger states). Past them a q lets the oldest state on the
// page go to keep the newest, which is harmless while no Q returns that
// far: content that opens q without closing them, with balanced q and Q
// and forms drawn within, is placed exactly. A Q that returns to a state
// let go marks the state lost; the reader refuses what it would then place
// (or paint) rather than place it wrongly.

#include <algorithm>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace folivant::pdf::find {

inline constexpr std::size_t max_saved_states = std::size_t{1} << 16;

// Why content that `then` ("shows text", "paints") from a lost state is
// refused.
inline std::string state_let_go(std::string_view then) {
    return "it nests q more than " + std::to_string(max_saved_states) +
           " deep, the graphics states one page keeps, returns (Q) to a state let go and then " + std::string(then);
}

// State: copyable, with a `bool lost`.
template <typename State>
class SavedStates {
public:
    // The levels open on the page: a run starts from here, and its Q
    // restores nothing below.
    std::size_t depth() const { return depth_; }

    void save(const State& state) {
        saved_.push_back(state);
        ++depth_;
        if (saved_.size() > max_saved_states) saved_.pop_front();
    }

    // Closes the newest level when it is above `base`: `state` becomes the
    // one saved there, or lost when it was let go. Nothing above `base`: a
    // Q without its q, which restores nothing, as viewers read it.
    void restore(std::size_t base, State& state) {
        if (depth_ <= base) return;
        --depth_;
        if (saved_.empty()) {
            state.lost = true;
            return;
        }
        state = std::move(saved_.back());
        saved_.pop_back();
    }

    // Closes the levels a run left open above `base`.
    void close_to(std::size_t base) {
        if (depth_ <= base) return;
        const std::size_t kept = std::min(depth_ - base, saved_.size());
        saved_.erase(saved_.end() - static_cast<std::ptrdiff_t>(kept), saved_.end());
        depth_ = base;
    }

private:
    std::deque<State> saved_;  // the states of the newest levels
    std::size_t depth_ = 0;
};

}  // namespace folivant::pdf::find
