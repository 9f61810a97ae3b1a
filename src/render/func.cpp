/*
 * Builds PDF function trees from COS objects and evaluates them. A Parser walks one top-level
 * object, resolving references, turning each function type into a Function variant and charging
 * every function it returns, reused cached ones included, against a node budget so depth and size
 * stay bounded; unusable entries become Identity. Evaluation dispatches on the variant: sampled
 * functions interpolate packed samples, exponential ones blend C0 and C1, stitching ones pick a
 * subdomain or concatenate an array's outputs, and calculator programs run on a clamped operand
 * stack.
 */
#include "render/func.hpp"

#include <algorithm>
#include <cmath>

#include "render/numbers.hpp"

namespace folivant::render::func {

namespace {

// The tokens of a calculator program, nested procedures included (their
// nesting is bounded by the parser).
std::size_t count_tokens(const std::vector<PsTok>& tokens) {
    // Each token counts once, and a block also adds everything inside it; for example, a program
    // of 3 tokens whose one block holds 4 gives 7.
    std::size_t n = tokens.size();
    for (const PsTok& t : tokens) {
        if (t.kind == PsTok::Kind::Block) n += count_tokens(t.block);
    }
    return n;
}

using cos::object::Dict;
using cos::object::Object;

// Parses one top-level function object, counting the functions it holds.
class Parser {
public:
    Parser(const parser::reader::PdfReader& reader, FunctionCache* cache) : reader_(reader), cache_(cache) {}

    std::shared_ptr<const Function> parse(const Object& object, std::size_t depth) {
        // Every function handed back counts, Identity in place of one too
        // deep or over the budget included, so no list grows past the budget.
        if (nodes_ >= limits::max_nodes) return identity();
        // The too-deep function still costs a node, so a deep chain also drains the budget.
        if (depth >= limits::max_depth) {
            ++nodes_;
            return identity();
        }
        const auto ref = object.as_reference();
        if (ref && cache_ != nullptr) {
            const auto found = cache_->entries.find(ref->num);
            if (found != cache_->entries.end()) {
                // A reused function costs its whole stored count; for example, with 250 nodes used
                // and an entry of 10 the total would be 260, so the budget is marked spent and
                // every later call in this parse also gets Identity.
                if (nodes_ + found->second.nodes > limits::max_nodes) {
                    nodes_ = limits::max_nodes;
                    return identity();
                }
                nodes_ += found->second.nodes;
                return found->second.function;
            }
        }
        // The node is charged before building, so nested functions see it, and nodes_ minus before
        // afterwards counts this function with everything inside it; a stitching function of 3
        // children stores 4.
        const std::size_t before = nodes_++;
        auto function = std::make_shared<const Function>(build(reader_.resolve(object), depth));
        // The entry is stored only after building, so a function that refers back to itself is
        // parsed again on each pass until the depth limit turns the cycle into Identity.
        if (ref && cache_ != nullptr)
            cache_->entries.emplace(ref->num, FunctionCache::Entry{function, nodes_ - before});
        return function;
    }

private:
    static std::shared_ptr<const Function> identity() { return std::make_shared<const Function>(); }

    Function build(const Object& resolved, std::size_t depth) {
        // A bare array becomes a Stitching with no bounds or encode, which eval_stitching treats
        // as a concatenation of its members' outputs when it holds other than one function.
        if (const auto* array = resolved.as_array()) {
            Function::Stitching all;
            all.functions = parse_all(*array, depth);
            return {std::move(all)};
        }
        const Dict* dict = resolved.dict_like();
        // The default Function holds Identity, so anything that is not a dictionary or stream, or
        // has no usable FunctionType, passes inputs through.
        if (dict == nullptr) return {};
        const auto type = integer_of(dict->get("FunctionType"));
        if (!type) return {};
        switch (*type) {
            case 0: return {sampled(*dict, resolved.as_stream())};
            case 2: return {exponential(*dict)};
            case 3: return {stitching(*dict, depth)};
            case 4: return {postscript(*dict, resolved.as_stream())};
            default: return {};
        }
    }

