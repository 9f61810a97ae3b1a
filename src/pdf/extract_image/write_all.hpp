#pragma once
// Writing every image of a file's pages, one at a time: each is found,
// extracted, handed to the sink and released before the next, so that
// memory holds one image however many the file has. An image that a later
// page lists again is not decoded again: the sink copies the file written
// for it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/reader/reader.hpp"

namespace folivant::pdf::extract_image {

// Where the files go (a folder, for the C interface). A method that
// returns false stops the writing; the sink keeps its own reason.
class ImageSink {
public:
    virtual ~ImageSink() = default;
    virtual bool write(const std::string& file, cos::ByteView data) = 0;
    // The same content as the file `earlier` written before.
    virtual bool copy(const std::string& earlier, const std::string& file) = 0;
};

// The files of one call may weigh at most this much, or output_factor
// times the input when that is more; each file counts file_overhead bytes
// beyond its size. Files of distinct images stay far below (their data are
// in the input); only a file listing one large image on very many pages
// reaches it.
inline constexpr std::uint64_t output_floor = std::uint64_t{1} << 30;
inline constexpr std::uint64_t output_factor = 1024;
inline constexpr std::uint64_t file_overhead = 4096;

// An image that was found but not written.
struct Unwritten {
    std::string name;  // its resource name, raw bytes
    std::size_t page = 0;  // 0-based
    std::optional<std::uint32_t> object;
    std::string reason;

    // "image Im0 on page 3 (object 12)", the name as UTF-8 with invalid
    // bytes replaced.
    std::string who() const;
};

struct WriteReport {
    std::size_t written = 0;
    // Images not written for a fault of their own or a limit (not those of
    // a kind left out by design): how many, and the first.
    std::size_t unwritten = 0;
    std::optional<Unwritten> first_unwritten;
    bool stopped = false;  // the sink refused a file; nothing after it was tried
};

// Walks `pages` in order, each page's images as collect_page finds them,
// and hands each image's file to the sink under a name FileNames gives.
WriteReport write_all(const parser::reader::PdfReader& reader, std::span<const cos::object::Dict* const> pages,
                      ImageSink& sink);

}  // namespace folivant::pdf::extract_image
