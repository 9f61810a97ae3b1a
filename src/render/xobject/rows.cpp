#include "render/xobject/rows.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "parser/filters/png_rows.hpp"

namespace folivant::render::xobject {

namespace {

constexpr int zlib_window = 15;  // with the two-byte header and Adler-32
constexpr int raw_window = -15;  // bare deflate data

// Predictor rows longer than twice the image's rows and this are not
// followed as the rows come.
constexpr std::uint64_t max_extra_predictor_row = 64;

std::optional<std::int64_t> int_entry(const cos::object::Dict& params, std::string_view key) {
    const auto* entry = params.get(key);
    return entry != nullptr ? entry->as_int() : std::nullopt;
}

// An integer of at least 2, else 1.
std::uint64_t at_least_one(const cos::object::Dict& params, std::string_view key) {
    const auto value = int_entry(params, key);
    return value && *value >= 2 ? static_cast<std::uint64_t>(*value) : 1;
}

// One Flate stage decoded as its bytes are asked for, as the whole-stream
// decoder reads it: a zlib stream, else raw deflate data; a stream cut short
// gives what came before the cut, a wrong checksum is ignored, and a zlib
// stream of nothing that is no raw deflate data is empty.
class Inflater {
public:
    explicit Inflater(cos::ByteView in) : in_(in) { open(zlib_window); }
    ~Inflater() { close(); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Up to `n` bytes; fewer only at the end of the data.
    std::size_t read(std::uint8_t* out, std::size_t n) {
        std::size_t got = 0;
        while (got < n && !ended_) {
            if (z_.avail_in == 0 && consumed_ < in_.size()) {
                const std::size_t chunk = std::min<std::size_t>(in_.size() - consumed_, UINT_MAX);
                z_.next_in = const_cast<Bytef*>(in_.data() + consumed_);
                z_.avail_in = static_cast<uInt>(chunk);
                consumed_ += chunk;
            }
            const std::size_t room = std::min<std::size_t>(n - got, UINT_MAX);
            z_.next_out = out + got;
            z_.avail_out = static_cast<uInt>(room);
            const int rc = inflate(&z_, Z_NO_FLUSH);
            const std::size_t made = room - z_.avail_out;
            got += made;
            produced_ += made;
            if (rc == Z_OK) continue;
            if (rc == Z_BUF_ERROR && (z_.avail_out == 0 || (z_.avail_in == 0 && consumed_ < in_.size()))) continue;
            if (rc == Z_STREAM_END || rc == Z_BUF_ERROR) {
                // The end, or input cut short: what came out is the data,
                // unless a zlib stream gave nothing (raw data may follow).
                if (produced_ > 0 || window_ == raw_window) {
                    ended_ = true;
                    break;
                }
                empty_zlib_ = true;
            } else if (produced_ > 0 || window_ == raw_window) {
                failed_ = !empty_zlib_ || produced_ > 0;
                ended_ = true;
                break;
            }
            close();
            open(raw_window);
        }
        return got;
    }

    bool failed() const { return failed_; }

private:
    void open(int window) {
        z_ = z_stream{};
        consumed_ = 0;
        window_ = window;
        open_ = inflateInit2(&z_, window) == Z_OK;
        // The data of a stream whose only fault is its checksum are intact.
        if (open_ && window > 0) inflateValidate(&z_, 0);
        if (!open_) failed_ = ended_ = true;
    }
    void close() {
        if (open_) inflateEnd(&z_);
        open_ = false;
    }

    cos::ByteView in_;
    z_stream z_{};
    bool open_ = false;
    int window_ = zlib_window;
    std::size_t consumed_ = 0;
    std::uint64_t produced_ = 0;
    bool empty_zlib_ = false;
    bool ended_ = false;
    bool failed_ = false;
};

}  // namespace

// Inflated bytes with the TIFF (2) or PNG (3 and up) predictor undone row by
// row, as the whole-stream decoder undoes it: data shorter than one
// predictor row less a byte come as they are, a short last PNG row is
// padded (a lone filter-type byte dropped).
class Inflow {
public:
    enum class Predictor : std::uint8_t { None, Tiff, Png };

    Inflow(cos::ByteView stored, Predictor predictor, std::size_t colors, std::size_t bpp, std::size_t row_width)
        : inflater_(stored), predictor_(predictor), colors_(colors), bpp_(bpp), row_width_(row_width) {}

    std::size_t read(std::uint8_t* out, std::size_t n) {
        if (predictor_ == Predictor::None) return inflater_.read(out, n);
        std::size_t got = 0;
        while (got < n) {
            if (at_ == ready_.size() && !refill()) break;
            const std::size_t take = std::min(n - got, ready_.size() - at_);
            std::memcpy(out + got, ready_.data() + at_, take);
            at_ += take;
            got += take;
        }
        return got;
    }

