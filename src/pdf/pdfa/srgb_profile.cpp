#include "pdf/pdfa/srgb_profile.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace folivant::pdf::pdfa {

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;  // rows

// IEC 61966-2.1: chromaticities of the primaries and of the D65 white.
constexpr double red_x = 0.64, red_y = 0.33;
constexpr double green_x = 0.30, green_y = 0.60;
constexpr double blue_x = 0.15, blue_y = 0.06;
constexpr double white_x = 0.3127, white_y = 0.3290;

// The ICC connection space illuminant (D50) as the header encodes it.
constexpr Vec3 pcs_d50 = {0.9642, 1.0, 0.8249};

// The Bradford cone response matrix.
constexpr Mat3 bradford = {{
    {0.8951, 0.2664, -0.1614},
    {-0.7502, 1.7135, 0.0367},
    {0.0389, -0.0685, 1.0296},
}};

// Samples of the shared tone curve: with the seven tags and no others, this
// fills the profile to its 456 bytes, and linear interpolation between the
// samples stays within a tenth of an 8-bit step of the exact curve.
constexpr std::size_t curve_points = 74;

Vec3 xyz_of(double x, double y) { return {x / y, 1.0, (1.0 - x - y) / y}; }

Vec3 multiply(const Mat3& m, const Vec3& v) {
    Vec3 out{};
    for (std::size_t r = 0; r < 3; ++r) out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
    return out;
}

Mat3 multiply(const Mat3& a, const Mat3& b) {
    Mat3 out{};
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) {
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
        }
    }
    return out;
}

Mat3 inverse(const Mat3& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Mat3 out{};
    out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return out;
}

// Columns: the XYZ of full red, green and blue under D65, white at Y = 1.
Mat3 rgb_to_xyz_d65() {
    const Vec3 r = xyz_of(red_x, red_y), g = xyz_of(green_x, green_y), b = xyz_of(blue_x, blue_y);
    const Mat3 primaries = {{{r[0], g[0], b[0]}, {r[1], g[1], b[1]}, {r[2], g[2], b[2]}}};
    const Vec3 scale = multiply(inverse(primaries), xyz_of(white_x, white_y));
    Mat3 out = primaries;
    for (auto& row : out) {
        for (std::size_t c = 0; c < 3; ++c) row[c] *= scale[c];
    }
    return out;
}

// The Bradford transform from the D65 white to the D50 connection space.
Mat3 bradford_d65_to_d50() {
    const Vec3 source = multiply(bradford, xyz_of(white_x, white_y));
    const Vec3 target = multiply(bradford, pcs_d50);
    Mat3 gain{};
    for (std::size_t i = 0; i < 3; ++i) gain[i][i] = target[i] / source[i];
    return multiply(inverse(bradford), multiply(gain, bradford));
}

std::int32_t s15fixed16(double v) { return static_cast<std::int32_t>(std::lround(v * 65536.0)); }

// The primaries as encoded, rounded so that full RGB lands exactly on the
// encoded connection-space white: each row's rounding residue goes to its
// largest entry.
std::array<std::array<std::int32_t, 3>, 3> encoded_colorants() {
    const Mat3 m = multiply(bradford_d65_to_d50(), rgb_to_xyz_d65());
    std::array<std::array<std::int32_t, 3>, 3> out{};
    for (std::size_t r = 0; r < 3; ++r) {
        std::size_t largest = 0;
        std::int32_t sum = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            out[r][c] = s15fixed16(m[r][c]);
            sum += out[r][c];
            if (std::fabs(m[r][c]) > std::fabs(m[r][largest])) largest = c;
        }
        out[r][largest] += s15fixed16(pcs_d50[r]) - sum;
    }
    return out;
}

