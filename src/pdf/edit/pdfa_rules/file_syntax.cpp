/*
 * Checks the syntax of every stored object. A reference chain that reaches nothing is written as
 * null. Each stream's filters are checked against those PDF/A allows, and data kept in an outside
 * file is refused. LZW data is decoded as far as its last LZW filter, then Flate-compressed, with
 * the filters that followed kept after the new Flate. Replacements go into the plan's mended map
 * by object number. is_lzw also serves inline images, whose filter names may be abbreviated.
 */
#include "pdf/edit/pdfa_rules/file_syntax.hpp"

#include <algorithm>

#include "images/flate.hpp"
#include "parser/filters/filters.hpp"

namespace folivant::pdf::edit::pdfa_rules {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;
using cos::object::Stream;

// LZWDecode is listed so that check_filters lets it pass; reencode_lzw then either replaces it or
// refuses it.
constexpr std::string_view standard_filters[] = {"ASCIIHexDecode", "ASCII85Decode",  "FlateDecode", "RunLengthDecode",
                                                 "CCITTFaxDecode", "JBIG2Decode",    "DCTDecode",   "JPXDecode",
                                                 "LZWDecode"};

}  // namespace

bool is_lzw(std::string_view filter) { return filter == "LZWDecode" || filter == "LZW"; }

void FileSyntaxRules::on_stored(std::uint32_t num, const Object& object) {
    // A chain of references that leads nowhere, or back into itself, is
    // null to readers; written as null, validators can read past it.
    if (object.as_reference() && walk_.resolved(&object) == nullptr) {
        // insert_or_assign makes the null replace anything mended earlier for this number.
        walk_.plan().mended.insert_or_assign(num, Object());
        return;
    }
    const Stream* stream = object.as_stream();
    if (stream == nullptr) return;
    check_filters(num, *stream);
    // A copy, so reencode_lzw can rewrite the keys while the stored stream stays as it was.
    Dict dict = stream->dict;
    if (auto data = reencode_lzw(num, *stream, dict)) {
        walk_.plan().mended.insert_or_assign(num, Object(Stream{std::move(dict), std::move(*data)}));
    }
}

void FileSyntaxRules::check_filters(std::uint32_t num, const Stream& stream) {
    for (const std::string& filter : walk_.chain_of(stream).names) {
        if (filter == "Crypt" || !one_of(filter, standard_filters)) {
            walk_.refuse("a stream filter PDF/A does not allow (/" + filter + ")", PlanWalk::object(num));
        } else if (filter == "JPXDecode" && walk_.part() == 1) {
            walk_.refuse("a JPEG 2000 image (PDF/A-1 allows none)", PlanWalk::object(num));
        }
    }
    const Dict& dict = stream.dict;
    // Any of these keys means the data lives outside the file.
    if (dict.contains_key("F") || dict.contains_key("FFilter") || dict.contains_key("FDecodeParms")) {
        walk_.refuse("stream data in an external file", PlanWalk::object(num));
    }
}

// LZW data decoded (with what comes before it) and compressed with Flate.
std::optional<cos::Bytes> FileSyntaxRules::reencode_lzw(std::uint32_t num, const Stream& stream, Dict& dict) {
    parser::xref::FilterChain chain = walk_.chain_of(stream);
    // For [/ASCII85Decode /LZWDecode /FlateDecode], last is 1. The first two filters are decoded,
    // and the data, still Flate-encoded, keeps /FlateDecode behind the new one.
    std::size_t last = chain.names.size();
    for (std::size_t i = 0; i < chain.names.size(); ++i) {
        if (is_lzw(chain.names[i])) last = i;
    }
    if (last == chain.names.size()) return std::nullopt;
    const std::span<const std::string> decoded_names(chain.names.data(), last + 1);
    // An image filter or Crypt at or before the last LZW marks the data as not decodable here, and
    // it is refused.
    const bool readable = std::none_of(decoded_names.begin(), decoded_names.end(), [](const std::string& name) {
        return parser::filters::is_image_filter(name) || name == "Crypt";
    });
    // /DecodeParms may be shorter than /Filter, so the span is cut to what exists.
    const std::span<const std::optional<Dict>> decoded_params(chain.params.data(),
                                                              std::min(chain.params.size(), last + 1));
    auto data = parser::filters::apply_filters(stream.data, decoded_names, decoded_params, decode_limit);
    if (!readable || !data) {
        walk_.refuse("LZW-compressed data that cannot be decoded", PlanWalk::object(num));
        return std::nullopt;
    }
    Array filters{Name("FlateDecode")};
    // A null entry pairs with the new Flate, keeping each kept filter's parameters at the same
    // index.
    Array params{Object()};
    bool any_params = false;
    for (std::size_t i = last + 1; i < chain.names.size(); ++i) {
        filters.emplace_back(Name(chain.names[i]));
        const bool has = i < chain.params.size() && chain.params[i];
        if (has) {
            params.emplace_back(*chain.params[i]);
        } else {
            params.emplace_back();
        }
        any_params = any_params || has;
    }
    // When nothing followed the LZW filter, a single name takes the place of a one-entry list.
    if (filters.size() == 1) {
        dict.set("Filter", Name("FlateDecode"));
    } else {
        dict.set("Filter", std::move(filters));
    }
    // /DP is the abbreviated form of /DecodeParms. Parameters are written only when some kept
    // filter had any, as an array of nulls would say nothing.
    dict.remove("DP");
    if (any_params) {
        dict.set("DecodeParms", std::move(params));
    } else {
        dict.remove("DecodeParms");
    }
    return images::flate_encode(*data);
}

}  // namespace folivant::pdf::edit::pdfa_rules
