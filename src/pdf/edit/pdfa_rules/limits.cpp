/*
 * Applies the implementation limits of a PDF/A part to what the saved file and its content hold.
 * level_limits gives the bounds of a part. An empty integer bound means no limits at all, and
 * every check then returns at once. ValueLimits checks single values and whole object trees and
 * refuses at a given location. LimitRules uses it once the plan is made, over objects as mended
 * and the values edits set. ContentLimits follows one run of content token by token and must get
 * start for each stream before its tokens and operators.
 */
#include "pdf/edit/pdfa_rules/limits.hpp"

#include <charconv>
#include <cmath>

#include "cos/serialize.hpp"
#include "pdf/pdfa/xmp.hpp"

namespace folivant::pdf::edit::pdfa_rules {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;
using parser::lexer::Token;

// The largest 32-bit signed integer.
constexpr std::int64_t largest_integer = 2147483647;

// The keys whose values conversion writes into the information
// dictionary again, as text strings.
constexpr std::string_view carried_keys[] = {"Title", "Author", "Subject", "Keywords", "Creator", "Producer"};

std::string count(std::size_t n) { return std::to_string(n); }

}  // namespace

LevelLimits level_limits(std::uint8_t part) {
    // Fields in LevelLimits order: integer, real, tiny, string, name, array, dict, nesting and
    // colourants; part 1 has no smallest magnitude.
    if (part == 1) return {largest_integer, 32767.0, std::nullopt, 65535, 127, 8191, 4095, 28, 8};
    // Parts 2 and 3 set no array or dictionary bound.
    if (part == 2 || part == 3) return {largest_integer, 3.403e38, 1.175e-38, 32767, 127, std::nullopt, std::nullopt, 28, 32};
    // Any other part gets no limits, so any() is false.
    return {};
}

void ValueLimits::integer(std::int64_t value, const std::string& where) {
    if (!limits_.integer) return;
    // With the 32-bit bound this allows -2147483648 to 2147483647.
    if (value > *limits_.integer || value < -*limits_.integer - 1) {
        walk_.refuse("an integer past the level's limits (" + std::to_string(-*limits_.integer - 1) + " to " +
                         std::to_string(*limits_.integer) + ")",
                     where);
    }
}

void ValueLimits::real(double value, const std::string& where) {
    const double magnitude = std::fabs(value);
    if (limits_.real && magnitude > *limits_.real) {
        walk_.refuse(walk_.part() == 1 ? "a real number past the level's limits (±32767)"
                                       : "a real number past the level's limits (±3.403e38)",
                     where);
    }
    // Zero is never too close to zero.
    if (limits_.tiny && magnitude != 0 && magnitude < *limits_.tiny) {
        walk_.refuse("a real number closer to zero than the level allows (1.175e-38)", where);
    }
}

void ValueLimits::string(std::size_t bytes, const std::string& where) {
    if (limits_.string && bytes > *limits_.string) {
        walk_.refuse("a string longer than the level allows (" + count(*limits_.string) + " bytes)", where);
    }
}

void ValueLimits::name(std::size_t bytes, const std::string& where) {
    if (limits_.name && bytes > *limits_.name) {
        walk_.refuse("a name longer than the level allows (" + count(*limits_.name) + " bytes)", where);
    }
}

void ValueLimits::array(std::size_t elements, const std::string& where) {
    if (limits_.array && elements > *limits_.array) {
        walk_.refuse("an array longer than the level allows (" + count(*limits_.array) + " elements)", where);
    }
}

void ValueLimits::dict(std::size_t entries, const std::string& where) {
    if (limits_.dict && entries > *limits_.dict) {
        walk_.refuse("a dictionary larger than the level allows (" + count(*limits_.dict) + " entries)", where);
    }
}

void ValueLimits::nesting(std::size_t depth, const std::string& where) {
    if (limits_.nesting && depth > *limits_.nesting) {
        walk_.refuse("graphics states nested deeper than the level allows (" + count(*limits_.nesting) + ")", where);
    }
}

void ValueLimits::check(const Object& value, const std::string& where) {
    if (!limits_.any()) return;
    // An explicit stack replaces recursion, so deep trees cannot exhaust the call stack.
    std::vector<const Object*> pending{&value};
    while (!pending.empty()) {
        const Object* object = pending.back();
        pending.pop_back();
        if (const auto i = object->as_int()) {
            integer(*i, where);
        } else if (const double* r = std::get_if<double>(&object->value())) {
            // A whole real is written as an integer, and read as one.
            cos::Bytes text;
            cos::serialize::write_real(text, *r);
            const std::string_view written = cos::as_text(text);
            // For example, 5.0 written as "5" is judged as the integer 5, and 1e12 written without
            // a point is refused as an integer past 32 bits.
            if (written.find('.') == std::string_view::npos) {
                std::int64_t whole = 0;
                const auto [end, error] = std::from_chars(written.data(), written.data() + written.size(), whole);
                if (error == std::errc()) {
                    integer(whole, where);
                } else {
                    real(*r, where);
                }
            } else {
                // The written text is parsed back, so the value judged is the one the save rounds
                // to.
                real(parser::lexer::parse_real(written), where);
            }
        } else if (const auto* s = object->as_string()) {
            string(s->bytes.size(), where);
        } else if (const auto* n = object->as_name()) {
            name(n->text.size(), where);
        } else if (const auto* list = object->as_array()) {
            array(list->size(), where);
            for (const Object& item : *list) pending.push_back(&item);
        } else if (const Dict* dict_value = object->dict_like()) {
            dict(dict_value->size(), where);
            for (const auto& entry : *dict_value) {
                // Each key is judged as a name as well as counted.
                name(entry.key.text.size(), where);
                pending.push_back(&entry.value);
            }
        }
    }
}

