#pragma once
// Image data turned into small premultiplied RGBA pixmaps for drawing:
// sampled images of any depth through their colour space, stencil masks in
// the fill colour, JPEG data, and the alpha of a soft mask laid over them.
// An image is left out for damaged data and fails (NotDrawn) past a
// limit.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/error.hpp"
#include "parser/reader/reader.hpp"
#include "render/canvas/canvas.hpp"
#include "render/color.hpp"
#include "render/xobject/reduce.hpp"
#include "render/xobject/rows.hpp"

namespace folivant::render::xobject {

namespace error = parser::error;

// Images (and soft masks) whose samples take more bytes than this are not
// decoded: the most an image's data may decode to.
inline constexpr std::uint64_t max_image_samples = std::uint64_t{1} << 30;

// An alpha plane, spread evenly over the image it masks.
struct SoftMask {
    cos::Bytes alpha;  // one byte per sample, rows from the top
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The colour the image's samples were blended with by their alpha
    // (/Matte), in the image's colour space; empty when they were not.
    std::vector<float> matte;
};

using Decode = std::optional<std::vector<float>>;

// An image's (or soft mask's) dictionary and its data as stored: an image
// XObject's stream, or an inline image's dictionary written out in full
// and the bytes between ID and EI.
struct StoredImage {
    const cos::object::Dict& dict;
    cos::ByteView data;

    static StoredImage of(const cos::object::Stream& stream) { return {stream.dict, stream.data}; }
};

// The Filter entry's names, in order; abbreviations are kept.
std::vector<std::string> filter_names(const parser::reader::PdfReader& reader, const cos::object::Dict& dict);
// The full name of an inline image's abbreviated filter.
std::string_view abbr_filter(std::string_view name);
// The numbers among an array's items (through references); none when the
// entry is no array.
std::optional<std::vector<float>> numbers(const parser::reader::PdfReader& reader, const cos::object::Object* entry);
// The numbers of Decode (or D when there is no Decode).
Decode decode_array(const parser::reader::PdfReader& reader, const cos::object::Dict& dict);

// An entry (or its abbreviation when the entry is missing), through
// references; none when neither is there.
const cos::object::Object* entry(const parser::reader::PdfReader& reader, const cos::object::Dict& dict,
                                 std::string_view key, std::string_view abbr);

// A width or height entry (or its abbreviation when the entry is missing):
// positive and non-zero in its low 32 bits, else none.
std::optional<std::uint32_t> dimension(const parser::reader::PdfReader& reader, const cos::object::Dict& dict,
                                       std::string_view key, std::string_view abbr);
// The bits of each sample (BitsPerComponent, else BPC; 8 without either):
// 1 to 16, else 0, no image.
std::uint32_t bits_of(const parser::reader::PdfReader& reader, const cos::object::Dict& dict);

// How an image's data are bounded. The first decoding of an image in a
// render is bounded by the image alone (parser/filters/expansion.hpp), so
// that every image of a page full of large ones is drawn; decoding it again
// (a render that could not keep its pixels) also draws on the reader's
// budget, so that drawing it many times costs no more than the file allows.
enum class Decoding : std::uint8_t { First, Again };

// Why an image is not drawn: left out for its kind or for data that do not
// decode (empty `limit`), or past a limit, which the render reports.
struct NotDrawn {
    std::string limit;
};
using Drawn = std::expected<canvas::Pixmap, NotDrawn>;

// Takes the work of decoding `bytes` bytes of samples, and of the `steps`
// steps of tint transforms converting them, that could not be charged
// before the data were read (a JPEG frame's, at the scale it is decoded
// at); false when not covered.
using AffordDecoding = std::function<bool(std::uint64_t bytes, std::uint64_t steps)>;

// Bytes of rows of `samples_per_row` samples of `bits` bits.
std::uint64_t stride_of(std::uint64_t samples_per_row, std::uint32_t bits);

// Why `samples` bytes of `what` (as "its samples") are not decoded: more
// than max_image_samples.
std::optional<NotDrawn> too_many(std::uint64_t samples, std::string_view what);

// The data of an image or soft mask whose samples take `samples` bytes
// (none for JPEG data, which are bounded by their stored bytes alone),
// decoded whole.
std::expected<cos::Bytes, NotDrawn> image_data(const parser::reader::PdfReader& reader, const StoredImage& image,
                                               std::optional<std::uint64_t> samples, Decoding decoding);

// Bytes held by a stream as stored, or decoded for the caller.
struct HeldBytes {
    cos::Bytes owned;
    cos::ByteView view;  // the stored bytes, when nothing is owned
    cos::ByteView bytes() const { return owned.empty() ? view : cos::ByteView(owned); }
};

// The JPEG data of an image or soft mask whose last filter is DCTDecode:
// its stored bytes when that is its only filter (a scan's tens of
// megabytes are not copied), else decoded whole up to it.
std::expected<HeldBytes, NotDrawn> jpeg_data(const parser::reader::PdfReader& reader, const StoredImage& image,
                                             Decoding decoding);

// The rows of an image's or soft mask's samples, `stride` bytes each,
// decoded as they are read where the filters allow it.
std::expected<SampleRows, NotDrawn> sample_rows(const parser::reader::PdfReader& reader, const StoredImage& image,
                                                std::uint64_t stride, std::uint32_t height, Decoding decoding);

// The image's soft mask, kept at the size `shown` calls for with its own
// size (kept_size()), its samples mapped through its own decode array:
// none without one or when its data are damaged (the image is then drawn
// unmasked), an error when it is past a limit.
std::expected<std::optional<SoftMask>, NotDrawn> smask(const parser::reader::PdfReader& reader,
                                                       const cos::object::Dict& image, Decoding decoding,
                                                       const Shown& shown, const AffordDecoding& afford);

// An image's pixels under a soft mask kept with more pixels than they have
// along an axis: a pixmap of the larger count along each (at most
// max_kept_pixels), each pixel the nearest of the image's times the
// nearest of the mask's, so that drawn large the mask's edges are its own
// rather than the image's. Its bytes are charged through `afford` as
// decoded ones; none when they are not covered or cannot be allocated.
Drawn under_mask(canvas::Pixmap& image, const SoftMask& mask, const AffordDecoding& afford);

// JPEG data kept at kept_size() of the frame's size and `shown`: decoded
// at a reduced scale where that still leaves the kept size, and charged
// through `afford` for the bytes they are decoded to. The decoded samples
// are an image's 8-bit samples like any other: each component mapped
// through `decode`, whatever markers the data carry, then converted
// through `space` (an Indexed lookup, a tint transform) when it has as
// many components as the frame, else through the device space of the
// frame's (grey, RGB or CMYK).
Drawn decode_jpeg(cos::ByteView data, const std::optional<color::ColorSpace>& space,
                  const std::optional<SoftMask>& mask, const Decode& decode, const Shown& shown,
                  const AffordDecoding& afford);

// Each builder hands the image's pixels, row by row, to `out`; false when
// the data are damaged or end before the last row begins (the image is
// then left out).
bool build_image_mask(Size size, SampleRows& rows, const Decode& decode, const color::Rgb& fill, Reducer& out);

// Samples go through the decode array, an Indexed space's indices too
// (their default range being 0 to 2^bits - 1), and then the colour space.
bool build_from_samples(Size size, std::uint32_t bits, const color::ColorSpace& space, SampleRows& rows,
                        const Decode& decode, const std::optional<SoftMask>& mask, Reducer& out);

}  // namespace folivant::render::xobject