    std::vector<std::shared_ptr<const Function>> parse_all(const cos::object::Array& array, std::size_t depth) {
        std::vector<std::shared_ptr<const Function>> functions;
        // The reservation is capped because the loop can never add more than the node budget.
        functions.reserve(std::min(array.size(), limits::max_nodes));
        for (const Object& element : array) {
            if (nodes_ >= limits::max_nodes) break;
            functions.push_back(parse(element, depth + 1));
        }
        return functions;
    }

    cos::Bytes data_of(const cos::object::Stream* stream) const {
        // A missing stream or one that cannot be read within the byte limit gives no samples or
        // program text, not a failure.
        if (stream == nullptr) return {};
        auto data = reader_.stream_data(*stream, limits::max_stream_bytes);
        return data ? std::move(*data) : cos::Bytes{};
    }

    Function::Sampled sampled(const Dict& dict, const cos::object::Stream* stream) const {
        Function::Sampled f;
        f.domain = pairs(dict.get("Domain"));
        f.range = pairs(dict.get("Range"));
        if (const auto sizes = floats(dict.get("Size"))) {
            for (const float s : *sizes) {
                if (f.size.size() == limits::max_arity) break;
                // Sizes below 1 or NaN become 1, fractions truncate and huge values saturate; for
                // example Size [0 2.7 NaN] gives 1, 2, 1.
                const float raised = std::isnan(s) ? 1.0f : std::max(s, 1.0f);
                f.size.push_back(raised >= 4294967295.0f ? UINT32_MAX : static_cast<std::uint32_t>(raised));
            }
        }
        f.bits_per_sample = integer_of(dict.get("BitsPerSample")).value_or(8);
        f.encode = pairs(dict.get("Encode"));
        // Without one Encode pair per input, each input maps onto its whole sample range, 0 to
        // size minus 1.
        if (f.encode.size() != f.size.size()) {
            f.encode.clear();
            for (const auto s : f.size) f.encode.emplace_back(0.0f, static_cast<float>(s - 1));
        }
        f.decode = pairs(dict.get("Decode"));
        // Without one Decode pair per output, Decode falls back to Range.
        if (f.decode.size() != f.range.size()) f.decode = f.range;
        f.samples = data_of(stream);
        return f;
    }

    static Pair domain_pair(const Dict& dict) {
        // Only the first two numbers count; a missing, short or non-numeric Domain gives 0 to 1.
        const auto* array = dict.get("Domain") != nullptr ? dict.get("Domain")->as_array() : nullptr;
        if (array != nullptr && array->size() >= 2) {
            const auto a = float_of(&(*array)[0]);
            const auto b = float_of(&(*array)[1]);
            if (a && b) return {*a, *b};
        }
        return {0.0f, 1.0f};
    }

    static Values capped(Values values) {
        if (values.size() > limits::max_arity) values.resize(limits::max_arity);
        return values;
    }

    static Function::Exponential exponential(const Dict& dict) {
        Function::Exponential f;
        f.domain = domain_pair(dict);
        f.c0 = capped(floats(dict.get("C0")).value_or(Values{0.0f}));
        f.c1 = capped(floats(dict.get("C1")).value_or(Values{1.0f}));
        // With the defaults C0 [0], C1 [1] and N 1, the function returns its clamped input.
        f.n = float_of(dict.get("N")).value_or(1.0f);
        return f;
    }

    Function::Stitching stitching(const Dict& dict, std::size_t depth) {
        Function::Stitching f;
        f.domain = domain_pair(dict);
        if (const Object* functions = dict.get("Functions")) {
            // Functions may itself be a reference, so it is resolved before reading its array.
            if (const auto* array = reader_.resolve(*functions).as_array()) f.functions = parse_all(*array, depth);
        }
        f.bounds = floats(dict.get("Bounds")).value_or(Values{});
        // Bounds beyond the node budget could never select a parsed function, so the list is cut
        // there.
        if (f.bounds.size() > limits::max_nodes) f.bounds.resize(limits::max_nodes);
        f.encode = pairs(dict.get("Encode"));
        return f;
    }

