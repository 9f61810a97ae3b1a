#pragma once
// The sample rows of an image or soft mask, read one after the other from
// the top. Data stored without filter, or through one Flate stage with or
// without a predictor, are decoded as the rows are read, so that an image
// of any size takes the memory of one of its rows rather than of all its
// samples; data of other filter chains come decoded whole.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cos/bytes.hpp"
#include "cos/object.hpp"

namespace folivant::render::xobject {

class Inflow;

class SampleRows {
public:
    // Rows of data decoded whole.
    SampleRows(cos::Bytes data, std::uint64_t stride);
    // Rows of data the caller keeps (stored without filter).
    SampleRows(cos::ByteView data, std::uint64_t stride);
    // Rows inflated from the stored bytes of one Flate stage as they are
    // read, undoing the predictor `params` name; none when the predictor's
    // rows are far longer than the image's (such data are decoded whole).
    static std::optional<SampleRows> inflating(cos::ByteView stored, const cos::object::Dict* params,
                                               std::uint64_t stride);

    SampleRows(SampleRows&&) noexcept;
    SampleRows& operator=(SampleRows&&) noexcept;
    ~SampleRows();

    // The next row: stride bytes, what lies past the end of the data
    // reading as 0.
    const std::uint8_t* next();

    // Whether every row read so far started within the data (the last may
    // start right at their end), as an image needs to be drawn: once false,
    // it stays false.
    bool rows_started() const { return rows_ == 0 || reached_ >= stride_ * (rows_ - 1); }
    // Whether the data did not decode (a corrupt Flate stream).
    bool failed() const;

private:
    SampleRows(std::unique_ptr<Inflow> inflow, std::uint64_t stride);

    std::unique_ptr<Inflow> inflow_;  // rows decoded as read, or
    cos::Bytes owned_;                // the whole data, owned or
    cos::ByteView data_;              // viewed
    std::uint64_t stride_ = 0;
    std::uint64_t rows_ = 0;     // rows read
    std::uint64_t reached_ = 0;  // bytes of data the rows read hold
    std::vector<std::uint8_t> row_;
};

}  // namespace folivant::render::xobject
