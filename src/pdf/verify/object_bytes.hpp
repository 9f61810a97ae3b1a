#pragma once
// Which bytes of a file belong to which object, under every reading of it:
// the extents of the file (extents.hpp), sorted once per file, and where
// the reader placed each object, so that each signature asks in
// logarithmic time whether its gap belongs to its own dictionary and to
// nothing else.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "parser/reader/reader.hpp"
#include "pdf/verify/extents.hpp"

namespace folivant::pdf::verify {

class ObjectBytes {
public:
    // Places nothing: no gap is in place.
    ObjectBytes() = default;
    // `extents` as file_extents gives them for `data`, none when it could
    // not tell them; `layout` is where the reader found each object.
    ObjectBytes(cos::ByteView data, const parser::reader::FileLayout& layout, std::optional<std::vector<Extent>> extents);

    // Where the header of object `num` starts (its first token), as the
    // cross-reference data (or the recovery scan) place it in the file
    // body, when no other object was read from that header; none for an
    // object of an object stream or one sharing its header with another
    // number.
    std::optional<std::uint64_t> sole_offset(std::uint32_t num) const;

    // [begin, end) lies within the extent that starts at `header`, and
    // within no other extent of the file.
    bool only_in(std::uint64_t header, std::uint64_t begin, std::uint64_t end) const;

    // The numbers of the objects the reader read from the header that
    // starts at `header`, ascending.
    std::vector<std::uint32_t> numbers_at(std::uint64_t header) const;

    // What keeps [begin, end) from lying in the extent at `header` alone:
    // the first other extent that reaches into it, or that extent itself
    // when it does not hold it all; the whole file when the extents could
    // not be told. None when only_in holds. One pass over the extents.
    std::optional<Extent> intruder(std::uint64_t header, std::uint64_t begin, std::uint64_t end) const;

private:
    cos::ByteView data_;
    // The largest end among the extents [from, to).
    std::uint64_t max_end(std::size_t from, std::size_t to) const;

    std::vector<std::uint64_t> begins_;     // the extents' begins, ascending
    std::vector<std::uint64_t> ends_tree_;  // their ends as a max tree
    std::vector<Reach> reaches_;            // what takes each as far as it goes
    // The objects placed in the file body, by number, with where their
    // headers start; and those starts, ascending.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> placed_;
    std::vector<std::uint64_t> headers_;
};

// The extents of `file` under every reading of it, as file_extents finds
// them, where `reader` (opened from the file, or from its start before an
// update was appended) placed its objects and holds their lengths, and
// says how streams are taken. `own_images` are where the headers start of
// images such an update wrote and draws as images alone.
ObjectBytes file_objects(cos::ByteView file, const parser::reader::PdfReader& reader,
                         std::span<const std::uint64_t> own_images = {});

}  // namespace folivant::pdf::verify
