/*
 * Finds colour spaces and functions whose parts lead back, through references, to a value that is
 * still being taken apart. parts_of says which child values a reader descends into next for a
 * value in a given role, and in what role. loop_from walks those children with an explicit stack
 * and follows references to the ends of their chains through ReferenceChains. It records each
 * (number, role) pair in states_: Open while on the stack, Done once all its parts have finished,
 * and Loops with the closing number when a loop was met beneath it. Later questions end at any
 * pair already recorded.
 */
#include "pdf/edit/self_containing.hpp"

#include <utility>
#include <vector>

namespace folivant::pdf::edit {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;
using Part = SelfContaining::Part;
using Parts = std::vector<std::pair<const Object*, Part>>;

// The parts of a value that readers take apart in turn.
Parts parts_of(const ReferenceChains& chains, const Object& value, Part part) {
    Parts parts;
    // Null items add nothing, so a missing key or a short array simply ends that branch.
    const auto add = [&](const Object* item, Part as) {
        if (item != nullptr) parts.emplace_back(item, as);
    };
    const Array* array = value.as_array();
    const Dict* dict = value.dict_like();
    switch (part) {
        case Part::Space: {
            // A bare family name such as /DeviceRGB is not an array, so it has no parts, and
            // neither has an empty array.
            if (array == nullptr || array->empty()) break;
            const auto family = chains.name(&(*array)[0]);
            // An index past the end gives null, which add skips: [/Separation /A] yields no parts
            // instead of reading beyond the array.
            const auto at = [&](std::size_t i) { return i < array->size() ? &(*array)[i] : nullptr; };
            if (family == "Indexed" || family == "Pattern" || family == "I") {
                add(at(1), Part::Space);
            } else if (family == "ICCBased") {
                add(at(1), Part::Profile);
            } else if (family == "Separation") {
                add(at(2), Part::Space);
                add(at(3), Part::Function);
            } else if (family == "DeviceN") {
                add(at(2), Part::Space);
                add(at(3), Part::Function);
                add(at(4), Part::Attributes);
            }
            break;
        }
        case Part::Profile:
            // dict_like also covers a stream's dictionary, so dict is set whenever as_stream is.
            if (value.as_stream() != nullptr) add(dict->get("Alternate"), Part::Space);
            break;
        case Part::Attributes:
            if (dict == nullptr) break;
            add(dict->get("Colorants"), Part::Colorants);
            add(dict->get("Process"), Part::Process);
            break;
        case Part::Colorants:
            if (dict == nullptr) break;
            // Every value in a Colorants dictionary is treated as a colour space, whatever its
            // key.
            for (const auto& entry : *dict) add(&entry.value, Part::Space);
            break;
        case Part::Process:
            if (dict != nullptr) add(dict->get("ColorSpace"), Part::Space);
            break;
        case Part::Function:
            // A stitching function's parts, or a list of functions standing
            // for one.
            if (dict != nullptr) add(dict->get("Functions"), Part::Functions);
            if (array != nullptr) {
                for (const Object& item : *array) add(&item, Part::Function);
            }
            break;
        case Part::Functions:
            if (array == nullptr) break;
            for (const Object& item : *array) add(&item, Part::Function);
            break;
    }
    return parts;
}

// The number sits above the role in the low byte: object 10 as Space (0) gives 2560 and as
// Function (5) gives 2565, so one object asked about in two roles is tracked twice.
std::uint64_t key(std::uint32_t num, Part part) { return (std::uint64_t{num} << 8) | static_cast<std::uint8_t>(part); }

}  // namespace

std::optional<std::uint32_t> SelfContaining::loop_from(std::uint32_t num, Part part) {
    // Depth first without recursion: a frame for each value being taken
    // apart, those stored as objects marked open until all their parts are
    // done. Meeting an open one again closes a loop; whatever was open then
    // leads into it.
    struct Frame {
        // The key of the stored object this frame stands for; it is empty for direct values nested
        // in it, which are reached only through their container and so carry no mark.
        std::optional<std::uint64_t> object;
        Parts parts;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    std::optional<std::uint32_t> loop;
    // Enters a value stored as an object, unless it was entered before.
    const auto enter = [&](std::uint32_t at, Part as) {
        // The first sight of a pair marks it Open; a pair already present is never taken apart
        // again.
        const auto [it, fresh] = states_.try_emplace(key(at, as), Mark{State::Open, 0});
        if (!fresh) {
            // Open means the pair is on the stack now, so reaching it again closes a loop at that
            // number; Loops passes on the number found earlier, and Done just ends this branch.
            if (it->second.state == State::Open) loop = at;
            if (it->second.state == State::Loops) loop = it->second.loop;
            return;
        }
        // A number holding no object gets no parts and is marked Done when its frame pops.
        const Object* value = chains_.object(at);
        stack.push_back({key(at, as), value != nullptr ? parts_of(chains_, *value, as) : Parts{}});
    };
    enter(num, part);
    // The walk stops at the first loop found, leaving on the stack the frames that lead into it.
    while (!stack.empty() && !loop) {
        Frame& frame = stack.back();
        if (frame.next == frame.parts.size()) {
            // All parts finished without meeting a loop, so later questions about this pair end at
            // once.
            if (frame.object) states_[*frame.object] = Mark{State::Done, 0};
            stack.pop_back();
            continue;
        }
        const auto [value, as] = frame.parts[frame.next++];
        // A reference is followed to the end of its chain; when end_of gives nothing, the part is
        // dropped.
        if (value->as_reference()) {
            if (const auto end = chains_.end_of(value)) enter(*end, as);
        } else {
            stack.push_back({std::nullopt, parts_of(chains_, *value, as)});
        }
    }
    // The stack is non-empty here only when loop is set, so *loop is valid. For object 10 holding
    // [/Pattern 10 0 R]: (10,Space) is entered, its part at index 1 leads back to 10, enter finds
    // the pair Open and sets loop to 10, and the pair is marked Loops 10.
    for (const Frame& frame : stack) {
        if (frame.object) states_[*frame.object] = Mark{State::Loops, *loop};
    }
    return loop;
}

}  // namespace folivant::pdf::edit
