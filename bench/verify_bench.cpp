// Verifying the signatures of a file with many objects and many signature
// fields: what the layout checks cost once the file is open. Each signature
// dictionary holds an empty container, so no digest is taken and the time
// is that of finding where each gap stands; the reader is opened once,
// outside the timing.

#include <benchmark/benchmark.h>

#include <string>

#include "parser/reader/reader.hpp"
#include "pdf/verify/verify.hpp"

using namespace folivant;

namespace {

std::string ten_digits(std::size_t value) {
    const std::string digits = std::to_string(value);
    return std::string(10 - digits.size(), '0') + digits;
}

// One page, `objects` small objects (every fourth a content stream) and
// `signatures` signature fields, each with a dictionary of its own whose
// byte ranges leave out its /Contents alone. With `open_data` every fourth
// object is a font program whose data leave a string open instead, named
// by the font descriptor before it: data that keep their length.
std::string signed_file(std::size_t objects, std::size_t signatures, bool open_data = false) {
    constexpr std::size_t range_width = 48;
    std::string file = "%PDF-1.7\n";
    std::vector<std::size_t> offsets{0};
    const auto add = [&](const std::string& body) {
        offsets.push_back(file.size());
        file += std::to_string(offsets.size() - 1) + " 0 obj\n" + body + "\nendobj\n";
        return offsets.size() - 1;
    };
    const std::size_t first_field = 4 + objects;
    std::string fields;
    for (std::size_t i = 0; i < signatures; ++i) fields += std::to_string(first_field + 2 * i) + " 0 R ";
    add("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] /SigFlags 3 >> >>");
    add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    for (std::size_t i = 0; i < objects; ++i) {
        if (open_data && i % 4 == 2) {
            add("<< /Type /FontDescriptor /FontFile2 " + std::to_string(offsets.size() + 1) + " 0 R >>");
        } else if (open_data && i % 4 == 3) {
            add("<< /Length 16 >>\nstream\n(0 0 m 10 10 l S\nendstream");
        } else if (i % 4 == 3) {
            add("<< /Length 16 >>\nstream\n0 0 m 10 10 l S\nendstream");
        } else {
            add("<< /Type /Annot /Rect [0 0 " + std::to_string(i) + " 10] /T (item " + std::to_string(i) + ") >>");
        }
    }
    std::vector<std::pair<std::size_t, std::size_t>> gaps;
    for (std::size_t i = 0; i < signatures; ++i) {
        add("<< /FT /Sig /T (Sig" + std::to_string(i) + ") /V " + std::to_string(first_field + 2 * i + 1) +
            " 0 R >>");
        add("<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange " +
            std::string(range_width, ' ') + " /Contents <" + std::string(128, '0') + "> >>");
        const std::size_t open = file.rfind("/Contents <") + 10;
        gaps.emplace_back(open, file.find('>', open) + 1);
    }
    const std::size_t xref_at = file.size();
    file += "xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f\r\n";
    for (std::size_t i = 1; i < offsets.size(); ++i) file += ten_digits(offsets[i]) + " 00000 n\r\n";
    file += "trailer\n<< /Size " + std::to_string(offsets.size()) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref_at) + "\n%%EOF\n";
    for (const auto& [open, after] : gaps) {
        std::string range = "[0 " + std::to_string(open) + " " + std::to_string(after) + " " +
                            std::to_string(file.size() - after) + "]";
        range.resize(range_width, ' ');
        file.replace(file.rfind("/ByteRange ", open) + 11, range_width, range);
    }
    return file;
}

void BM_VerifyMany(benchmark::State& state) {
    const std::string file = signed_file(static_cast<std::size_t>(state.range(0)),
                                         static_cast<std::size_t>(state.range(1)), state.range(2) != 0);
    const auto bytes = cos::as_bytes(file);
    const auto reader = parser::reader::PdfReader::parse_with_password(bytes, {});
    if (!reader) {
        state.SkipWithError("the file does not open");
        return;
    }
    std::size_t reports = 0;
    for (auto _ : state) {
        const auto out = pdf::verify::verify_all(bytes, *reader);
        reports = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["reports"] = static_cast<double>(reports);
    state.counters["MB"] = static_cast<double>(file.size()) / 1e6;
}
// The third argument: font programs left open, whose uses are walked.
BENCHMARK(BM_VerifyMany)
    ->Args({50'000, 1'000, 0})
    ->Args({200'000, 5'000, 0})
    ->Args({200'000, 5'000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_OpenMany(benchmark::State& state) {
    const std::string file =
        signed_file(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    const auto bytes = cos::as_bytes(file);
    for (auto _ : state) {
        auto reader = parser::reader::PdfReader::parse_with_password(bytes, {});
        benchmark::DoNotOptimize(reader);
    }
}
BENCHMARK(BM_OpenMany)->Args({200'000, 5'000})->Unit(benchmark::kMillisecond);

}  // namespace
