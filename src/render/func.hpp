#pragma once
// PDF functions: sampled, exponential, stitching, the PostScript calculator
// and arrays of functions. A function object is parsed once and evaluated
// any number of times in single precision. Parsing never fails: whatever
// cannot be used becomes a function that passes its inputs through.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/reader/reader.hpp"

namespace folivant::render::func {

using Pair = std::pair<float, float>;
using Values = std::vector<float>;

// One token of a calculator program.
struct PsTok {
    enum class Kind : std::uint8_t { Num, Op, Block };
    Kind kind = Kind::Num;
    float num = 0;             // Num
    std::uint8_t op = 0;       // Op: the operator's code
    std::vector<PsTok> block;  // Block: the procedure's tokens
};

// Hostile files can describe functions of any size and depth; these bound
// the work of one parse and of one evaluation.
namespace limits {
// Functions nested deeper than this (through stitching or arrays) are
// Identity.
inline constexpr std::size_t max_depth = 8;
// Functions parsed for one top-level object; those beyond are Identity.
inline constexpr std::size_t max_nodes = 256;
// Sizes of a sampled function and the entries of C0 and C1 (the most
// colour components PDF allows); longer lists are cut.
inline constexpr std::size_t max_arity = 32;
// Pairs read from one Domain, Range, Encode or Decode array.
inline constexpr std::size_t max_list = 256;
// Calculator procedures nested deeper than this are empty.
inline constexpr std::size_t max_ps_depth = 100;
// The calculator's operand stack; a program that would grow it further
// stops where it is.
inline constexpr std::size_t max_ps_stack = 1000;
// Decoded bytes read for the samples or the program of one function.
inline constexpr std::size_t max_stream_bytes = std::size_t{16} << 20;
}  // namespace limits

struct FunctionCache;

struct Function {
    struct Identity {};
    struct Sampled {
        std::vector<Pair> domain;
        std::vector<Pair> range;
        std::vector<std::uint32_t> size;  // each at least 1
        std::int64_t bits_per_sample = 8;
        std::vector<Pair> encode;
        std::vector<Pair> decode;
        cos::Bytes samples;
    };
    struct Exponential {
        Values c0;
        Values c1;
        Pair domain{0, 1};
        float n = 1;
    };
    struct Stitching {
        std::vector<std::shared_ptr<const Function>> functions;
        Values bounds;
        std::vector<Pair> encode;
        Pair domain{0, 1};
    };
    struct PostScript {
        std::vector<Pair> domain;
        std::vector<Pair> range;
        std::vector<PsTok> program;
        std::size_t tokens = 0;  // in the program, nested procedures included
    };

    std::variant<Identity, Sampled, Exponential, Stitching, PostScript> value;

    // The object is resolved through the reader first. With a cache,
    // functions reached through a reference are parsed (and their streams
    // decoded) once per cache.
    static std::shared_ptr<const Function> parse(const parser::reader::PdfReader& reader,
                                                 const cos::object::Object& object, FunctionCache* cache = nullptr);

    Values eval(std::span<const float> inputs) const;

    // About the steps one evaluation may take (a calculator program's
    // tokens), for charging callers that evaluate many times.
    std::size_t cost() const;
};

// Functions already parsed, by object number, with the number of functions
// each holds (they count against the budget of every parse that reuses them).
struct FunctionCache {
    struct Entry {
        std::shared_ptr<const Function> function;
        std::size_t nodes = 0;
    };
    std::unordered_map<std::uint32_t, Entry> entries;
};

// An array's numbers read two at a time; a pair holding a non-number, or a
// lone last element, is skipped. Anything but an array (not resolved) gives
// nothing. At most limits::max_list pairs are kept.
std::vector<Pair> pairs(const cos::object::Object* object);

// An array's numbers in order (others skipped); none for anything else.
std::optional<Values> floats(const cos::object::Object* object);

// Tokenises calculator text from `pos`; with `inner`, a closing brace ends
// the call. `pos` is left after what was read.
std::vector<PsTok> parse_ps_block(cos::ByteView program, std::size_t& pos, bool inner, std::size_t depth);

// Runs a token list on the stack.
void run_ps_depth(const std::vector<PsTok>& tokens, Values& stack, std::size_t depth);

}  // namespace folivant::render::func
