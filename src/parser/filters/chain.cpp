// The filter chain: dispatch by name, predictors after Flate and LZW, and the
// budget that bounds all steps of a chain together.

#include <array>
#include <string_view>

#include "cos/utf8.hpp"
#include "parser/filters/filters.hpp"

namespace folivant::parser::filters {

namespace {

using cos::object::Dict;

enum class Step { Flate, Lzw, AsciiHex, Ascii85, RunLength, Image, Unknown };

Step step_for(std::string_view name) {
    if (name == "FlateDecode" || name == "Fl") return Step::Flate;
    if (name == "LZWDecode" || name == "LZW") return Step::Lzw;
    if (name == "ASCIIHexDecode" || name == "AHx") return Step::AsciiHex;
    if (name == "ASCII85Decode" || name == "A85") return Step::Ascii85;
    if (name == "RunLengthDecode" || name == "RL") return Step::RunLength;
    if (is_image_filter(name)) return Step::Image;
    return Step::Unknown;
}

// EarlyChange: 0 stays 0, every other integer means 1; 1 when absent.
int early_change(const Dict* params) {
    const auto* entry = params ? params->get("EarlyChange") : nullptr;
    const auto value = entry ? entry->as_int() : std::nullopt;
    return value && *value == 0 ? 0 : 1;
}

error::Result<cos::Bytes> decode_step(Step step, cos::ByteView in, const Dict* params,
                                      std::size_t limit) {
    switch (step) {
        case Step::Flate: {
            auto out = flate_decode(in, limit);
            if (!out) return out;
            return predictor_decode(std::move(*out), params, limit);
        }
        case Step::Lzw: {
            auto out = lzw_decode(in, early_change(params), limit);
            if (!out) return out;
            return predictor_decode(std::move(*out), params, limit);
        }
        case Step::AsciiHex: return ascii_hex_decode(in, limit);
        case Step::Ascii85: return ascii85_decode(in, limit);
        case Step::RunLength: return run_length_decode(in, limit);
        case Step::Image:
        case Step::Unknown: break;
    }
    return cos::Bytes(in.begin(), in.end());
}

}  // namespace

bool is_image_filter(std::string_view name) {
    // The abbreviation DCT is common enough in the wild to count as DCTDecode.
    static constexpr std::array<std::string_view, 5> names = {
        "DCTDecode", "DCT", "JPXDecode", "JBIG2Decode", "CCITTFaxDecode"};
    for (const auto n : names) {
        if (name == n) return true;
    }
    return false;
}

error::Result<cos::Bytes> apply_filters(cos::ByteView data, std::span<const std::string> filters,
                                        std::span<const std::optional<Dict>> params,
                                        std::size_t limit, std::size_t* produced) {
    // The first step reads the caller's bytes; each later step reads the
    // previous result, which is then released.
    std::optional<cos::Bytes> current;
    const auto input = [&]() -> cos::ByteView { return current ? cos::ByteView(*current) : data; };
    std::size_t total = 0;
    if (produced != nullptr) *produced = 0;
    for (std::size_t i = 0; i < filters.size(); ++i) {
        const Step step = step_for(filters[i]);
        if (step == Step::Image) break;
        if (step == Step::Unknown) {
            return std::unexpected(
                error::PdfError::filter("unsupported filter /" + cos::utf8::lossy(filters[i])));
        }
        const Dict* p = i < params.size() && params[i] ? &*params[i] : nullptr;
        auto out = decode_step(step, input(), p, limit);
        if (!out) return std::unexpected(std::move(out.error()));
        // All steps together are bounded too, so that a long chain cannot
        // multiply the work of a single step.
        total += out->size();
        if (produced != nullptr) *produced = total;
        if (total > limit) {
            return std::unexpected(error::PdfError::filter_limit("filter chain output exceeds size limit"));
        }
        current = std::move(*out);
    }
    if (current) return std::move(*current);
    return cos::Bytes(data.begin(), data.end());
}

}  // namespace folivant::parser::filters
