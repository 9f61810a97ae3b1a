#pragma once
// Colour spaces and functions that contain themselves: a base, alternate
// or component space, or a stitched function, that leads back through
// references to the value it is part of ([/Pattern 10 0 R] stored as
// object 10). Readers taking such a value apart never finish, and neither
// do validators.

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "pdf/edit/reference_chains.hpp"

namespace folivant::pdf::edit {

class SelfContaining {
public:
    explicit SelfContaining(const ReferenceChains& chains) : chains_(chains) {}

    // The number of an object on a loop that the colour space (or
    // function) stored as object `num` leads into; none when its parts all
    // come to an end. Each object is taken apart once however often it is
    // asked about, so that the questions of one document cost in proportion
    // to its objects.
    std::optional<std::uint32_t> color_space(std::uint32_t num) { return loop_from(num, Part::Space); }
    std::optional<std::uint32_t> function(std::uint32_t num) { return loop_from(num, Part::Function); }

    // What a part of a colour space or function is taken to be.
    enum class Part : std::uint8_t { Space, Profile, Attributes, Colorants, Process, Function, Functions };

private:
    enum class State : std::uint8_t { Open, Done, Loops };
    struct Mark {
        State state = State::Open;
        std::uint32_t loop = 0;  // for Loops: the object that closes it
    };
    std::optional<std::uint32_t> loop_from(std::uint32_t num, Part part);

    const ReferenceChains& chains_;
    std::unordered_map<std::uint64_t, Mark> states_;  // by number and part
};

}  // namespace folivant::pdf::edit
