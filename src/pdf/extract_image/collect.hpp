#pragma once
// Finding the images a file's pages make available: every image XObject
// listed in a page's resources, also inside the form XObjects listed there,
// whether or not the page's content draws it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

#include "cos/object.hpp"
#include "parser/reader/reader.hpp"
#include "pdf/extract_image/extracted_image.hpp"

namespace folivant::pdf::extract_image {

// Object numbers of the XObjects already examined for one page.
using SeenSet = std::unordered_set<std::uint32_t>;

// Forms nested deeper than this below the page's resources are not entered.
inline constexpr std::size_t max_form_depth = 12;

// Appends the images reachable from the resource dictionary's /XObject
// entry to `out`, in the dictionary's order, a form's images where the form
// stands. JPEG images keep their stored bytes; others whose samples and
// colour space can be read become PNG files; the rest are left out. Each
// indirect XObject is examined once per `seen` set. Never fails.
void collect(const parser::reader::PdfReader& reader, const cos::object::Dict& resources, std::size_t page,
             SeenSet& seen, std::vector<ExtractedImage>& out);

// The images of every page in page order, each page's resources taken with
// the page tree's inheritance and a new seen set per page: an image listed
// on two pages comes out twice.
std::vector<ExtractedImage> collect_pages(const parser::reader::PdfReader& reader);

// The same for pages the caller has already walked to.
std::vector<ExtractedImage> collect_pages(const parser::reader::PdfReader& reader,
                                          std::span<const cos::object::Dict* const> pages);

}  // namespace folivant::pdf::extract_image
