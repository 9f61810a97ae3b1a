#pragma once
// Which bytes of a file belong to which object, as its reader found them:
// the spans of every object read from the file body, sorted once per file,
// so that each signature asks in logarithmic time whether its gap belongs
// to its own dictionary and to no other object.

#include <cstdint>
#include <optional>
#include <vector>

#include "parser/reader/reader.hpp"

namespace folivant::pdf::verify {

class ObjectBytes {
public:
    ObjectBytes() = default;
    // Keeps a reference to `layout`, which must outlive it.
    explicit ObjectBytes(const parser::reader::FileLayout& layout);
    explicit ObjectBytes(const parser::reader::FileLayout&& layout) = delete;

    // Where the cross-reference data (or the recovery scan) put object
    // `num`'s header in the file body, when no other object was placed
    // there; none for an object of an object stream or one sharing its
    // header with another number.
    std::optional<std::uint64_t> sole_offset(std::uint32_t num) const;

    // [begin, end) lies within the object read at `offset`, whose end is
    // known, and within no other object read from the file. An object whose
    // end is not known reaches to the end of the file.
    bool only_in(std::uint64_t offset, std::uint64_t begin, std::uint64_t end) const;

private:
    // The largest end among the spans [from, to).
    std::uint64_t max_end(std::size_t from, std::size_t to) const;

    const parser::reader::FileLayout* layout_ = nullptr;
    std::vector<std::uint64_t> begins_;     // the spans' begins, ascending
    std::vector<std::uint64_t> ends_tree_;  // their ends (unknown: the largest value) as a max tree
    std::vector<std::uint64_t> placed_;     // the offsets of the objects placed in the file body, ascending
};

}  // namespace folivant::pdf::verify
