#pragma once
// Finding the images a file's pages make available: every image XObject
// listed in a page's resources, also inside the form XObjects listed there,
// whether or not the page's content draws it. Finding reads no image data.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "cos/object.hpp"
#include "parser/reader/reader.hpp"

namespace folivant::pdf::extract_image {

// Object numbers of the XObjects already examined for one page.
using SeenSet = std::unordered_set<std::uint32_t>;

// Forms nested deeper than this below the page's resources are not entered.
inline constexpr std::size_t max_form_depth = 12;

// One image XObject a page's resources lead to.
struct FoundImage {
    std::string name;  // its key in the /XObject resources, raw bytes
    const cos::object::Stream* stream = nullptr;  // inside the reader
    std::size_t page = 0;                         // 0-based
    std::optional<std::uint32_t> object;          // its number, when listed by reference
};

// Appends the images reachable from the resource dictionary's /XObject
// entry to `out`, in the dictionary's order, a form's images where the form
// stands. Each indirect XObject is examined once per `seen` set.
void collect(const parser::reader::PdfReader& reader, const cos::object::Dict& resources, std::size_t page,
             SeenSet& seen, std::vector<FoundImage>& out);

// The images of one page, its resources taken with the page tree's
// inheritance and a new seen set: an image listed on two pages is found on
// each.
std::vector<FoundImage> collect_page(const parser::reader::PdfReader& reader, const cos::object::Dict& page,
                                     std::size_t index);

}  // namespace folivant::pdf::extract_image
