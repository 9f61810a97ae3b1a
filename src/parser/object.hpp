#pragma once
// The object parser: tokens to objects, including indirect references and
// streams with their raw (still encoded) data.
//
// The parser works on the lexer's borrowed bytes, so a reader parses an
// indirect object at an offset by seeking a lexer over the whole file there;
// stream data are copied once, straight from those bytes into the Stream.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/error.hpp"
#include "parser/lexer.hpp"

namespace folivant::parser::object {

// Arrays and dictionaries nest at most this deep below the outermost value
// (which is at depth 0). The parser keeps its own stack, so the C++ stack
// does not grow with the input.
inline constexpr std::size_t max_nesting = 200;

// The length a stream's /Length reference names, when it is known: the
// reader looks it up through the file's cross-reference data. Without one
// (or when it answers nothing) the stream is delimited by `endstream`.
using LengthLookup = std::function<std::optional<std::int64_t>(const cos::object::Reference&)>;

// The next object from the lexer; "unexpected end of input" when there is
// none. The lexer is left after the object (after `endstream` for a stream).
error::Result<cos::object::Object> parse_value(lexer::Lexer& lexer);

// The object that starts with `first`, a token already read, nested `depth`
// containers deep.
error::Result<cos::object::Object> parse_from(lexer::Token first, lexer::Lexer& lexer,
                                              std::size_t depth);

// The same parsing with working buffers kept from one object to the next:
// the elements of open arrays and dictionaries wait on stacks of their own
// and move into a container of exactly their number when it closes. A
// reader that parses many objects in a row keeps one Parser, so that each
// object allocates only what it keeps.
//
// Where a dictionary key is due, a token that is none (a number or keyword
// left over after a value, as in `/X 1 0 R 0 R`, or a stray array or
// dictionary, which is read whole) is passed over, and the dictionary keeps
// its well-formed entries; only a keyword that ends an object (`endobj`,
// `stream`, ...) there fails it. A key met twice takes its last value;
// the values it replaces are kept aside, as Ghostscript takes the first,
// and so are what Ghostscript takes for references where this parser
// reads none (`-1 0 R`, `5 70000 R`).
class Parser {
public:
    Parser() = default;
    explicit Parser(LengthLookup lengths) : lengths_(std::move(lengths)) {}

    error::Result<cos::object::Object> parse_value(lexer::Lexer& lexer);
    error::Result<cos::object::Object> parse_from(lexer::Token first, lexer::Lexer& lexer, std::size_t depth);

    // The values later entries of the same key replaced, and the references
    // Ghostscript reads where this parser reads integers, in every object
    // parsed so far; they leave the parser.
    std::vector<cos::object::Object> take_shadowed() { return std::exchange(shadowed_, {}); }

private:
    // An open array or dictionary: its elements are values_ or entries_
    // from `start` on.
    struct Frame {
        bool is_dict = false;
        std::size_t start = 0;
        cos::object::Name key;  // the key whose value is being parsed
        bool stray = false;     // the value being parsed has no key: it is dropped
        // Key to position in entries_, made once a dictionary grows large,
        // so that a hostile one cannot make parsing quadratic.
        std::unordered_map<std::string, std::size_t> index;
    };

    void put(Frame& frame, cos::object::Name key, cos::object::Object value);
    void add(cos::object::Object value);
    cos::object::Object finish_dict(cos::object::Dict dict, lexer::Lexer& lexer) const;

    LengthLookup lengths_;
    std::vector<Frame> frames_;
    std::vector<cos::object::Object> values_;
    std::vector<cos::object::DictEntry> entries_;
    std::vector<cos::object::Object> shadowed_;
};

// Where a stream's data lie within `data`: [begin, end).
struct DataRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const DataRange&) const = default;
};

// Locates the data of a stream whose keyword `stream` ends at
// `after_keyword`: its /Length (a direct integer, or a reference that
// `lengths` resolves) when `endstream` follows it (after blanks), else the
// first `endstream` (less one end-of-line marker), else everything to the
// end of `data`.
DataRange locate_stream_data(cos::ByteView data, std::size_t after_keyword, const cos::object::Dict& dict,
                             const LengthLookup* lengths = nullptr);

// A keyword as messages quote it: lossy UTF-8 between double quotes, with
// quotes, backslashes and control characters escaped.
std::string quote_keyword(std::string_view bytes);

}  // namespace folivant::parser::object