bool ValueLimits::check_token(const Token& token, const std::string& where) {
    if (!limits_.any()) return true;
    if (token.kind == Token::Kind::Integer) {
        // Integers out of range are not refused here; the false result lets the caller decide.
        return token.integer <= *limits_.integer && token.integer >= -*limits_.integer - 1;
    }
    if (token.kind == Token::Kind::Real) {
        const double magnitude = std::fabs(token.real);
        // Only the tiny bound refuses here; a real too large only returns false.
        if (limits_.tiny && magnitude != 0 && magnitude < *limits_.tiny) real(token.real, where);
        return !(limits_.real && magnitude > *limits_.real);
    }
    // Names and other tokens are not judged.
    if (token.kind == Token::Kind::Str) string(token.bytes.size(), where);
    return true;
}

void LimitRules::check_colourants(std::size_t count, std::uint32_t holder) {
    if (limits_.colourants && count > *limits_.colourants) {
        walk_.refuse("a DeviceN colour space of more colourants than the level allows (" +
                         std::to_string(*limits_.colourants) + ")",
                     PlanWalk::object(holder));
    }
}

void LimitRules::check_saved() {
    if (!limits_.any()) return;
    const EditableDoc& doc = walk_.doc();
    const ObjectMap& mended = walk_.plan().mended;
    for (const auto& [num, object] : doc.objects) {
        // A mended object replaces the document's own, since that is what the save writes.
        const auto it = mended.find(num);
        values_.check(it != mended.end() ? it->second : object, PlanWalk::object(num));
    }
    // Objects that exist only in the plan are new, and are checked too.
    for (const auto& [num, object] : mended) {
        if (!doc.objects.contains(num)) values_.check(object, PlanWalk::object(num));
    }
    for (const DictEdit& edit : walk_.plan().edits) {
        if (edit.value) values_.check(*edit.value, PlanWalk::object(edit.holder));
    }
    // Conversion writes these entries again as text strings, whose bytes
    // may outnumber those read (UTF-16 for text beyond PDFDocEncoding).
    if (pdfa_writes_info(walk_.level())) {
        for (const std::string_view key : carried_keys) {
            // The size is measured after conversion to a text string, which may use UTF-16 and so
            // exceed the bytes read.
            if (const auto value = doc.get_info(key)) {
                values_.string(cos::object::PdfString::text(pdfa::xmp_text(*value)).bytes.size(),
                               "the document information's /" + std::string(key));
            }
        }
    }
    if (doc.id) values_.string(doc.id->first.size(), "the file identifier");
    // The save lists every page in one /Kids array.
    values_.array(doc.pages.size(), "the page tree the save writes");
}

void ContentLimits::start(std::uint32_t num) {
    where_ = PlanWalk::object(num);
    // Container counts reset per stream, but depth_ does not, since q nesting carries across a
    // run.
    counts_.clear();
    is_dict_.clear();
    oversized_ = false;
}

void ContentLimits::token(const Token& token) {
    if (!limits_.any()) return;
    // Every token but a closer counts as one element of the innermost open container, a nested
    // opener included. For example, << /A 1 /B [2] >> counts 4 in the dictionary, which is judged
    // as 2 entries.
    if (!counts_.empty() && token.kind != Token::Kind::ArrayClose && token.kind != Token::Kind::DictClose) {
        ++counts_.back();
    }
    switch (token.kind) {
        case Token::Kind::ArrayOpen:
        case Token::Kind::DictOpen:
            counts_.push_back(0);
            is_dict_.push_back(token.kind == Token::Kind::DictOpen);
            return;
        case Token::Kind::ArrayClose:
        case Token::Kind::DictClose:
            // A closer with nothing open is ignored.
            if (counts_.empty()) return;
            if (is_dict_.back()) {
                values_.dict(counts_.back() / 2, where_);
            } else {
                values_.array(counts_.back(), where_);
            }
            counts_.pop_back();
            is_dict_.pop_back();
            return;
        default:
            if (!values_.check_token(token, where_)) oversized_ = true;
    }
}

void ContentLimits::op(std::string_view op) {
    if (!limits_.any()) return;
    // An operator ends what is open, as readers take it.
    counts_.clear();
    is_dict_.clear();
    if (op == "q") {
        values_.nesting(++depth_, where_);
    } else if (op == "Q" && depth_ > 0) {
        --depth_;
    }
}

// The inline image's dictionary is judged as a whole object, keys and values alike.
void ContentLimits::inline_image(const Dict& dict) { values_.check(Object(dict), where_); }

}  // namespace folivant::pdf::edit::pdfa_rules
