// The calculator of PostScript functions: tokenising the program once, and
// running the token list on a stack of floats.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "cos/utf8.hpp"
#include "render/func.hpp"
#include "render/numbers.hpp"

namespace folivant::render::func {

namespace {

// Each operator's value is its position in op_names, which lists the same 42 names in the same
// order; add_word stores that position and execute switches on it, so the two must change
// together.
enum Op : std::uint8_t {
    Add,
    Sub,
    Mul,
    Div,
    Idiv,
    Mod,
    Neg,
    Abs,
    Sqrt,
    Sin,
    Cos,
    Atan,
    Exp,
    Ln,
    Log,
    Cvi,
    Cvr,
    Floor,
    Ceiling,
    Round,
    Truncate,
    Dup,
    Pop,
    Exch,
    Copy,
    Index,
    Roll,
    Eq,
    Ne,
    Gt,
    Ge,
    Lt,
    Le,
    And,
    Or,
    Not,
    Xor,
    Bitshift,
    True,
    False,
    If,
    Ifelse
};

constexpr std::array<std::string_view, 42> op_names = {
    "add",  "sub",  "mul",  "div",   "idiv",     "mod",  "neg",   "abs",     "sqrt",  "sin",      "cos",
    "atan", "exp",  "ln",   "log",   "cvi",      "cvr",  "floor", "ceiling", "round", "truncate", "dup",
    "pop",  "exch", "copy", "index", "roll",     "eq",   "ne",    "gt",      "ge",    "lt",       "le",
    "and",  "or",   "not",  "xor",   "bitshift", "true", "false", "if",      "ifelse"};

bool separator(std::uint8_t b) { return b == '\t' || b == '\n' || b == '\f' || b == '\r' || b == ' '; }

bool ends_word(std::uint8_t b) { return separator(b) || b == '%' || b == '{' || b == '}'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Folds the word's ASCII capitals to lower case before comparing, so INF and Inf both match inf;
// lower must already be lower case.
bool equals_folded(std::string_view word, std::string_view lower) {
    return std::equal(word.begin(), word.end(), lower.begin(), lower.end(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

// A decimal number: optional sign, digits with an optional point (at least
// one digit), optional exponent; or inf, infinity, nan in any case.
std::optional<float> read_number(std::string_view word) {
    // The sign is taken off first and put back on the float at the end, so -inf, -nan and -1.5
    // pass the same checks.
    std::string_view body = word;
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (equals_folded(body, "inf") || equals_folded(body, "infinity")) return negative ? -INFINITY : INFINITY;
    if (equals_folded(body, "nan")) return NAN;
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < body.size() && is_digit(body[i])) ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && is_digit(body[i])) ++i, ++digits;
    }
    // The grammar is checked by hand before from_chars: a lone "." has no digit and "1e" no
    // exponent digit, so both give none, and the word is then looked up as an operator.
    if (digits == 0) return std::nullopt;
    bool negative_exponent = false;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) negative_exponent = body[i++] == '-';
        std::size_t exponent_digits = 0;
        while (i < body.size() && is_digit(body[i])) ++i, ++exponent_digits;
        if (exponent_digits == 0) return std::nullopt;
    }
    if (i != body.size()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    // On overflow from_chars leaves value alone, so it is set here: 1e-400 gives 0 and 1e400
    // infinity; a double beyond the float range, such as 1e39, becomes infinity in narrow.
    if (ec == std::errc::result_out_of_range) value = negative_exponent ? 0.0 : INFINITY;
    (void)end;
    const float f = narrow(value);
    return negative ? -f : f;
}

void add_word(std::string_view word, std::vector<PsTok>& out) {
    // Words that are not valid UTF-8, and words that are neither numbers nor known operators, add
    // no token.
    if (!cos::utf8::is_valid(word)) return;
    if (const auto number = read_number(word)) {
        out.push_back({PsTok::Kind::Num, *number, 0, {}});
        return;
    }
    const auto* it = std::find(op_names.begin(), op_names.end(), word);
    if (it != op_names.end()) out.push_back({PsTok::Kind::Op, 0, static_cast<std::uint8_t>(it - op_names.begin()), {}});
}

// Stops on the line feed without taking it, so the caller's next step sees it as a separator, or
// in skip_block as an ordinary byte.
void skip_comment(cos::ByteView program, std::size_t& pos) {
    while (pos < program.size() && program[pos] != '\n') ++pos;
}

// Skips a procedure too deep to keep, up to its matching brace.
void skip_block(cos::ByteView program, std::size_t& pos) {
    // Braces inside comments are not counted, since a % hands over to skip_comment; with no
    // matching brace pos ends at the program's end.
    std::size_t open = 1;
    while (pos < program.size() && open > 0) {
        const std::uint8_t b = program[pos++];
        if (b == '%')
            skip_comment(program, pos);
        else if (b == '{')
            ++open;
        else if (b == '}')
            --open;
    }
}

// NaN becomes 0 and values beyond 64 bits saturate, so the integer operators always get a defined
// integer.
std::int64_t as_integer(float v) { return truncate_saturating(static_cast<double>(v)); }

class Machine {
public:
    explicit Machine(Values& stack) : stack_(stack) {}

