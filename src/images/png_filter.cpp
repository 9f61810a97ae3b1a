#include "images/png_filter.hpp"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace folivant::images::png_filter {

namespace {

// Rows go sixteen bytes at a time through the compiler's vector types (SSE2
// on x86-64, NEON on ARM, plain code elsewhere); the first pixel of a row and
// the bytes after its last full block go one at a time.
using U8x16 = std::uint8_t __attribute__((vector_size(16)));
using U8x8 = std::uint8_t __attribute__((vector_size(8)));
using U16x8 = std::uint16_t __attribute__((vector_size(16)));
using I16x8 = std::int16_t __attribute__((vector_size(16)));

constexpr std::size_t pixel_bytes = 4;
constexpr std::size_t block = 16;

U8x16 load16(const std::uint8_t* p) {
    U8x16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Eight bytes widened to 16-bit lanes.
I16x8 load8_wide(const std::uint8_t* p) {
    U8x8 v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, I16x8);
}

I16x8 abs16(I16x8 v) { return v < 0 ? -v : v; }

int paeth_predictor(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Each filter predicts byte x from a (the same byte of the pixel to the
// left), b (the byte above) and c (above and to the left), all 0 outside the
// image. `one` filters one byte; `many` sixteen, given pointers to the
// sixteen bytes of x, a, b and c.
struct None {
    static std::uint8_t one(int x, int, int, int) { return static_cast<std::uint8_t>(x); }
    static U8x16 many(const std::uint8_t* x, const std::uint8_t*, const std::uint8_t*, const std::uint8_t*) {
        return load16(x);
    }
};

struct Sub {
    static std::uint8_t one(int x, int a, int, int) { return static_cast<std::uint8_t>(x - a); }
    static U8x16 many(const std::uint8_t* x, const std::uint8_t* a, const std::uint8_t*, const std::uint8_t*) {
        return load16(x) - load16(a);
    }
};

struct Up {
    static std::uint8_t one(int x, int, int b, int) { return static_cast<std::uint8_t>(x - b); }
    static U8x16 many(const std::uint8_t* x, const std::uint8_t*, const std::uint8_t* b, const std::uint8_t*) {
        return load16(x) - load16(b);
    }
};

struct Average {
    static std::uint8_t one(int x, int a, int b, int) { return static_cast<std::uint8_t>(x - (a + b) / 2); }
    static U8x16 many(const std::uint8_t* x, const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t*) {
        const U8x16 va = load16(a);
        const U8x16 vb = load16(b);
        return load16(x) - ((va & vb) + ((va ^ vb) >> 1));  // (a + b) / 2 without overflow
    }
};

struct Paeth {
    static std::uint8_t one(int x, int a, int b, int c) { return static_cast<std::uint8_t>(x - paeth_predictor(a, b, c)); }
    static U8x16 many(const std::uint8_t* x, const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c) {
        const U8x8 low = half(x, a, b, c);
        const U8x8 high = half(x + 8, a + 8, b + 8, c + 8);
        return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    }

private:
    // The predictor needs nine bits: eight bytes in 16-bit lanes.
    static U8x8 half(const std::uint8_t* x, const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c) {
        const I16x8 va = load8_wide(a);
        const I16x8 vb = load8_wide(b);
        const I16x8 vc = load8_wide(c);
        const I16x8 pa = abs16(vb - vc);
        const I16x8 pb = abs16(va - vc);
        const I16x8 pc = abs16(vb - vc + va - vc);
        const I16x8 predicted = ((pa <= pb) & (pa <= pc)) ? va : (pb <= pc ? vb : vc);
        return __builtin_convertvector((load8_wide(x) - predicted) & 0xFF, U8x8);
    }
};

// A filtered byte read as signed, without its sign.
std::uint64_t magnitude(std::uint8_t d) {
    const auto negated = static_cast<std::uint8_t>(-d);
    return d < negated ? d : negated;
}

// The sum of magnitudes of the row filtered with F. Counting stops once the
// sum reaches `limit`: the row then goes to another filter anyway.
template <typename F>
std::uint64_t cost(const std::uint8_t* raw, const std::uint8_t* prior, std::size_t n, std::uint64_t limit) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < pixel_bytes; ++i) sum += magnitude(F::one(raw[i], 0, prior[i], 0));
    std::size_t i = pixel_bytes;
    while (i + block <= n && sum < limit) {
        // 64 blocks add at most 64 × 2 × 128 to a 16-bit lane.
        U16x8 lanes{};
        for (int k = 0; k < 64 && i + block <= n; ++k, i += block) {
            const U8x16 d = F::many(raw + i, raw + i - pixel_bytes, prior + i, prior + i - pixel_bytes);
            const U8x16 negated = -d;
            const auto pairs = std::bit_cast<U16x8>(d < negated ? d : negated);
            lanes += (pairs & 0xFF) + (pairs >> 8);
        }
        for (int k = 0; k < 8; ++k) sum += lanes[k];
    }
    if (sum >= limit) return sum;
    for (; i < n; ++i) sum += magnitude(F::one(raw[i], raw[i - pixel_bytes], prior[i], prior[i - pixel_bytes]));
    return sum;
}

template <typename F>
void apply(const std::uint8_t* raw, const std::uint8_t* prior, std::size_t n, std::uint8_t* out) {
    for (std::size_t i = 0; i < pixel_bytes; ++i) out[i] = F::one(raw[i], 0, prior[i], 0);
    std::size_t i = pixel_bytes;
    for (; i + block <= n; i += block) {
        const U8x16 d = F::many(raw + i, raw + i - pixel_bytes, prior + i, prior + i - pixel_bytes);
        std::memcpy(out + i, &d, sizeof d);
    }
    for (; i < n; ++i) out[i] = F::one(raw[i], raw[i - pixel_bytes], prior[i], prior[i - pixel_bytes]);
}

struct Filter {
    Type type;
    std::uint64_t (*cost)(const std::uint8_t*, const std::uint8_t*, std::size_t, std::uint64_t);
    void (*apply)(const std::uint8_t*, const std::uint8_t*, std::size_t, std::uint8_t*);
};

// In the order tried. Up comes first: a row equal to the one above (most
// rows of a page) costs nothing with it, and nothing can do better.
constexpr Filter filters[] = {
    {Type::Up, cost<Up>, apply<Up>},
    {Type::None, cost<None>, apply<None>},
    {Type::Sub, cost<Sub>, apply<Sub>},
    {Type::Average, cost<Average>, apply<Average>},
    {Type::Paeth, cost<Paeth>, apply<Paeth>},
};

}  // namespace

void filter_row(std::span<const std::uint8_t> raw, std::span<const std::uint8_t> prior, std::span<std::uint8_t> out) {
    const std::size_t n = raw.size();
    const Filter* best = &filters[0];
    std::uint64_t least = best->cost(raw.data(), prior.data(), n, UINT64_MAX);
    for (std::size_t f = 1; f < std::size(filters) && least != 0; ++f) {
        const std::uint64_t sum = filters[f].cost(raw.data(), prior.data(), n, least);
        if (sum < least) best = &filters[f], least = sum;
    }
    out[0] = static_cast<std::uint8_t>(best->type);
    best->apply(raw.data(), prior.data(), n, out.data() + 1);
}

}  // namespace folivant::images::png_filter
