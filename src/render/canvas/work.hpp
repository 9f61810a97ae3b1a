#pragma once
// What one page render may still do, taken as it goes: operations (tokens
// read, content runs, paint calls with their path elements and dashes,
// image pixels decoded or sampled) and painted pixels, each pixel weighted
// by what that kind of paint costs the rasteriser. A form drawn again costs
// again, however it is cached, so nesting cannot multiply work unseen. The
// allowance grows with the data the page brings (grant()), so that a page
// is bounded by a multiple of what it holds rather than by a fixed amount.
// Once an amount is refused the work is spent for good: nothing more is
// read or painted, and the caller reports the page as too costly.

#include <cstdint>

namespace folivant::render::canvas {

class Work {
public:
    Work(std::uint64_t operations, std::uint64_t pixels) : operations_(operations), pixels_(pixels) {}

    // Takes `n` operations (or weighted pixels); false, and spent from then
    // on, when what is left does not cover them.
    bool take_operations(std::uint64_t n) { return take(operations_, n); }
    bool take_pixels(std::uint64_t n) { return take(pixels_, n); }

    // Adds to what is left (saturating); nothing once the work is spent.
    void grant(std::uint64_t operations, std::uint64_t pixels) {
        if (spent_) return;
        operations_ = add(operations_, operations);
        pixels_ = add(pixels_, pixels);
    }

    // Spends the work at once: the render cannot go on for another reason.
    void stop() { spent_ = true; }

    bool spent() const { return spent_; }
    std::uint64_t operations() const { return operations_; }
    std::uint64_t pixels() const { return pixels_; }

private:
    static std::uint64_t add(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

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