    // False once the stack has hit its limit: the program stops there.
    bool run(const std::vector<PsTok>& tokens, std::size_t depth) {
        // Past the depth limit a procedure is skipped and counts as success; only a full stack
        // returns false.
        if (depth >= limits::max_ps_depth) return true;
        // Blocks are not run where they appear: they wait here until an if or ifelse in the same
        // list takes the latest one or two, and blocks never taken are dropped with this list.
        std::vector<const std::vector<PsTok>*> pending;
        for (const PsTok& token : tokens) {
            switch (token.kind) {
                case PsTok::Kind::Num:
                    if (!push(token.num)) return false;
                    break;
                case PsTok::Kind::Block: pending.push_back(&token.block); break;
                case PsTok::Kind::Op:
                    if (!execute(token.op, pending, depth)) return false;
                    break;
            }
        }
        return true;
    }

private:
    bool push(float v) {
        // A full stack fails the push, and the false passes up through every run so the program
        // stops with the stack as it stands.
        if (stack_.size() >= limits::max_ps_stack) return false;
        stack_.push_back(v);
        return true;
    }

    float pop() {
        // An empty stack pops as 0, so an operator short of operands works on zeros: add on an
        // empty stack pushes 0.
        if (stack_.empty()) return 0.0f;
        const float v = stack_.back();
        stack_.pop_back();
        return v;
    }

    static const std::vector<PsTok>* take(std::vector<const std::vector<PsTok>*>& pending) {
        if (pending.empty()) return nullptr;
        const auto* last = pending.back();
        pending.pop_back();
        return last;
    }

    bool execute(std::uint8_t op, std::vector<const std::vector<PsTok>*>& pending, std::size_t depth) {
        switch (op) {
            // The block is taken even when the stack is empty, so a later if cannot pick up this
            // one's block.
            case If: {
                const auto* proc = take(pending);
                if (stack_.empty()) return true;
                const float c = pop();
                if (c != 0.0f && proc != nullptr) return run(*proc, depth + 1);
                return true;
            }
            case Ifelse: {
                // The last block pushed is the else branch and the one before it the true branch;
                // a missing condition counts as false, and a missing branch runs nothing.
                const auto* second = take(pending);
                const auto* first = take(pending);
                const bool c = !stack_.empty() && pop() != 0.0f;
                const auto* branch = c ? first : second;
                return branch == nullptr || run(*branch, depth + 1);
            }
            // On an empty stack dup pushes 0.
            case Dup: return push(stack_.empty() ? 0.0f : stack_.back());
            case Pop: (void)pop(); return true;
            case Exch: {
                const float b = pop();
                const float a = pop();
                return push(b) && push(a);
            }
            // copy n repeats the top n values, fewer when the stack holds fewer: 1 2 3 with 5 copy
            // gives 1 2 3 1 2 3.
            case Copy: return copy(as_integer(pop()));
            case Index: {
                const std::int64_t n = as_integer(pop());
                const auto size = static_cast<std::int64_t>(stack_.size());
                // n counts from the top after its own operand is popped, so 0 index acts as dup;
                // an n outside the stack pushes 0.
                return push(n >= 0 && n < size ? stack_[static_cast<std::size_t>(size - 1 - n)] : 0.0f);
            }
            case Roll: {
                const std::int64_t j = as_integer(pop());
                const std::int64_t n = as_integer(pop());
                if (n > 0 && n <= static_cast<std::int64_t>(stack_.size())) {
                    // j is reduced into 0..n-1, negatives included, and the top n values turn up
                    // by that much: 1 2 3 with 3 1 roll gives 3 1 2, and 3 -1 roll gives 2 3 1; an
                    // n outside 1..size leaves the stack as it was.
                    const std::int64_t shift = ((j % n) + n) % n;
                    const auto first = stack_.end() - n;
                    std::rotate(first, stack_.end() - shift, stack_.end());
                }
                return true;
            }
            default: return push(unary_or_binary(op));
        }
    }

    bool copy(std::int64_t n) {
        if (n < 1) return true;
        const std::size_t count = std::min(static_cast<std::uint64_t>(n), static_cast<std::uint64_t>(stack_.size()));
        // When the copy would pass the stack limit nothing is copied and the program stops.
        if (stack_.size() + count > limits::max_ps_stack) return false;
        const std::size_t from = stack_.size() - count;
        // Indices rather than iterators, since push_back may reallocate stack_.
        for (std::size_t i = 0; i < count; ++i) stack_.push_back(stack_[from + i]);
        return true;
    }

