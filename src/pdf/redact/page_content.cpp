#include "pdf/redact/page_content.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "parser/filters/expansion.hpp"
#include "parser/filters/filters.hpp"
#include "parser/reader/reader.hpp"
#include "parser/xref/xref.hpp"
#include "pdf/redact/lookup.hpp"

namespace folivant::pdf::redact {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;
using cos::object::Stream;

std::string written(const Object& value) {
    const cos::Bytes bytes = value.to_bytes();
    return std::string(bytes.begin(), bytes.end());
}

// The filters readers decode content with alike; image filters and
// anything else (a crypt filter, an unknown name) are not among them.
bool decodable(std::string_view name) {
    static constexpr std::array<std::string_view, 10> names = {
        "FlateDecode", "Fl", "LZWDecode", "LZW", "ASCIIHexDecode", "AHx", "ASCII85Decode", "A85",
        "RunLengthDecode", "RL"};
    for (const auto n : names) {
        if (name == n) return true;
    }
    return false;
}

bool takes_predictor(std::string_view name) {
    return name == "FlateDecode" || name == "Fl" || name == "LZWDecode" || name == "LZW";
}

// How a Flate or LZW step's predictor lays out its rows.
struct Rows {
    std::int64_t predictor = 1;
    std::size_t width = 0;  // bytes of one row, without the PNG type byte
};

// The parameters as every reader takes them, or none where readers part:
// a value that is not a direct integer (a reference, a real), a predictor
// or /EarlyChange of no defined meaning, component counts and sizes
// readers refuse, or a TIFF predictor on components other than bytes,
// which the decoder here does not undo.
std::optional<Rows> rows_of(const Dict* params) {
    Rows rows;
    if (params == nullptr) return rows;
    std::int64_t colors = 1, bits = 8, columns = 1, early = 1;
    for (const auto& [key, target] : {std::pair<std::string_view, std::int64_t*>{"Predictor", &rows.predictor},
                                      {"Colors", &colors},
                                      {"BitsPerComponent", &bits},
                                      {"Columns", &columns},
                                      {"EarlyChange", &early}}) {
        const Object* entry = params->get(key);
        if (entry == nullptr) continue;
        const auto value = entry->as_int();
        if (!value) return std::nullopt;
        *target = *value;
    }
    const bool png = rows.predictor >= 10 && rows.predictor <= 15;
    if ((rows.predictor != 1 && rows.predictor != 2 && !png) || (early != 0 && early != 1)) return std::nullopt;
    if (rows.predictor == 1) return rows;
    const bool bits_known = bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
    // Bounded so that the row width below cannot overflow.
    if (colors < 1 || colors > 32 || !bits_known || columns < 1 || columns > (std::int64_t{1} << 24)) {
        return std::nullopt;
    }
    if (rows.predictor == 2 && bits != 8) return std::nullopt;
    rows.width = static_cast<std::size_t>((colors * bits * columns + 7) / 8);
    return rows;
}

// Whether decoded rows are whole and name only the PNG row types readers
// agree on (0 to 4): anything else each reader fills or leaves its own way.
bool whole_rows(const cos::Bytes& data, const Rows& rows) {
    if (rows.predictor == 1) return true;
    if (rows.predictor == 2) return data.size() % rows.width == 0;
    const std::size_t piece = rows.width + 1;
    if (data.size() % piece != 0) return false;
    for (std::size_t at = 0; at < data.size(); at += piece) {
        if (data[at] > 4) return false;
    }
    return true;
}

// The filter names of a stream, looked up once and each once; none when
// the entry is neither a name nor an array of names. Null (or a reference
// to nothing) names no filter.
std::optional<std::vector<std::string>> filter_names(const Objects& objects, const Object& filter) {
    const Object* found = look_up(objects, filter);
    if (found == nullptr || found->is_null()) return std::vector<std::string>{};
    if (const auto* name = found->as_name()) return std::vector<std::string>{name->text};
    const Array* array = found->as_array();
    if (array == nullptr) return std::nullopt;
    std::vector<std::string> names;
    for (const Object& element : *array) {
        const Object* item = look_up(objects, element);
        const auto* name = item != nullptr ? item->as_name() : nullptr;
        if (name == nullptr) return std::nullopt;
        names.push_back(name->text);
    }
    return names;
}

// Each step of the chain, and the whole, within what the stream's stored
// bytes may decode to, as readers bound a stream: a decompression bomb is
// refused rather than rewritten from gigabytes.
std::expected<cos::Bytes, RedactError> decoded(const Objects& objects, const Stream& stream) {
    const Object* filter = stream.dict.get("Filter");
    if (filter == nullptr) return stream.data;
    const Object* shown = look_up(objects, *filter);
    const std::string subject = written(shown != nullptr ? *shown : *filter);
    const auto refused = [&](std::string detail = {}) {
        return std::unexpected(RedactError(RedactError::Undecodable, subject + detail));
    };
    const std::size_t limit = parser::filters::expansion_limit(stream.data.size());
    const auto failed = [&](const parser::error::PdfError& error) {
        const bool past = error.kind == parser::error::PdfError::Kind::FilterLimit;
        return refused(past ? " past " + std::to_string(limit) + " bytes" : "");
    };
    const auto names = filter_names(objects, *filter);
    if (!names) return refused();
    const parser::xref::FilterChain chain = parser::xref::filter_chain(stream, resolver(objects));
    std::optional<cos::Bytes> current;
    for (std::size_t i = 0; i < names->size(); ++i) {
        const std::string& name = (*names)[i];
        if (!decodable(name)) return refused();
        const Dict* params = i < chain.params.size() && chain.params[i] ? &*chain.params[i] : nullptr;
        const auto rows = takes_predictor(name) ? rows_of(params) : Rows{};
        if (!rows) return refused(" with /DecodeParms " + written(*params));
        // The step itself first; the predictor after it, on rows that are
        // known to be whole.
        std::optional<Dict> step_params;
        if (params != nullptr) {
            step_params = *params;
            step_params->remove("Predictor");
        }
        const cos::ByteView input = current ? cos::ByteView(*current) : cos::ByteView(stream.data);
        auto data = parser::filters::apply_filters(input, std::span(&name, 1), std::span(&step_params, 1), limit);
        if (!data) return failed(data.error());
        if (rows->predictor != 1) {
            if (!whole_rows(*data, *rows)) return refused(" with /DecodeParms " + written(*params));
            data = parser::filters::predictor_decode(std::move(*data), params, limit);
            if (!data) return failed(data.error());
        }
        current = std::move(*data);
    }
    return current ? std::move(*current) : stream.data;
}

// The numbers of the page's content streams in order; an indirect array is
// expanded.
std::vector<std::uint32_t> content_numbers(const edit::EditableDoc& doc, std::uint32_t page) {
    std::vector<std::uint32_t> numbers;
    const auto it = doc.objects.find(page);
    const Dict* dict = it != doc.objects.end() ? it->second.dict_like() : nullptr;
    const Object* contents = dict != nullptr ? dict->get("Contents") : nullptr;
    if (contents == nullptr) return numbers;
    const Array* array = contents->as_array();
    if (const auto ref = contents->as_reference()) {
        array = look_up_array(doc.objects, contents);
        if (array == nullptr) return {ref->num};
    }
    if (array == nullptr) return numbers;
    for (const Object& item : *array) {
        if (const auto ref = item.as_reference()) numbers.push_back(ref->num);
    }
    return numbers;
}

}  // namespace

