#include "pdf/edit/pdfa_rules/content.hpp"

#include <algorithm>
#include <array>

#include "parser/filters/filters.hpp"
#include "pdf/edit/pdfa_rules/colour.hpp"
#include "pdf/edit/pdfa_rules/file_syntax.hpp"
#include "pdf/edit/pdfa_rules/graphics.hpp"
#include "pdf/edit/pdfa_rules/tj_split.hpp"
#include "pdf/extract/content_lexer.hpp"

namespace folivant::pdf::edit::pdfa_rules {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;
using cos::object::Stream;
using parser::lexer::Token;

// Content read again (a stream that several pages, or pages and forms, run
// with other resources or after other streams) up to this much beyond twice
// what is read once; past it every font counts.
constexpr std::size_t reread_allowance = std::size_t{64} << 20;

// The operators of content streams, sorted; validators refuse any other,
// within BX and EX too.
constexpr std::array<std::string_view, 73> content_operators = {
    "\"", "'", "B", "B*", "BDC", "BI", "BMC", "BT", "BX", "CS", "DP", "Do", "EI", "EMC", "ET", "EX", "F", "G",
    "ID", "J", "K", "M", "MP", "Q", "RG", "S", "SC", "SCN", "T*", "TD", "TJ", "TL", "Tc", "Td", "Tf", "Tj",
    "Tm", "Tr", "Ts", "Tw", "Tz", "W", "W*", "b", "b*", "c", "cm", "cs", "d", "d0", "d1", "f", "f*", "g", "gs",
    "h", "i", "j", "k", "l", "m", "n", "q", "re", "rg", "ri", "s", "sc", "scn", "sh", "v", "w", "y"};
static_assert(std::is_sorted(content_operators.begin(), content_operators.end()));

// An operator of content streams, or a keyword that is an operand.
bool content_keyword(std::string_view word) {
    return std::binary_search(content_operators.begin(), content_operators.end(), word) || word == "true" ||
           word == "false" || word == "null";
}

// Calls on_dict for every dictionary inside the object (a stream's own
// first) and on_array for every array, without recursion.
template <typename OnDict, typename OnArray>
void for_each_node(const Object& root, OnDict on_dict, OnArray on_array) {
    std::vector<const Object*> pending{&root};
    while (!pending.empty()) {
        const Object* object = pending.back();
        pending.pop_back();
        if (const auto* dict = object->dict_like()) {
            on_dict(*dict);
            for (const auto& entry : *dict) pending.push_back(&entry.value);
        } else if (const auto* array = object->as_array()) {
            on_array(*array);
            for (const auto& item : *array) pending.push_back(&item);
        }
    }
}

}  // namespace

void ContentRules::scan_runs() {
    for (const ContentRun& run : walk_.runs()) scan_run(run);
}

// A run of content: each stream's operators and inline images checked the
// first time it is read, the fonts it shows text in every time.
void ContentRules::scan_run(const ContentRun& run) {
    // Once every font counts, a list read before has nothing left to tell:
    // its streams were checked the first time.
    if (every_font_counts_ && run.list != nullptr && lists_read_.contains(run.list)) return;
    FontUse::Run fonts(font_use_, run.resources, run.page);
    ContentLimits limits(limits_.values(), limits_.limits());
    const std::size_t count = run.list != nullptr ? run.list->size() : 1;
    for (std::size_t at = 0; at < count; ++at) {
        const auto end =
            run.list != nullptr ? walk_.chains().end_of(&(*run.list)[at]) : std::optional{run.stream};
        if (!end) continue;
        const std::uint32_t num = *end;
        const Object* object = walk_.stored(num);
        const Stream* stream = object != nullptr ? object->as_stream() : nullptr;
        if (stream == nullptr) continue;
        const bool first = scanned_.insert(num).second;
        if (!first && reread_ > reread_allowance + 2 * read_) {
            font_use_.use_all();
            every_font_counts_ = true;
            continue;
        }
        // Decoding costs the bytes stored as well as what every filter
        // produces: data that decodes to little (white space in
        // hexadecimal, compressed or not) costs its reading all the same.
        std::size_t& cost = first ? read_ : reread_;
        std::size_t produced = 0;
        const parser::xref::FilterChain chain = walk_.chain_of(*stream);
        const auto data =
            parser::filters::apply_filters(stream->data, chain.names, chain.params, decode_limit, &produced);
        cost += stream->data.size() + produced;
        if (!data) {
            if (first) walk_.refuse("a content stream that cannot be read", PlanWalk::object(num));
            fonts.unreadable();
            continue;
        }
        limits.start(num);
        scan_content(num, *data, first, fonts, limits);
        if (first && limits.oversized()) split_numbers(num, *stream, *data);
    }
    if (run.list != nullptr) lists_read_.insert(run.list);
    font_use_.resolve(fonts);
}