    // Unary operators pop one value; every other op falls through to pop b and then a, so a is the
    // deeper operand: 7 2 sub gives 5.
    float unary_or_binary(std::uint8_t op) {
        switch (op) {
            case Neg: return -pop();
            case Abs: return std::fabs(pop());
            case Sqrt: {
                const float x = pop();
                // A negative argument gives 0 rather than NaN.
                return x >= 0.0f ? std::sqrt(x) : 0.0f;
            }
            // Angles are in degrees and converted to radians: 90 sin gives about 1.
            case Sin: return std::sin(pop() * 0.017453292f);
            case Cos: return std::cos(pop() * 0.017453292f);
            case Ln:
            case Log: {
                const float x = pop();
                // Arguments at or below 1e-9 are raised to it, so 0 ln gives about -20.7 and 0 log
                // gives -9.
                const float safe = x > 1e-9f ? x : 1e-9f;
                return op == Ln ? std::log(safe) : std::log10(safe);
            }
            case Cvi:
            // cvi truncates toward zero like truncate, and the result stays a float.
            case Truncate: return std::trunc(pop());
            case Cvr: return pop();
            case Floor: return std::floor(pop());
            case Ceiling: return std::ceil(pop());
            case Round: return std::round(pop());
            case Not: return pop() == 0.0f ? 1.0f : 0.0f;
            case True: return 1.0f;
            case False: return 0.0f;
            default: break;
        }
        const float b = pop();
        const float a = pop();
        switch (op) {
            case Add: return a + b;
            case Sub: return a - b;
            case Mul: return a * b;
            // Division by zero gives 0.
            case Div: return b == 0.0f ? 0.0f : a / b;
            case Idiv:
            case Mod: {
                const std::int64_t ia = as_integer(a);
                const std::int64_t ib = as_integer(b);
                // Both operands are truncated to integers first; a zero divisor and the one
                // quotient that overflows 64 bits give 0, and mod takes the dividend's sign: -7 2
                // mod gives -1.
                if (ib == 0 || (ia == INT64_MIN && ib == -1)) return 0.0f;
                return static_cast<float>(op == Idiv ? ia / ib : ia % ib);
            }
            case Atan: {
                // a over b acts as y over x, and the result is in degrees within 0..360: 1 0 atan
                // gives 90, 0 -1 atan 180, and -1 0 atan 270.
                float r = std::atan2(a, b) * 57.29578f;
                if (r < 0.0f) r += 360.0f;
                return r;
            }
            case Exp: return std::pow(a, b);
            // Comparisons push 1 for true and 0 for false; if, ifelse and not take any non-zero
            // value as true.
            case Eq: return a == b ? 1.0f : 0.0f;
            case Ne: return a != b ? 1.0f : 0.0f;
            case Gt: return a > b ? 1.0f : 0.0f;
            case Ge: return a >= b ? 1.0f : 0.0f;
            case Lt: return a < b ? 1.0f : 0.0f;
            case Le: return a <= b ? 1.0f : 0.0f;
            // Bitwise operators act on the truncated 64-bit integers, and the result goes back as
            // a float, which holds integers exactly only up to 24 bits.
            case And: return static_cast<float>(as_integer(a) & as_integer(b));
            case Or: return static_cast<float>(as_integer(a) | as_integer(b));
            case Xor: return static_cast<float>(as_integer(a) ^ as_integer(b));
            case Bitshift: {
                const std::int64_t v = as_integer(a);
                const std::int64_t s = as_integer(b);
                // A positive count shifts left through unsigned arithmetic, 64 or more giving 0; a
                // negative one shifts right with the sign kept, capped at 63: 1 3 bitshift gives
                // 8, and -8 -2 bitshift gives -2.
                if (s >= 0)
                    return s >= 64 ? 0.0f
                                   : static_cast<float>(static_cast<std::int64_t>(static_cast<std::uint64_t>(v) << s));
                return static_cast<float>(v >> (s < -63 ? 63 : -s));
            }
            default: return 0.0f;
        }
    }

    Values& stack_;
};

}  // namespace

// Tokenises from pos to the end or, when inner, up to the brace that closes the current block,
// leaving pos just after that brace; a stray } at the outermost level is skipped.
std::vector<PsTok> parse_ps_block(cos::ByteView program, std::size_t& pos, bool inner, std::size_t depth) {
    std::vector<PsTok> out;
    while (pos < program.size()) {
        const std::uint8_t b = program[pos];
        if (separator(b)) {
            ++pos;
        } else if (b == '%') {
            skip_comment(program, pos);
        } else if (b == '{') {
            ++pos;
            PsTok block{PsTok::Kind::Block, 0, 0, {}};
            // Blocks past the depth limit are skipped whole but still kept as empty blocks, so an
            // if or ifelse after them still finds one to take.
            if (depth < limits::max_ps_depth) {
                block.block = parse_ps_block(program, pos, true, depth + 1);
            } else {
                skip_block(program, pos);
            }
            out.push_back(std::move(block));
        } else if (b == '}') {
            ++pos;
            if (inner) return out;
        } else {
            // A word runs up to white space, %, or a brace, so "1{" and "add}" split before the
            // brace.
            const std::size_t start = pos;
            while (pos < program.size() && !ends_word(program[pos])) ++pos;
            add_word(cos::as_text(program.subspan(start, pos - start)), out);
        }
    }
    return out;
}

// The stack is shared with the caller and holds the result, including what is left after a stop at
// the stack limit; run's success flag is not passed on.
void run_ps_depth(const std::vector<PsTok>& tokens, Values& stack, std::size_t depth) {
    Machine(stack).run(tokens, depth);
}

}  // namespace folivant::render::func