std::expected<cos::Bytes, RedactError> page_content(const edit::EditableDoc& doc, std::uint32_t page) {
    const std::vector<std::uint32_t> numbers = content_numbers(doc, page);
    const auto stream_of = [&doc](std::uint32_t num) -> const Stream* {
        const auto it = doc.objects.find(num);
        return it != doc.objects.end() ? it->second.as_stream() : nullptr;
    };
    // A stream listed again is copied from where it was decoded, within
    // what a page may read again (as readers bound it), so that a list
    // naming one stream many times cannot multiply what it decodes to.
    std::size_t stored = 0;
    std::set<std::uint32_t> distinct;
    for (const std::uint32_t num : numbers) {
        if (const Stream* stream = stream_of(num); stream != nullptr && distinct.insert(num).second) {
            stored += stream->data.size();
        }
    }
    const std::size_t allowance = parser::reader::DecodeBudget::for_input(stored);
    std::size_t again = allowance;
    std::map<std::uint32_t, std::pair<std::size_t, std::size_t>> placed;  // where, how long
    cos::Bytes content;
    for (const std::uint32_t num : numbers) {
        const Stream* stream = stream_of(num);
        if (stream == nullptr) continue;
        if (const auto met = placed.find(num); met != placed.end()) {
            const auto [at, size] = met->second;
            if (size > again) {
                return std::unexpected(RedactError(RedactError::ContentTooLarge, std::to_string(allowance)));
            }
            again -= size;
            const std::size_t end = content.size();
            content.resize(end + size);
            std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(at), size,
                        content.begin() + static_cast<std::ptrdiff_t>(end));
        } else {
            auto bytes = decoded(doc.objects, *stream);
            if (!bytes) return std::unexpected(std::move(bytes.error()));
            placed.emplace(num, std::pair{content.size(), bytes->size()});
            content.insert(content.end(), bytes->begin(), bytes->end());
        }
        content.push_back('\n');
    }
    return content;
}

}  // namespace folivant::pdf::redact