    bool failed() const { return inflater_.failed(); }

private:
    // Decodes the next predictor row into ready_; false at the end.
    bool refill() {
        if (ended_) return false;
        const std::size_t piece = predictor_ == Predictor::Png ? row_width_ + 1 : row_width_;
        in_.resize(piece);
        const std::size_t got = inflater_.read(in_.data(), piece);
        at_ = 0;
        if (got < piece) ended_ = true;
        if (!started_ && got < piece && got + 1 < row_width_) {
            // Too short for the predictor: the data as they are.
            ready_.assign(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(got));
            return got > 0;
        }
        started_ = true;
        if (predictor_ == Predictor::Tiff) {
            ready_.assign(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(got));
            for (std::size_t i = colors_; i < got; ++i) ready_[i] = static_cast<std::uint8_t>(ready_[i] + ready_[i - colors_]);
            return got > 0;
        }
        if (got < 2) return false;
        std::fill(in_.begin() + static_cast<std::ptrdiff_t>(got), in_.end(), std::uint8_t{0});
        above_.swap(ready_);
        const bool has_above = !above_.empty();
        ready_.assign(in_.begin() + 1, in_.end());
        std::uint8_t* row = ready_.data();
        const std::uint8_t* above = has_above ? above_.data() : nullptr;
        parser::filters::unfilter_png_row(in_[0], row, above, row_width_, bpp_);
        return true;
    }

    Inflater inflater_;
    Predictor predictor_;
    std::size_t colors_;
    std::size_t bpp_;
    std::size_t row_width_;
    bool started_ = false;
    bool ended_ = false;
    std::vector<std::uint8_t> in_;     // one predictor row as stored
    std::vector<std::uint8_t> ready_;  // the row decoded, read from at_
    std::vector<std::uint8_t> above_;  // the PNG row before it
    std::size_t at_ = 0;
};

SampleRows::SampleRows(cos::Bytes data, std::uint64_t stride) : owned_(std::move(data)), stride_(stride) {
    data_ = owned_;
}

SampleRows::SampleRows(cos::ByteView data, std::uint64_t stride) : data_(data), stride_(stride) {}

SampleRows::SampleRows(std::unique_ptr<Inflow> inflow, std::uint64_t stride)
    : inflow_(std::move(inflow)), stride_(stride) {}

SampleRows::SampleRows(SampleRows&&) noexcept = default;
SampleRows& SampleRows::operator=(SampleRows&&) noexcept = default;
SampleRows::~SampleRows() = default;

std::optional<SampleRows> SampleRows::inflating(cos::ByteView stored, const cos::object::Dict* params,
                                                std::uint64_t stride) {
    const auto predictor = params != nullptr ? int_entry(*params, "Predictor") : std::nullopt;
    if (!predictor || *predictor < 2) {
        return SampleRows(std::make_unique<Inflow>(stored, Inflow::Predictor::None, 0, 0, 0), stride);
    }
    const std::uint64_t colors = at_least_one(*params, "Colors");
    const auto bpc_entry = int_entry(*params, "BitsPerComponent");
    const std::uint64_t bpc = !bpc_entry ? 8 : *bpc_entry >= 2 ? static_cast<std::uint64_t>(*bpc_entry) : 1;
    const std::uint64_t columns = at_least_one(*params, "Columns");
    std::uint64_t pixel_bits = 0;
    std::uint64_t row_bits = 0;
    if (__builtin_mul_overflow(colors, bpc, &pixel_bits) || __builtin_mul_overflow(pixel_bits, columns, &row_bits)) {
        // Parameters that do not fit leave the data as they are.
        return SampleRows(std::make_unique<Inflow>(stored, Inflow::Predictor::None, 0, 0, 0), stride);
    }
    const std::uint64_t row_width = row_bits / 8 + (row_bits % 8 != 0);
    if (row_width > 2 * stride + max_extra_predictor_row) return std::nullopt;
    const std::uint64_t bpp = std::max<std::uint64_t>(1, pixel_bits / 8 + (pixel_bits % 8 != 0));
    Inflow::Predictor kind = *predictor == 2 ? Inflow::Predictor::Tiff : Inflow::Predictor::Png;
    // The TIFF predictor is undone for 8-bit components only.
    if (kind == Inflow::Predictor::Tiff && bpc != 8) kind = Inflow::Predictor::None;
    return SampleRows(std::make_unique<Inflow>(stored, kind, static_cast<std::size_t>(colors),
                                               static_cast<std::size_t>(bpp), static_cast<std::size_t>(row_width)),
                      stride);
}

const std::uint8_t* SampleRows::next() {
    const std::uint64_t start = rows_ * stride_;
    ++rows_;
    if (!inflow_ && start + stride_ <= data_.size()) {
        reached_ = start + stride_;
        return data_.data() + start;
    }
    row_.resize(stride_);
    std::size_t got = 0;
    if (inflow_) {
        got = inflow_->read(row_.data(), stride_);
    } else if (start < data_.size()) {
        got = data_.size() - start;
        std::memcpy(row_.data(), data_.data() + start, got);
    }
    std::fill(row_.begin() + static_cast<std::ptrdiff_t>(got), row_.end(), std::uint8_t{0});
    reached_ += got;
    return row_.data();
}

bool SampleRows::failed() const { return inflow_ && inflow_->failed(); }

}  // namespace folivant::render::xobject
