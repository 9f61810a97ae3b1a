#pragma once
// What one page render may still do, taken as it goes: operations (tokens
// read, content runs, paint calls with their path elements and dashes,
// image pixels decoded or sampled) and painted pixels, each pixel weighted
// by what that kind of paint costs the rasteriser. A form drawn again costs
// again, however it is cached, so nesting cannot multiply work unseen. Once
// an amount is refused the work is spent for good: nothing more is read or
// painted, and the caller reports the page as too costly.

#include <cstdint>

namespace folivant::render::canvas {

class Work {
public:
    Work(std::uint64_t operations, std::uint64_t pixels) : operations_(operations), pixels_(pixels) {}

    // Takes `n` operations (or weighted pixels); false, and spent from then
    // on, when what is left does not cover them.
    bool take_operations(std::uint64_t n) { return take(operations_, n); }
    bool take_pixels(std::uint64_t n) { return take(pixels_, n); }

    // Spends the work at once: the render cannot go on for another reason.
    void stop() { spent_ = true; }

    bool spent() const { return spent_; }
    std::uint64_t operations() const { return operations_; }
    std::uint64_t pixels() const { return pixels_; }

private:
    bool take(std::uint64_t& left, std::uint64_t n) {
        if (spent_ || n > left) {
            spent_ = true;
            return false;
        }
        left -= n;
        return true;
    }

    std::uint64_t operations_;
    std::uint64_t pixels_;
    bool spent_ = false;
};

}  // namespace folivant::render::canvas
