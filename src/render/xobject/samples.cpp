// Sampled images, stencil masks, JPEG pixels and soft masks into
// premultiplied pixmaps.

#include <algorithm>
#include <array>
#include <cmath>

#include "parser/filters/expansion.hpp"
#include "render/numbers.hpp"
#include "render/xobject/image.hpp"
#include "render/xobject/jpeg_decoder.hpp"
#include "render/xobject/reduce.hpp"

namespace folivant::render::xobject {

namespace {

std::uint8_t to_byte(float v) {
    const float r = std::round(v);
    return r <= 0.0f ? 0 : r >= 255.0f ? 255 : static_cast<std::uint8_t>(r);
}

// A colour and an alpha byte as one premultiplied pixel word; components
// are clamped to 0..1 (NaN as 0) and rounded half up.
std::uint32_t premultiplied(float r, float g, float b, std::uint8_t a) {
    const float k = static_cast<float>(a);
    const auto c = [k](float v) {
        const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;  // NaN fails the first test
        return static_cast<std::uint32_t>(clamped * k + 0.5f);
    };
    return std::uint32_t{a} << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Alpha of image pixels from a soft mask of another size, nearest sample.
class MaskSampler {
public:
    MaskSampler(const std::optional<SoftMask>& mask, std::uint32_t width, std::uint32_t height)
        : mask_(mask ? &*mask : nullptr), width_(width), height_(height) {}

    bool masked() const { return mask_ != nullptr; }

    // The mask's row for image row y; call before alpha() for that row.
    void row(std::uint32_t y) {
        if (mask_ == nullptr) return;
        const std::uint64_t h = mask_->height;
        row_ = std::min<std::uint64_t>(std::uint64_t{y} * h / height_, h == 0 ? 0 : h - 1);
    }

    std::uint8_t alpha(std::uint32_t x) const {
        if (mask_ == nullptr) return 255;
        const std::uint64_t w = mask_->width;
        const std::uint64_t column = std::min<std::uint64_t>(std::uint64_t{x} * w / width_, w == 0 ? 0 : w - 1);
        const std::uint64_t index = row_ * w + column;
        return index < mask_->alpha.size() ? mask_->alpha[index] : 255;
    }

private:
    const SoftMask* mask_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::uint64_t row_ = 0;
};

// Sample `index` of a row of `bits`-bit samples (the row holds them all).
std::uint32_t sample(const std::uint8_t* row, std::uint64_t index, std::uint32_t bits) {
    if (bits == 8) return row[index];
    if (bits == 16) return std::uint32_t{row[2 * index]} << 8 | row[2 * index + 1];
    std::uint32_t value = 0;
    std::uint64_t bit = index * bits;
    for (std::uint32_t i = 0; i < bits; ++i, ++bit) value = value << 1 | ((row[bit / 8] >> (7 - bit % 8)) & 1u);
    return value;
}

bool inverted(const Decode& decode) { return decode && !decode->empty() && (*decode)[0] > 0.5f; }

// Component `i` of a sample scaled to 0..1, mapped through the decode
// array's pair for it (D[2i] + v × (D[2i+1] − D[2i])); without that pair,
// as it stands.
float decoded(const Decode& decode, std::size_t i, float v) {
    if (!decode || 2 * i + 1 >= decode->size()) return v;
    return (*decode)[2 * i] + v * ((*decode)[2 * i + 1] - (*decode)[2 * i]);
}

// A value 0..1 (clamped; NaN as 0) as the byte an opaque pixel stores.
std::uint8_t opaque_byte(float v) {
    const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    return static_cast<std::uint8_t>(clamped * 255.0f + 0.5f);
}

// What each 8-bit sample of a one-component JPEG soft mask stands for
// through its decode array, as the byte an opaque pixel stores.
class JpegLevels {
public:
    explicit JpegLevels(const Decode& decode) {
        for (std::size_t v = 0; v < 256; ++v) byte_[v] = opaque_byte(decoded(decode, 0, static_cast<float>(v) / 255.0f));
    }
    std::uint8_t byte(std::uint8_t sample) const { return byte_[sample]; }

private:
    std::array<std::uint8_t, 256> byte_;
};

// Averages rows of alpha bytes into a plane of a smaller size as they come,
// as Reducer does for pixels.
class AlphaReducer {
public:
    AlphaReducer(Size own, Size kept) : own_(own), kept_(kept), sums_(kept.width, 0) {
        plane_.alpha.assign(std::size_t{kept.width} * kept.height, 0);
        plane_.width = kept.width;
        plane_.height = kept.height;
    }

    void row(const std::uint8_t* alpha) {
        if (y_ >= own_.height) return;
        std::uint32_t column = 0;
        std::uint32_t next = edge(1);
        for (std::uint32_t x = 0; x < own_.width; ++x) {
            if (x == next) next = edge(++column + 1);
            sums_[column] += alpha[x];
        }
        ++rows_;
        if (y_ + 1 == own_.height || kept_row(y_ + 1) != kept_row(y_)) {
            std::uint8_t* out = plane_.alpha.data() + std::size_t{kept_row(y_)} * kept_.width;
            for (std::uint32_t c = 0; c < kept_.width; ++c) {
                const std::uint64_t count = std::uint64_t{edge(c + 1) - edge(c)} * rows_;
                out[c] = static_cast<std::uint8_t>((sums_[c] + count / 2) / count);
                sums_[c] = 0;
            }
            rows_ = 0;
        }
        ++y_;
    }

    SoftMask finish() && { return std::move(plane_); }

private:
    std::uint32_t edge(std::uint32_t c) const {
        return static_cast<std::uint32_t>((std::uint64_t{c} * own_.width + kept_.width - 1) / kept_.width);
    }
    std::uint32_t kept_row(std::uint32_t y) const {
        return static_cast<std::uint32_t>(std::uint64_t{y} * kept_.height / own_.height);
    }

    Size own_;
    Size kept_;
    SoftMask plane_;
    std::vector<std::uint64_t> sums_;
    std::uint32_t y_ = 0;
    std::uint32_t rows_ = 0;
};

// Why a JPEG frame of this size, as stored, is not decoded: its samples
// take more than one image may. Empty when it is.
std::string frame_refusal(const JpegFrame& frame) {
    if (std::uint64_t{frame.width} * frame.height * frame.components <= max_image_samples) return {};
    return "its JPEG frame of " + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
           " pixels takes more than the " + std::to_string(max_image_samples) + " bytes one image may take";
}

// Why decoding a frame, as decoded, and converting its samples in `steps`
// steps of tint transforms is not covered by the render's work; empty when
// `afford` takes it.
std::string decoding_refusal(const JpegFrame& stored, const JpegFrame& decoded, std::uint64_t steps,
                             const AffordDecoding& afford) {
    if (afford(std::uint64_t{decoded.width} * decoded.height * decoded.components, steps)) return {};
    return "decoding its JPEG frame of " + std::to_string(stored.width) + "x" + std::to_string(stored.height) +
           " pixels needs more work than one render allows";
}

// How many times smaller a JPEG frame of `own` size is decoded to be kept
// at `kept`: the largest of 8, 4 and 2 that still leaves the kept size,
// else 1.
std::uint32_t dct_reduction(Size own, Size kept) {
    for (const std::uint64_t d : {8u, 4u, 2u}) {
        if ((own.width + d - 1) / d >= kept.width && (own.height + d - 1) / d >= kept.height) {
            return static_cast<std::uint32_t>(d);
        }
    }
    return 1;
}

// Hands a row of `width` pixels, pixel(x) each, to `out` a piece at a time,
// so that the reducer sums runs of them rather than one at a time.
template <class Pixel>
void add_row(Reducer& out, std::uint32_t width, const Pixel& pixel) {
    std::array<std::uint32_t, 1024> piece;
    for (std::uint32_t x = 0; x < width;) {
        const std::uint32_t n = std::min<std::uint32_t>(width - x, piece.size());
        for (std::uint32_t i = 0; i < n; ++i) piece[i] = pixel(x + i);
        out.add(piece.data(), n);
        x += n;
    }
    out.end_row();
}

// Turns rows of an image's samples (the colour space's components of
// `bits` bits a pixel) into pixels: each component through the decode
// array (an Indexed space's index too: by default it stands as it is),
// then through the colour space. What repeats is worked out once: the
// colours of a single component of up to 8 bits, and the levels of each
// 8-bit component of RGB and CMYK. Colours blended with a matte colour by
// their soft mask's alpha are taken back from it once converted (exactly
// for grey and RGB), so that what repeats is still worked out once.
class SampleColours {
public:
    SampleColours(color::ColorSpace space, std::uint32_t bits, const Decode& decode,
                  const std::optional<SoftMask>& mask)
        : space_(std::move(space)), bits_(bits), n_(space_.components()), values_(n_) {
        const bool masked = mask.has_value();
        const bool indexed = std::holds_alternative<color::ColorSpace::Indexed>(space_.value);
        if (masked && !indexed && mask->matte.size() == n_) matte_ = space_.to_rgb(mask->matte);
        const float max_sample = static_cast<float>((1u << bits) - 1);
        offset_.assign(n_, 0.0f);
        scale_.assign(n_, indexed ? 1.0f : 1.0f / max_sample);
        for (std::size_t i = 0; decode && i < n_ && 2 * i + 1 < decode->size(); ++i) {
            offset_[i] = (*decode)[2 * i];
            scale_[i] = ((*decode)[2 * i + 1] - (*decode)[2 * i]) / max_sample;
        }
        const bool rgb = std::holds_alternative<color::ColorSpace::Rgb>(space_.value);
        const bool cmyk = std::holds_alternative<color::ColorSpace::Cmyk>(space_.value);
        if (n_ == 1 && bits <= 8) {
            // At most 256 values, each converted once (through any tint
            // transform) and, without a soft mask, kept as its pixel.
            way_ = masked ? Way::Table : Way::Opaque;
            for (std::uint32_t raw = 0; raw < 1u << bits; ++raw) {
                values_[0] = level(0, raw);
                table_.push_back(space_.to_rgb(values_));
                if (!masked) opaque_.push_back(premultiplied(table_.back()[0], table_.back()[1], table_.back()[2], 255));
            }
        } else if (bits == 8 && (rgb || cmyk)) {
            way_ = rgb ? Way::Rgb8 : Way::Cmyk8;
            levels_.resize(n_);
            for (std::size_t i = 0; i < n_; ++i) {
                for (std::uint32_t raw = 0; raw < 256; ++raw) {
                    levels_[i][raw] = level(i, raw);
                    if (rgb) bytes_[i][raw] = opaque_byte(levels_[i][raw]);
                }
            }
        }
    }

    // Adds a row of `width` pixels to `out`, alpha from `alpha` (set to
    // the row).
    void row(const std::uint8_t* row, std::uint32_t width, const MaskSampler& alpha, Reducer& out) {
        const std::uint32_t bits = bits_;
        switch (way_) {
            case Way::Opaque:
                if (bits == 1) {
                    out.add_bits(row, opaque_[0], opaque_[1]);
                    out.end_row();
                } else if (bits == 8) {
                    add_row(out, width, [row, this](std::uint32_t x) { return opaque_[row[x]]; });
                } else {
                    add_row(out, width, [row, bits, this](std::uint32_t x) { return opaque_[sample(row, x, bits)]; });
                }
                return;
            case Way::Table:
                add_row(out, width, [row, bits, &alpha, this](std::uint32_t x) {
                    const color::Rgb& rgb = table_[sample(row, x, bits)];
                    return masked_pixel(rgb[0], rgb[1], rgb[2], alpha.alpha(x));
                });
                return;
            case Way::Rgb8:
                if (!alpha.masked()) {
                    add_row(out, width, [row, this](std::uint32_t x) {
                        const std::uint8_t* p = row + std::size_t{x} * 3;
                        return 0xFF000000u | std::uint32_t{bytes_[0][p[0]]} << 16 | std::uint32_t{bytes_[1][p[1]]} << 8 |
                               bytes_[2][p[2]];
                    });
                } else {
                    add_row(out, width, [row, &alpha, this](std::uint32_t x) {
                        const std::uint8_t* p = row + std::size_t{x} * 3;
                        return masked_pixel(levels_[0][p[0]], levels_[1][p[1]], levels_[2][p[2]], alpha.alpha(x));
                    });
                }
                return;
            case Way::Cmyk8:
                add_row(out, width, [row, &alpha, this](std::uint32_t x) {
                    const std::uint8_t* p = row + std::size_t{x} * 4;
                    const float k = 1.0f - levels_[3][p[3]];
                    return masked_pixel((1.0f - levels_[0][p[0]]) * k, (1.0f - levels_[1][p[1]]) * k,
                                        (1.0f - levels_[2][p[2]]) * k, alpha.alpha(x));
                });
                return;
            case Way::General:
                add_row(out, width, [row, bits, &alpha, this](std::uint32_t x) {
                    for (std::size_t i = 0; i < n_; ++i) values_[i] = level(i, sample(row, std::uint64_t{x} * n_ + i, bits));
                    const color::Rgb rgb = space_.to_rgb(values_);
                    return masked_pixel(rgb[0], rgb[1], rgb[2], alpha.alpha(x));
                });
                return;
        }
    }

private:
    enum class Way : std::uint8_t { Opaque, Table, Rgb8, Cmyk8, General };

    float level(std::size_t i, std::uint32_t raw) const { return offset_[i] + static_cast<float>(raw) * scale_[i]; }

    // A colour under alpha `a`, taken back from the matte colour first.
    std::uint32_t masked_pixel(float r, float g, float b, std::uint8_t a) const {
        if (matte_ && a != 0) {
            const float k = 255.0f / static_cast<float>(a);
            const color::Rgb& m = *matte_;
            r = m[0] + (r - m[0]) * k;
            g = m[1] + (g - m[1]) * k;
            b = m[2] + (b - m[2]) * k;
        }
        return premultiplied(r, g, b, a);
    }

    color::ColorSpace space_;
    std::uint32_t bits_;
    std::size_t n_;
    Way way_ = Way::General;
    std::vector<float> offset_;
    std::vector<float> scale_;
    std::vector<float> values_;
    std::optional<color::Rgb> matte_;
    std::vector<color::Rgb> table_;
    std::vector<std::uint32_t> opaque_;
    std::vector<std::array<float, 256>> levels_;
    std::array<std::array<std::uint8_t, 256>, 3> bytes_{};
};

// The device space of a JPEG frame's components: grey, RGB or CMYK.
color::ColorSpace device_space(std::uint32_t components) {
    if (components == 3) return {color::ColorSpace::Rgb{}};
    if (components == 4) return {color::ColorSpace::Cmyk{}};
    return {color::ColorSpace::Gray{}};
}

// Writes JPEG rows, as pixels, into a reducer made once the frame's size is
// known. Its samples are converted as any image's 8-bit samples are.
class JpegPixels final : public JpegSink {
public:
    JpegPixels(const std::optional<color::ColorSpace>& space, const Shown& shown, const std::optional<SoftMask>& mask,
               const Decode& decode, const AffordDecoding& afford)
        : space_(space), shown_(shown), mask_(mask), decode_(decode), afford_(afford) {}

    std::uint32_t reduction(const JpegFrame& stored) override {
        stored_ = stored;
        refused_ = frame_refusal(stored);
        if (!refused_.empty()) return 0;
        const Size own{stored.width, stored.height};
        kept_ = kept_size(own, shown_);
        return dct_reduction(own, kept_);
    }

    std::uint8_t* begin(const JpegFrame& frame) override {
        frame_ = frame;
        color::ColorSpace space = space_ && space_->components() == frame.components ? *space_
                                                                                     : device_space(frame.components);
        // One component goes through a table of at most 256 colours.
        const std::uint64_t pixels = std::uint64_t{frame.width} * frame.height;
        const std::uint64_t steps = frame.components < 2 ? 0 : pixels * (space.cost() - 1);
        refused_ = decoding_refusal(stored_, frame, steps, afford_);
        if (!refused_.empty()) return nullptr;
        reducer_ = Reducer::create({frame.width, frame.height}, kept_);
        if (!reducer_) {
            refused_ = "its " + std::to_string(kept_.width) + "x" + std::to_string(kept_.height) +
                       " pixels cannot be allocated";
            return nullptr;
        }
        alpha_.emplace(mask_, frame.width, frame.height);
        colours_.emplace(std::move(space), 8, decode_, mask_);
        try {
            row_.resize(std::size_t{frame.width} * frame.components);
        } catch (const std::bad_alloc&) {
            refused_ = "a row of its JPEG frame cannot be allocated";
            return nullptr;
        }
        return row_.data();
    }

    void row() override {
        if (y_ >= frame_.height) return;
        alpha_->row(y_++);
        colours_->row(row_.data(), frame_.width, *alpha_, *reducer_);
    }

    // The pixmap after a decoding that went through: rows the data did not
    // reach are drawn from zero samples, as a frame cut short decodes.
    canvas::Pixmap finish() && {
        std::fill(row_.begin(), row_.end(), std::uint8_t{0});
        while (y_ < frame_.height) row();
        return std::move(*reducer_).finish();
    }

    const std::string& refused() const { return refused_; }

private:
    const std::optional<color::ColorSpace>& space_;
    Shown shown_;
    const std::optional<SoftMask>& mask_;
    const Decode& decode_;
    const AffordDecoding& afford_;
    JpegFrame stored_;
    JpegFrame frame_;
    Size kept_;
    std::optional<Reducer> reducer_;
    std::optional<MaskSampler> alpha_;
    std::optional<SampleColours> colours_;
    std::vector<std::uint8_t> row_;
    std::uint32_t y_ = 0;
    std::string refused_;
};

// Averages the rows of a one-component JPEG frame, through the mask's
// decode array, into a soft mask's plane.
class JpegAlpha final : public JpegSink {
public:
    JpegAlpha(const Shown& shown, const Decode& decode, const AffordDecoding& afford)
        : shown_(shown), levels_(decode), afford_(afford) {}

    std::uint32_t reduction(const JpegFrame& stored) override {
        if (stored.components != 1) return 0;
        stored_ = stored;
        refused_ = frame_refusal(stored);
        if (!refused_.empty()) return 0;
        const Size own{stored.width, stored.height};
        plane_size_ = kept_size(own, shown_);
        return dct_reduction(own, plane_size_);
    }

    std::uint8_t* begin(const JpegFrame& frame) override {
        refused_ = decoding_refusal(stored_, frame, 0, afford_);
        if (!refused_.empty()) return nullptr;
        try {
            plane_.emplace(Size{frame.width, frame.height}, plane_size_);
            row_.resize(frame.width);
        } catch (const std::bad_alloc&) {
            refused_ = "its " + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
                       " pixels cannot be allocated";
            return nullptr;
        }
        return row_.data();
    }
    void row() override {
        for (std::uint8_t& sample : row_) sample = levels_.byte(sample);
        plane_->row(row_.data());
    }

    SoftMask finish() && { return std::move(*plane_).finish(); }
    const std::string& refused() const { return refused_; }

private:
    Shown shown_;
    JpegLevels levels_;
    const AffordDecoding& afford_;
    JpegFrame stored_;
    Size plane_size_;
    std::optional<AlphaReducer> plane_;
    std::vector<std::uint8_t> row_;
    std::string refused_;
};

}  // namespace

std::uint64_t stride_of(std::uint64_t samples_per_row, std::uint32_t bits) { return (samples_per_row * bits + 7) / 8; }

std::optional<NotDrawn> too_many(std::uint64_t samples, std::string_view what) {
    if (samples <= max_image_samples) return std::nullopt;
    return NotDrawn{std::string(what) + " take " + std::to_string(samples) + " bytes, more than the " +
                    std::to_string(max_image_samples) + " one image may take"};
}

std::expected<cos::Bytes, NotDrawn> image_data(const parser::reader::PdfReader& reader, const StoredImage& image,
                                               std::optional<std::uint64_t> samples, Decoding decoding) {
    const std::size_t stored = image.data.size();
    const std::size_t limit = samples ? parser::filters::image_data_limit(*samples, stored)
                                      : parser::filters::expansion_limit(stored);
    auto data = decoding == Decoding::First ? reader.stream_data_bounded(image.dict, image.data, limit)
                                            : reader.stream_data(image.dict, image.data, limit);
    if (data) return std::move(*data);
    if (data.error().kind == error::PdfError::Kind::FilterLimit) {
        return std::unexpected(
            NotDrawn{"its data cannot be decoded within the bytes its size allows (" + data.error().message() + ")"});
    }
    return std::unexpected(NotDrawn{});
}

std::expected<HeldBytes, NotDrawn> jpeg_data(const parser::reader::PdfReader& reader, const StoredImage& image,
                                             Decoding decoding) {
    if (filter_names(reader, image.dict).size() == 1) return HeldBytes{{}, image.data};
    auto data = image_data(reader, image, std::nullopt, decoding);
    if (!data) return std::unexpected(std::move(data.error()));
    return HeldBytes{std::move(*data), {}};
}

std::expected<SampleRows, NotDrawn> sample_rows(const parser::reader::PdfReader& reader, const StoredImage& image,
                                                std::uint64_t stride, std::uint32_t height, Decoding decoding) {
    const std::uint64_t samples = stride * height;
    const auto filters = filter_names(reader, image.dict);
    if (filters.empty()) return SampleRows(image.data, stride);
    if (filters.size() == 1 && abbr_filter(filters[0]) == "FlateDecode") {
        const auto* entry = image.dict.get("DecodeParms");
        const auto& resolved = entry != nullptr ? reader.resolve(*entry) : parser::reader::shared_null();
        const auto* params = resolved.as_dict();
        if (const auto* items = resolved.as_array(); items != nullptr && !items->empty()) {
            params = reader.resolve_dict((*items)[0]);
        }
        auto rows = SampleRows::inflating(image.data, params, stride);
        if (rows) {
            // Decoded again, the data draw on what the call may decode, as
            // any reading of them again does.
            if (decoding == Decoding::Again && !reader.decode_budget.take(static_cast<std::size_t>(samples))) {
                return std::unexpected(NotDrawn{"its data cannot be decoded again within what one call may decode"});
            }
            return std::move(*rows);
        }
    }
    auto data = image_data(reader, image, samples, decoding);
    if (!data) return std::unexpected(std::move(data.error()));
    return SampleRows(std::move(*data), stride);
}

std::expected<std::optional<SoftMask>, NotDrawn> smask(const parser::reader::PdfReader& reader,
                                                       const cos::object::Dict& image, Decoding decoding,
                                                       const Shown& shown, const AffordDecoding& afford) {
    const auto* entry = image.get("SMask");
    const auto* stream = entry != nullptr ? reader.resolve(*entry).as_stream() : nullptr;
    if (stream == nullptr) return std::nullopt;
    const auto& dict = stream->dict;
    const auto width = dimension(reader, dict, "Width", "W");
    const auto height = dimension(reader, dict, "Height", "H");
    if (!width || !height) return std::nullopt;
    // Past a limit the image is not drawn; damaged, it is drawn unmasked.
    const auto refused = [](const NotDrawn& why) -> std::expected<std::optional<SoftMask>, NotDrawn> {
        if (why.limit.empty()) return std::nullopt;
        return std::unexpected(NotDrawn{"its soft mask: " + why.limit});
    };
    // The mask's samples go through its decode array as an image's do.
    const Decode decode = decode_array(reader, dict);
    const auto with_matte = [&](SoftMask mask) {
        mask.matte = numbers(reader, dict.get("Matte")).value_or(std::vector<float>{});
        return mask;
    };
    const auto filters = filter_names(reader, dict);
    if (!filters.empty() && abbr_filter(filters.back()) == "DCTDecode") {
        auto data = jpeg_data(reader, StoredImage::of(*stream), decoding);
        if (!data) return refused(data.error());
        JpegAlpha plane(shown, decode, afford);
        if (!read_jpeg(data->bytes(), plane)) return refused(NotDrawn{plane.refused()});
        return with_matte(std::move(plane).finish());
    }
    const std::uint32_t bits = bits_of(reader, dict);
    if (bits == 0) return std::nullopt;
    const std::uint64_t stride = stride_of(*width, bits);
    if (auto many = too_many(stride * *height, "its samples")) return refused(*many);
    auto rows = sample_rows(reader, StoredImage::of(*stream), stride, *height, decoding);
    if (!rows) return refused(rows.error());
    const Size own{*width, *height};
    AlphaReducer plane(own, kept_size(own, shown));
    const float max_sample = static_cast<float>((1u << bits) - 1);
    const float scale = 255.0f / max_sample;
    const bool plain = !decode || decode->size() < 2;
    const auto level = [&](std::uint32_t raw) {
        if (plain) return bits == 8 ? static_cast<std::uint8_t>(raw) : to_byte(static_cast<float>(raw) * scale);
        return opaque_byte(decoded(decode, 0, static_cast<float>(raw) / max_sample));
    };
    // Samples of up to 8 bits are looked up.
    std::vector<std::uint8_t> table;
    if (bits <= 8) {
        table.resize(std::size_t{1} << bits);
        for (std::uint32_t raw = 0; raw < table.size(); ++raw) table[raw] = level(raw);
    }
    std::vector<std::uint8_t> alpha(*width);
    for (std::uint32_t y = 0; y < *height; ++y) {
        const std::uint8_t* row = rows->next();
        for (std::uint32_t x = 0; x < *width; ++x) {
            alpha[x] = bits <= 8 ? table[sample(row, x, bits)] : level(sample(row, x, bits));
        }
        plane.row(alpha.data());
    }
    if (rows->failed()) return std::nullopt;
    return with_matte(std::move(plane).finish());
}

Drawn under_mask(canvas::Pixmap& image, const SoftMask& mask, const AffordDecoding& afford) {
    const Size own{image.width(), image.height()};
    Size size{std::max(own.width, mask.width), std::max(own.height, mask.height)};
    // A wide image under a tall mask would take their product: at most four
    // times the larger of the two (or a small image's 512 × 512).
    const std::uint64_t larger =
        std::max(std::uint64_t{own.width} * own.height, std::uint64_t{mask.width} * mask.height);
    const auto most =
        static_cast<double>(std::min<std::uint64_t>(max_kept_pixels, std::max<std::uint64_t>(4 * larger, 512 * 512)));
    if (const double pixels = static_cast<double>(size.width) * size.height; pixels > most) {
        const double k = std::sqrt(most / pixels);
        const auto side = [k](std::uint32_t n) { return std::max(1u, static_cast<std::uint32_t>(n * k)); };
        size = {side(size.width), side(size.height)};
    }
    if (!afford(std::uint64_t{size.width} * size.height * 4, 0)) {
        return std::unexpected(NotDrawn{"laying its soft mask over it needs more work than one render allows"});
    }
    auto out = canvas::Pixmap::create(size.width, size.height);
    if (!out) {
        return std::unexpected(NotDrawn{"its " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                                        " pixels under its soft mask cannot be allocated"});
    }
    // The pixel of `count` whose span holds the centre of pixel i of `total`.
    const auto nearest = [](std::uint32_t i, std::uint32_t count, std::uint32_t total) {
        return static_cast<std::uint32_t>((std::uint64_t{2} * i + 1) * count / (std::uint64_t{2} * total));
    };
    std::vector<std::uint32_t> image_column(size.width);
    std::vector<std::uint32_t> mask_column(size.width);
    for (std::uint32_t x = 0; x < size.width; ++x) {
        image_column[x] = nearest(x, own.width, size.width);
        mask_column[x] = nearest(x, mask.width, size.width);
    }
    for (std::uint32_t y = 0; y < size.height; ++y) {
        const std::uint32_t* in = image.row(nearest(y, own.height, size.height));
        const std::uint8_t* alpha = mask.alpha.data() + std::size_t{nearest(y, mask.height, size.height)} * mask.width;
        std::uint32_t* row = out->row(y);
        for (std::uint32_t x = 0; x < size.width; ++x) {
            const std::uint32_t a = alpha[mask_column[x]];
            const std::uint32_t p = in[image_column[x]];
            std::uint32_t pixel = 0;
            for (int shift = 24; shift >= 0; shift -= 8) pixel |= ((p >> shift & 0xFFu) * a + 127) / 255 << shift;
            row[x] = pixel;
        }
    }
    out->mark_dirty();
    return std::move(*out);
}

Drawn decode_jpeg(cos::ByteView data, const std::optional<color::ColorSpace>& space,
                  const std::optional<SoftMask>& mask, const Decode& decode, const Shown& shown,
                  const AffordDecoding& afford) {
    JpegPixels pixels(space, shown, mask, decode, afford);
    if (!read_jpeg(data, pixels)) return std::unexpected(NotDrawn{pixels.refused()});
    return std::move(pixels).finish();
}

bool build_image_mask(Size size, SampleRows& rows, const Decode& decode, const color::Rgb& fill, Reducer& out) {
    const std::uint32_t painted = premultiplied(fill[0], fill[1], fill[2], 255);
    const bool ones_paint = inverted(decode);
    for (std::uint32_t y = 0; y < size.height; ++y) {
        const std::uint8_t* row = rows.next();
        if (!rows.rows_started()) return false;
        out.add_bits(row, ones_paint ? 0 : painted, ones_paint ? painted : 0);
        out.end_row();
    }
    return rows.rows_started() && !rows.failed();
}

bool build_from_samples(Size size, std::uint32_t bits, const color::ColorSpace& space, SampleRows& rows,
                        const Decode& decode, const std::optional<SoftMask>& mask, Reducer& out) {
    if (bits < 1 || bits > 16) return false;
    SampleColours colours(space, bits, decode, mask);
    MaskSampler alpha(mask, size.width, size.height);
    for (std::uint32_t y = 0; y < size.height; ++y) {
        alpha.row(y);
        const std::uint8_t* row = rows.next();
        if (!rows.rows_started()) return false;
        colours.row(row, size.width, alpha, out);
    }
    return rows.rows_started() && !rows.failed();
}

}  // namespace folivant::render::xobject