    Function::PostScript postscript(const Dict& dict, const cos::object::Stream* stream) const {
        Function::PostScript f;
        f.domain = pairs(dict.get("Domain"));
        f.range = pairs(dict.get("Range"));
        const cos::Bytes text = data_of(stream);
        std::size_t pos = 0;
        // The program text is read from the start; a program wrapped in one outer brace pair
        // yields a single Block, whose contents become the program, and otherwise only the first
        // token is kept.
        auto tokens = parse_ps_block(text, pos, false, 0);
        if (!tokens.empty()) {
            if (tokens.front().kind == PsTok::Kind::Block) {
                f.program = std::move(tokens.front().block);
            } else {
                f.program.push_back(std::move(tokens.front()));
            }
        }
        // The total feeds cost(), nested procedures included.
        f.tokens = count_tokens(f.program);
        return f;
    }

    const parser::reader::PdfReader& reader_;
    FunctionCache* cache_;
    std::size_t nodes_ = 0;
};

// The `bits`-wide value starting at bit `bit` of `data`, most significant
// bit first; bits beyond the data read as 0.
std::uint64_t read_bits(const cos::Bytes& data, unsigned __int128 bit, unsigned bits) {
    std::uint64_t value = 0;
    const unsigned __int128 total = static_cast<unsigned __int128>(data.size()) * 8;
    // Byte-aligned 8-bit samples are read as whole bytes; otherwise bits are taken one at a time,
    // most significant first. For example, 4 bits at bit 12 of bytes AB CD read the low half of
    // CD, giving 0xD.
    if (bits == 8 && bit % 8 == 0) return bit < total ? data[static_cast<std::size_t>(bit / 8)] : 0;
    for (unsigned i = 0; i < bits; ++i, ++bit) {
        value <<= 1;
        if (bit < total)
            value |= (data[static_cast<std::size_t>(bit / 8)] >> (7 - static_cast<unsigned>(bit % 8))) & 1u;
    }
    return value;
}

Values eval_sampled(const Function::Sampled& f, std::span<const float> inputs) {
    const std::size_t m = f.size.size();
    const std::size_t k = f.range.size();
    // Without sizes or a range there is nothing to interpolate; the result still has one zero per
    // Range pair.
    if (m == 0 || k == 0) return Values(k, 0.0f);

    std::vector<std::uint32_t> lower(m);
    Values fraction(m);
    for (std::size_t i = 0; i < m; ++i) {
        const float x = i < inputs.size() ? inputs[i] : 0.0f;
        const Pair d = i < f.domain.size() ? f.domain[i] : Pair{0.0f, 1.0f};
        const float top = static_cast<float>(f.size[i] - 1);
        const Pair e = i < f.encode.size() ? f.encode[i] : Pair{0.0f, top};
        float encoded = e.first;
        // A Domain narrower than 1e-9 would divide by almost zero, so the input maps to the Encode
        // start instead.
        if (std::fabs(d.second - d.first) >= 1e-9f) {
            const float cx = clamp_between(x, d.first, d.second);
            encoded = e.first + (e.second - e.first) * (cx - d.first) / (d.second - d.first);
        }
        if (std::isnan(encoded)) encoded = 0.0f;
        encoded = std::clamp(encoded, 0.0f, top);
        const float fl = std::floor(encoded);
        // The integer part selects the lower sample and the fraction weights the neighbour above;
        // encoded 2.25 gives sample 2 with fraction 0.25.
        lower[i] = static_cast<std::uint32_t>(fl);
        fraction[i] = encoded - fl;
    }

    // Inputs beyond the eighth always take their lower sample.
    const std::size_t interpolated = std::min<std::size_t>(m, 8);
    float rest = 1.0f;
    unsigned __int128 rest_position = 0;
    unsigned __int128 stride = 1;
    std::vector<unsigned __int128> strides(m);
    // Samples are laid out with the first input varying fastest: for Size [2 3] the strides are 1
    // and 2, so indices (1, 2) land at sample 5.
    for (std::size_t i = 0; i < m; ++i) {
        strides[i] = stride;
        if (i >= interpolated) {
            rest *= 1.0f - fraction[i];
            rest_position += static_cast<unsigned __int128>(lower[i]) * stride;
        }
        // Sizes are at most 2^32 and there are at most 32 of them; once the
        // stride passes every possible bit position its exact value no
        // longer matters.
        stride = std::min<unsigned __int128>(stride * f.size[i], static_cast<unsigned __int128>(1) << 64);
    }

    const bool readable = f.bits_per_sample >= 1 && f.bits_per_sample <= 32;
    const auto bps = static_cast<unsigned>(readable ? f.bits_per_sample : 0);
    // Samples are normalised to 0 to 1 by the largest value the width can hold, for example 255
    // for 8 bits.
    const float scale = readable ? static_cast<float>((std::uint64_t{1} << bps) - 1) : 1.0f;
    Values acc(k, 0.0f);
    // Each bit of corner chooses the lower or upper sample for one interpolated input, so 2 inputs
    // visit 4 corners whose weights are products of the fractions.
    for (std::uint32_t corner = 0; corner < (1u << interpolated); ++corner) {
        float weight = rest;
        unsigned __int128 position = rest_position;
        for (std::size_t i = 0; i < interpolated; ++i) {
            const bool upper = (corner >> i) & 1u;
            std::uint32_t index = lower[i];
            // On the last sample of an input the upper corner stays on that sample.
            if (upper && index + 1 <= f.size[i] - 1) ++index;
            weight *= upper ? fraction[i] : 1.0f - fraction[i];
            position += static_cast<unsigned __int128>(index) * strides[i];
        }
        // Corners with no weight skip the sample reads; unreadable widths leave every sum at 0, so
        // each output is its Decode start.
        if (weight == 0.0f || !readable) continue;
        for (std::size_t j = 0; j < k; ++j) {
            // The bit offset of output j of a sample is (position times outputs plus j) times the
            // width, kept in 128 bits since it can pass 64.
            const unsigned __int128 bit = (position * k + j) * bps;
            acc[j] += static_cast<float>(read_bits(f.samples, bit, bps)) / scale * weight;
        }
    }
    Values out(k);
    for (std::size_t j = 0; j < k; ++j) {
        const Pair d = j < f.decode.size() ? f.decode[j] : Pair{0.0f, 1.0f};
        // Decode maps the 0 to 1 sum onto each output's pair.
        out[j] = d.first + (d.second - d.first) * acc[j];
    }
    return out;
}

Values eval_exponential(const Function::Exponential& f, std::span<const float> inputs) {
    const float x = clamp_between(inputs.empty() ? 0.0f : inputs[0], f.domain.first, f.domain.second);
    // For example, N 2 at input 0.5 gives a weight of 0.25, so C0 [0] and C1 [1] yield 0.25.
    const float w = std::pow(x, f.n);
    // The output has as many entries as the longer of C0 and C1, the shorter one reading as 0
    // beyond its end.
    const std::size_t count = std::max(f.c0.size(), f.c1.size());
    Values out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const float a = i < f.c0.size() ? f.c0[i] : 0.0f;
        const float b = i < f.c1.size() ? f.c1[i] : 0.0f;
        out[i] = a + w * (b - a);
    }
    return out;
}

Values eval_stitching(const Function::Stitching& f, std::span<const float> inputs) {
    // This is the shape build gives a bare array: each member runs on the same inputs and the
    // outputs are joined in order.
    if (f.bounds.empty() && f.encode.empty() && f.functions.size() != 1) {
        Values out;
        for (const auto& g : f.functions) {
            const Values part = g->eval(inputs);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }
    const float x = clamp_between(inputs.empty() ? 0.0f : inputs[0], f.domain.first, f.domain.second);
    std::size_t s = 0;
    if (!std::isnan(x)) {
        s = f.bounds.size();
        for (std::size_t i = 0; i < f.bounds.size(); ++i) {
            // The first bound above x picks the subdomain, so x equal to a bound belongs to the
            // right one; with Domain [0 1] and Bounds [0.5], x 0.5 picks subdomain 1, from 0.5 to
            // 1.
            if (f.bounds[i] > x) {
                s = i;
                break;
            }
        }
    }
    // A NaN input stays on the first subdomain.
    const float start = s == 0 ? f.domain.first : f.bounds[s - 1];
    const float end = s == f.bounds.size() ? f.domain.second : f.bounds[s];
    const Pair e = s < f.encode.size() ? f.encode[s] : Pair{0.0f, 1.0f};
    float value = e.first;
    if (std::fabs(end - start) >= 1e-9f) value = e.first + (e.second - e.first) * (x - start) / (end - start);
    // With no function for the chosen subdomain, the encoded value itself is the single output.
    if (s >= f.functions.size()) return Values{value};
    const float one[1] = {value};
    return f.functions[s]->eval(one);
}

Values eval_postscript(const Function::PostScript& f, std::span<const float> inputs) {
    Values stack;
    // Inputs without a Domain pair are not pushed.
    const std::size_t n = std::min(inputs.size(), f.domain.size());
    stack.reserve(n + 16);
    for (std::size_t i = 0; i < n; ++i)
        stack.push_back(clamp_between(inputs[i], f.domain[i].first, f.domain[i].second));
    run_ps_depth(f.program, stack, 0);
    const std::size_t r = f.range.size();
    const std::size_t count = std::min(r, stack.size());
    // The top Range-count stack entries are the outputs, in stack order; a stack shorter than
    // Range gives fewer outputs.
    Values out(stack.end() - static_cast<std::ptrdiff_t>(count), stack.end());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = clamp_between(out[i], f.range[i].first, f.range[i].second);
    return out;
}

}  // namespace

std::vector<Pair> pairs(const Object* object) {
    std::vector<Pair> out;
    const auto* array = object != nullptr ? object->as_array() : nullptr;
    if (array == nullptr) return out;
    // The condition stops before a lone last element and once max_list pairs are kept.
    for (std::size_t i = 0; i + 1 < array->size() && out.size() < limits::max_list; i += 2) {
        const auto a = float_of(&(*array)[i]);
        const auto b = float_of(&(*array)[i + 1]);
        if (a && b) out.emplace_back(*a, *b);
    }
    return out;
}

std::optional<Values> floats(const Object* object) {
    const auto* array = object != nullptr ? object->as_array() : nullptr;
    if (array == nullptr) return std::nullopt;
    Values out;
    out.reserve(array->size());
    // Non-numbers are dropped, so later numbers move down a position.
    for (const Object& element : *array) {
        if (const auto v = float_of(&element)) out.push_back(*v);
    }
    return out;
}

std::shared_ptr<const Function> Function::parse(const parser::reader::PdfReader& reader, const Object& object,
                                                FunctionCache* cache) {
    // A new Parser per call gives every top-level object its own node budget, while the cache may
    // span calls.
    return Parser(reader, cache).parse(object, 0);
}

std::size_t Function::cost() const {
    struct Steps {
        std::size_t operator()(const Identity&) const { return 1; }
        std::size_t operator()(const Sampled& f) const { return 1 + f.size.size() + f.range.size(); }
        std::size_t operator()(const Exponential& f) const { return 1 + f.c0.size(); }
        std::size_t operator()(const Stitching& f) const {
            std::size_t most = 0;
            // The costliest part plus one is charged; an empty part counts 1. For example, a
            // 10-token program beside an exponential with three C0 entries gives 1 + max(11, 4) =
            // 12.
            for (const auto& part : f.functions) most = std::max(most, part ? part->cost() : 1);
            return 1 + most;
        }
        std::size_t operator()(const PostScript& f) const { return 1 + f.tokens; }
    };
    return std::visit(Steps{}, value);
}

Values Function::eval(std::span<const float> inputs) const {
    return std::visit(
        [&](const auto& f) -> Values {
            using F = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<F, Identity>) {
                // Identity copies its inputs unchanged, whatever their number.
                return Values(inputs.begin(), inputs.end());
            } else if constexpr (std::is_same_v<F, Sampled>) {
                return eval_sampled(f, inputs);
            } else if constexpr (std::is_same_v<F, Exponential>) {
                return eval_exponential(f, inputs);
            } else if constexpr (std::is_same_v<F, Stitching>) {
                return eval_stitching(f, inputs);
            } else {
                return eval_postscript(f, inputs);
            }
        },
        value);
}

}  // namespace folivant::render::func
