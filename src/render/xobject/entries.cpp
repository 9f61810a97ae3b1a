// The image dictionary's entries that steer decoding.

#include <array>
#include <utility>

#include "render/numbers.hpp"
#include "render/xobject/image.hpp"

namespace folivant::render::xobject {

// A lone name gives one element. In an array, items that do not resolve to names are skipped, so a
// partly damaged array yields the names it does hold rather than nothing.
std::vector<std::string> filter_names(const parser::reader::PdfReader& reader, const cos::object::Dict& dict) {
    std::vector<std::string> names;
    const auto* entry = dict.get("Filter");
    if (entry == nullptr) return names;
    const auto& filter = reader.resolve(*entry);
    if (const auto* name = filter.as_name()) {
        names.push_back(name->text);
    } else if (const auto* items = filter.as_array()) {
        for (const auto& item : *items) {
            if (const auto* n = reader.resolve(item).as_name()) names.push_back(n->text);
        }
    }
    return names;
}

std::string_view abbr_filter(std::string_view name) {
    // Only the seven inline-image abbreviations are mapped. Any other name, a full one included,
    // is returned as given, so the result may view the caller's storage.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> table{{
        {"Fl", "FlateDecode"}, {"RL", "RunLengthDecode"}, {"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"},
        {"LZW", "LZWDecode"}, {"CCF", "CCITTFaxDecode"}, {"DCT", "DCTDecode"},
    }};
    for (const auto& [abbr, full] : table) {
        if (name == abbr) return full;
    }
    return name;
}

std::optional<std::vector<float>> numbers(const parser::reader::PdfReader& reader, const cos::object::Object* entry) {
    const auto* items = entry != nullptr ? reader.resolve(*entry).as_array() : nullptr;
    if (items == nullptr) return std::nullopt;
    std::vector<float> out;
    for (const auto& item : *items) {
        // Items that are not numbers are dropped, so [1 /x 0] gives {1, 0}; an empty array gives
        // an empty vector, not none.
        if (const auto v = float_of(&reader.resolve(item))) out.push_back(*v);
    }
    return out;
}

Decode decode_array(const parser::reader::PdfReader& reader, const cos::object::Dict& dict) {
    const auto* entry = dict.get("Decode");
    // Decode wins when both keys are present; D is read only when Decode is missing.
    return numbers(reader, entry != nullptr ? entry : dict.get("D"));
}

const cos::object::Object* entry(const parser::reader::PdfReader& reader, const cos::object::Dict& dict,
                                 std::string_view key, std::string_view abbr) {
    const auto* value = dict.get(key);
    if (value == nullptr) value = dict.get(abbr);
    return value != nullptr ? &reader.resolve(*value) : nullptr;
}

std::optional<std::uint32_t> dimension(const parser::reader::PdfReader& reader, const cos::object::Dict& dict,
                                       std::string_view key, std::string_view abbr) {
    const auto value = integer_of(entry(reader, dict, key, abbr));
    // A negative value, or one integer_of does not yield, gives none.
    if (!value || *value < 0) return std::nullopt;
    // Keeps only the low 32 bits: 4294967301 (2^32 + 5) becomes 5, and 2^32 becomes 0, which the
    // next check turns into none.
    const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*value));
    if (low == 0) return std::nullopt;
    return low;
}

std::uint32_t bits_of(const parser::reader::PdfReader& reader, const cos::object::Dict& dict) {
    // Defaults to 8 when neither key gives an integer; a depth such as 0 or 32 yields 0.
    const std::int64_t v = integer_of(entry(reader, dict, "BitsPerComponent", "BPC")).value_or(8);
    return v >= 1 && v <= 16 ? static_cast<std::uint32_t>(v) : 0;
}

}  // namespace folivant::render::xobject
