// Image embedding: decoding an RGBA PNG (inflate, alpha split, two deflates)
// and writing raw samples back out as PNG.
#include <benchmark/benchmark.h>

#include "images/export.hpp"
#include "images/png_decode.hpp"

using namespace folivant;

namespace {

// Images are 512 × 512, so the RGBA samples take 512 × 512 × 4 = 1,048,576 bytes.
constexpr std::uint32_t SIDE = 512;

cos::Bytes rgba_samples() {
    cos::Bytes s(SIDE * SIDE * 4);
    // Each byte mixes its index times 7 with the index shifted right by 9, which changes every 512
    // bytes, so the samples vary throughout.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 9));
    return s;
}

}  // namespace

static void BM_EncodeRgbaPng(benchmark::State& state) {
    const cos::Bytes samples = rgba_samples();
    cos::Bytes rgb, alpha;
    // The interleaved samples are split into three-byte colour and one-byte alpha planes before
    // timing, so only the encoding is measured.
    for (std::size_t i = 0; i < samples.size(); i += 4) {
        rgb.insert(rgb.end(), samples.begin() + i, samples.begin() + i + 3);
        alpha.push_back(samples[i + 3]);
    }
    for (auto _ : state) {
        // The alpha plane goes in as an 8-bit soft mask the same size as the image.
        auto png = images::export_::encode_png(SIDE, SIDE, 8, {images::export_::PngColor::Rgb{}}, rgb,
                                               images::SoftMask{alpha, SIDE, SIDE, 8});
        benchmark::DoNotOptimize(png->data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(samples.size()));
}
BENCHMARK(BM_EncodeRgbaPng)->Unit(benchmark::kMillisecond);

static void BM_DecodeRgbaPng(benchmark::State& state) {
    const cos::Bytes samples = rgba_samples();
    cos::Bytes rgb, alpha;
    for (std::size_t i = 0; i < samples.size(); i += 4) {
        rgb.insert(rgb.end(), samples.begin() + i, samples.begin() + i + 3);
        alpha.push_back(samples[i + 3]);
    }
    // Encoded once, outside the loop; only decoding is timed, and throughput counts the raw RGBA
    // bytes.
    const auto png = images::export_::encode_png(SIDE, SIDE, 8, {images::export_::PngColor::Rgb{}}, rgb,
                                                 images::SoftMask{alpha, SIDE, SIDE, 8});
    for (auto _ : state) {
        auto image = images::png_decode::from_png(*png);
        benchmark::DoNotOptimize(image->data.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(samples.size()));
}
BENCHMARK(BM_DecodeRgbaPng)->Unit(benchmark::kMillisecond);