void ContentRules::scan_content(std::uint32_t num, cos::ByteView data, bool check, FontUse::Run& fonts,
                                ContentLimits& limits) {
    extract::ContentLexer lexer(data);
    std::string last_name;  // the operand of ri
    while (auto token = lexer.next()) {
        if (token->kind == Token::Kind::Keyword) {
            const std::string& op = token->bytes;
            // An image without its end leaves the rest unread.
            if (op == "BI" && !lexer.inline_image()) fonts.unreadable();
            fonts.apply(op);
            limits.op(op);
            if (!check) continue;
            if (op == "BI" && lexer.inline_image()) {
                scan_inline_image(lexer.inline_image()->dict, num);
                limits.inline_image(lexer.inline_image()->dict);
            }
            if (op == "k" || op == "K") refuse_cmyk(walk_, num);
            if (op == "PS") {
                walk_.refuse("PostScript", PlanWalk::object(num));
            } else if (!content_keyword(op)) {
                walk_.refuse("an operator PDF does not define", PlanWalk::object(num));
            }
            if (op == "ri" && !standard_intent(last_name)) {
                walk_.refuse("a rendering intent of no standard", PlanWalk::object(num));
            }
            last_name.clear();
            continue;
        }
        if (check) limits.token(*token);
        if (check && token->kind == Token::Kind::Name) {
            if (token->bytes == "DeviceCMYK") refuse_cmyk(walk_, num);
            last_name = token->bytes;
        }
        fonts.operand(std::move(*token));
    }
}

// Content whose numbers pass the level's limits: TJ adjustments split, and
// the stream stored again with Flate; refused where one cannot be split.
void ContentRules::split_numbers(std::uint32_t num, const Stream& stream, cos::ByteView data) {
    auto split = split_tj_numbers(data, limits_.limits());
    if (!split) {
        walk_.refuse("a number past the level's limits that cannot be split", PlanWalk::object(num));
        return;
    }
    walk_.plan().mended.insert_or_assign(num, flate_stream(stream.dict, *split));
}

// The names an inline image's dictionary holds (its values, and the names
// in its lists and dictionaries at any depth) and its interpolation flag.
void ContentRules::scan_inline_image(const Dict& dict, std::uint32_t num) {
    const auto scan_name = [&](const Object& value) {
        const Name* name = value.as_name();
        if (name == nullptr) return;
        if (name->text == "DeviceCMYK" || name->text == "CMYK") refuse_cmyk(walk_, num);
        if (is_lzw(name->text)) walk_.refuse("an LZW-compressed inline image", PlanWalk::object(num));
    };
    for (const auto& [key, value] : dict) {
        scan_name(value);
        for_each_node(
            value, [&](const Dict& inner) { for (const auto& entry : inner) scan_name(entry.value); },
            [&](const Array& items) { std::for_each(items.begin(), items.end(), scan_name); });
        if ((key.text == "I" || key.text == "Interpolate") && value.as_bool() == true) {
            walk_.refuse("an interpolated inline image", PlanWalk::object(num));
        }
        if (key.text == "Intent") check_intent(walk_, &value, num);
    }
}

}  // namespace folivant::pdf::edit::pdfa_rules