// The sRGB decoding function, from encoded value to linear light.
double srgb_to_linear(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

class Writer {
public:
    explicit Writer(cos::Bytes& out) : out_(out) {}
    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v >> 8));
        u8(static_cast<std::uint8_t>(v));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v >> 16));
        u16(static_cast<std::uint16_t>(v));
    }
    void s32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void sig(std::string_view four) {
        for (const char c : four) u8(static_cast<std::uint8_t>(c));
    }
    void zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }

private:
    cos::Bytes& out_;
};

struct TagEntry {
    std::string_view signature;
    std::uint32_t offset;
    std::uint32_t size;
};

constexpr std::uint32_t header_size = 128;
constexpr std::uint32_t xyz_size = 20;  // 'XYZ ', reserved, one XYZ number
constexpr std::uint32_t curve_size = 12 + 2 * curve_points;

void write_xyz(Writer& w, std::int32_t x, std::int32_t y, std::int32_t z) {
    w.sig("XYZ ");
    w.zeros(4);
    w.s32(x);
    w.s32(y);
    w.s32(z);
}

}  // namespace

cos::Bytes srgb_icc_profile() {
    constexpr std::uint32_t tag_count = 7;
    constexpr std::uint32_t data_start = header_size + 4 + tag_count * 12;
    constexpr std::uint32_t curve_offset = data_start + 4 * xyz_size;
    constexpr std::uint32_t total = curve_offset + curve_size;
    static_assert(total == srgb_profile_size);

    cos::Bytes out;
    out.reserve(total);
    Writer w(out);

    // Header.
    w.u32(total);
    w.zeros(4);            // preferred CMM: none
    w.u32(0x02100000);     // version 2.1.0
    w.sig("mntr");         // display device
    w.sig("RGB ");
    w.sig("XYZ ");
    w.u16(2026);           // a fixed creation date: no clock is read
    w.u16(1);
    w.u16(1);
    w.zeros(6);
    w.sig("acsp");
    w.zeros(4);            // primary platform: none
    w.zeros(4);            // flags
    w.zeros(8);            // manufacturer, model
    w.zeros(8);            // device attributes
    w.u32(0);              // rendering intent: perceptual
    w.s32(s15fixed16(pcs_d50[0]));
    w.s32(s15fixed16(pcs_d50[1]));
    w.s32(s15fixed16(pcs_d50[2]));
    w.zeros(4);            // creator
    w.zeros(header_size - out.size());

    // Tag table; the three tone curve tags share one curve.
    const TagEntry tags[tag_count] = {
        {"wtpt", data_start, xyz_size},
        {"rXYZ", data_start + xyz_size, xyz_size},
        {"gXYZ", data_start + 2 * xyz_size, xyz_size},
        {"bXYZ", data_start + 3 * xyz_size, xyz_size},
        {"rTRC", curve_offset, curve_size},
        {"gTRC", curve_offset, curve_size},
        {"bTRC", curve_offset, curve_size},
    };
    w.u32(tag_count);
    for (const TagEntry& t : tags) {
        w.sig(t.signature);
        w.u32(t.offset);
        w.u32(t.size);
    }

    // The media white point is the display's own, D65 (as version 2 display
    // profiles state it); the colorants are already adapted to D50.
    const Vec3 white = xyz_of(white_x, white_y);
    write_xyz(w, s15fixed16(white[0]), s15fixed16(white[1]), s15fixed16(white[2]));
    const auto colorants = encoded_colorants();
    for (std::size_t c = 0; c < 3; ++c) {
        write_xyz(w, colorants[0][c], colorants[1][c], colorants[2][c]);
    }

    w.sig("curv");
    w.zeros(4);
    w.u32(curve_points);
    for (std::size_t i = 0; i < curve_points; ++i) {
        const double v = srgb_to_linear(static_cast<double>(i) / (curve_points - 1));
        w.u16(static_cast<std::uint16_t>(std::lround(v * 65535.0)));
    }

    if (out.size() != total) throw std::logic_error("sRGB profile layout does not add up");
    return out;
}

}  // namespace folivant::pdf::pdfa
