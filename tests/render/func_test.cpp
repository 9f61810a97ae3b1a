// PDF functions: the four types and arrays of functions, evaluated in
// single precision, with the limits that keep hostile ones bounded.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/func.hpp"
#include "render_fixture.hpp"

namespace {

using namespace fvtest;
using folivant::render::func::Function;
using folivant::render::func::Values;

folivant::parser::reader::PdfReader empty_reader;

Values eval(const Object& object, Values inputs) { return Function::parse(empty_reader, object)->eval(inputs); }

Dict exponential(Array c0, Array c1, double n) {
    return Dict()
        .with("FunctionType", 2)
        .with("Domain", Array{0, 1})
        .with("C0", std::move(c0))
        .with("C1", std::move(c1))
        .with("N", n);
}

Object postscript(const std::string& program, int inputs = 1, int outputs = 1) {
    Array domain;
    Array range;
    for (int i = 0; i < inputs; ++i) domain.insert(domain.end(), {Object(-100000), Object(100000)});
    for (int i = 0; i < outputs; ++i) range.insert(range.end(), {Object(-100000), Object(100000)});
    return stream_object(Dict().with("FunctionType", 4).with("Domain", domain).with("Range", range), program);
}

// The whole stack a program leaves, read through as many range pairs.
Values run_program(const std::string& program, Values inputs, int outputs = 1) {
    return eval(postscript(program, static_cast<int>(inputs.size()), outputs), inputs);
}

void expect_values(const Values& got, const Values& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << "output " << i;
}

TEST(Functions, Exponential) {
    const Object f(exponential(Array{0, 0, 0}, Array{1, 0, 0}, 2));
    expect_values(eval(f, {0.5f}), {0.25f, 0, 0});
    expect_values(eval(f, {3}), {1, 0, 0});  // clamped to the domain
    const Object bare(Dict().with("FunctionType", 2).with("N", 3));
    expect_values(eval(bare, {0.5f}), {0.125f});
}

TEST(Functions, StitchingAndArrays) {
    const Array parts{Object(exponential(Array{0}, Array{1}, 1)), Object(exponential(Array{10}, Array{20}, 1))};
    const Object stitched(Dict()
                              .with("FunctionType", 3)
                              .with("Domain", Array{0, 1})
                              .with("Functions", parts)
                              .with("Bounds", Array{0.5})
                              .with("Encode", Array{0, 1, 0, 1}));
    expect_values(eval(stitched, {0.5f}), {10});     // second function at 0
    expect_values(eval(stitched, {0.25f}), {0.5f});  // first function at 0.5

    const Array three{Object(exponential(Array{0}, Array{1}, 1)), Object(exponential(Array{1}, Array{0}, 1)),
                      Object(exponential(Array{5}, Array{5}, 1))};
    expect_values(eval(Object(three), {0.25f}), {0.25f, 0.75f, 5});
    const Array one{Object(exponential(Array{0}, Array{2}, 1))};
    expect_values(eval(Object(one), {3}), {2});  // clamped to 0..1 first
}

TEST(Functions, Sampled) {
    const auto sampled = [](const std::string& samples, int bits, Array decode) {
        Dict d = Dict()
                     .with("FunctionType", 0)
                     .with("Domain", Array{0, 1})
                     .with("Range", Array{0, 1})
                     .with("Size", Array{2})
                     .with("BitsPerSample", bits);
        if (!decode.empty()) d.set("Decode", std::move(decode));
        return stream_object(std::move(d), samples);
    };
    const std::string ramp("\x00\xff", 2);
    expect_values(eval(sampled(ramp, 8, {}), {0.25f}), {0.25f});
    expect_values(eval(sampled(ramp, 8, Array{1, 0}), {0.25f}), {0.75f});
    expect_values(eval(sampled(std::string(1, '\x00'), 8, {}), {1}), {0});  // the missing sample reads 0
    expect_values(eval(sampled("\xf0", 4, {}), {0}), {1});
    expect_values(eval(sampled("\xf0", 4, {}), {1}), {0});
    // Depths outside 1..32 read every sample as 0.
    expect_values(eval(sampled("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 40, {}), {1}), {0});
    // Two inputs, bilinear: samples 0 255 / 255 0 at the centre give 0.5.
    const Object grid = stream_object(Dict()
                                          .with("FunctionType", 0)
                                          .with("Domain", Array{0, 1, 0, 1})
                                          .with("Range", Array{0, 1})
                                          .with("Size", Array{2, 2})
                                          .with("BitsPerSample", 8),
                                      std::string("\x00\xff\xff\x00", 4));
    expect_values(eval(grid, {0.5f, 0.5f}), {0.5f});
    expect_values(eval(grid, {1, 0}), {1});
}

TEST(Functions, CalculatorOperators) {
    struct Case {
        const char* program;
        Values inputs;
        Values stack;  // what is left, bottom to top
    };
    const std::vector<Case> cases = {
        {"{ 2 3 add }", {0}, {0, 5}},
        {"{ add }", {1}, {1}},
        {"{ 1 0 div }", {0}, {0, 0}},
        {"{ 3 2 idiv }", {0}, {0, 1}},
        {"{ -7 2 mod }", {0}, {0, -1}},
        {"{ 0 1 atan }", {0}, {0, 0}},
        {"{ 1 0 atan }", {0}, {0, 90}},
        {"{ -1 0 atan }", {0}, {0, 270}},
        {"{ pop 1 2 3 3 1 roll }", {0}, {3, 1, 2}},
        {"{ pop 1 2 3 2 copy }", {0}, {1, 2, 3, 2, 3}},
        {"{ 5 index }", {7}, {7, 0}},
        {"{ pop 2.5 round }", {0}, {3}},
        {"{ pop -2.5 round }", {0}, {-3}},
        {"{ pop 1 { 7 } if }", {0}, {7}},
        {"{ pop 0 { 7 } { 8 } ifelse }", {0}, {8}},
        {"{ pop 4 not }", {0}, {0}},
        {"{ pop 1 3 bitshift -8 -2 bitshift }", {0}, {8, -2}},
        {"{ 90 sin exch 0 cos }", {0}, {1, 0, 1}},
        {"{ pop 2 10 exp 100 log }", {0}, {1024, 2}},
        {"{ pop 1 2 lt 3 3 ne true false xor }", {0}, {1, 0, 1}},
        {"{ pop 16 sqrt -4 sqrt 2.7 cvi -2.5 floor }", {0}, {4, 0, 2, -3}},
        {"% comment { 9 }\n{ pop 6 unknownword }", {0}, {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        expect_values(run_program(c.program, c.inputs, static_cast<int>(c.stack.size())), c.stack);
    }
}

TEST(Functions, CalculatorProgramShapeAndClamping) {
    // Without braces the program is its first token alone.
    expect_values(run_program("2 3 add", {0}, 2), {0, 2});
    // Range clamps; Domain clamps; only as many inputs as domain pairs.
    const Object ranged = stream_object(
        Dict().with("FunctionType", 4).with("Domain", Array{0, 1}).with("Range", Array{0, 1}), "{ 0.7 add }");
    expect_values(eval(ranged, {1}), {1});
    const Object identity_program = stream_object(
        Dict().with("FunctionType", 4).with("Domain", Array{0, 1}).with("Range", Array{-10, 10, -10, 10}), "{ }");
    expect_values(eval(identity_program, {5, 3}), {1});
}

TEST(Functions, HostileInputIsBounded) {
    // Procedures nested 101 deep: the innermost is empty and does nothing.
    const auto nested = [](int levels) {
        std::string program = "{ pop ";
        for (int i = 1; i < levels; ++i) program += "true { ";
        program += "5";
        for (int i = 1; i < levels; ++i) program += " } if";
        return program + " }";
    };
    expect_values(run_program(nested(100), {0}), {5});
    expect_values(run_program(nested(101), {0}), {});

    // copy doubling the stack stops at the stack limit instead of
    // exhausting memory.
    std::string doubling = "{ ";
    for (int i = 0; i < 64; ++i) doubling += "dup 1 add 100000 copy ";
    doubling += "}";
    const Values out = run_program(doubling, {1}, 1);
    ASSERT_EQ(out.size(), 1u);

    // A stitching function whose Functions array holds itself stops
    // nesting and evaluates.
    folivant::parser::reader::PdfReader reader;
    reader.objects[7] = Object(Dict()
                                   .with("FunctionType", 3)
                                   .with("Domain", Array{0, 1})
                                   .with("Functions", Array{Object(folivant::cos::object::Reference{7, 0})})
                                   .with("Bounds", Array{})
                                   .with("Encode", Array{0, 1}));
    const auto looped = Function::parse(reader, Object(folivant::cos::object::Reference{7, 0}));
    EXPECT_EQ(looped->eval(std::vector<float>{0.5f}).size(), 1u);

    // A cache parses a referenced function once, and what it hands back
    // again still counts against the budget: a function shared 200 times
    // by each of 200 arrays does not evaluate 40,000 times.
    using folivant::cos::object::Reference;
    reader.objects[11] = Object(Dict().with("FunctionType", 2).with("C0", Array{0}).with("C1", Array{1}));
    reader.objects[12] = Object(Array(200, Object(Reference{11, 0})));
    reader.objects[13] = Object(Array(200, Object(Reference{12, 0})));
    folivant::render::func::FunctionCache cache;
    EXPECT_EQ(Function::parse(reader, Object(Reference{11, 0}), &cache),
              Function::parse(reader, Object(Reference{11, 0}), &cache));
    const auto wide = Function::parse(reader, Object(Reference{13, 0}), &cache);
    EXPECT_LE(wide->eval(std::vector<float>{0.5f}).size(), folivant::render::func::limits::max_nodes);

    // Anything that is not a function passes its inputs through.
    expect_values(eval(Object(Name("Identity")), {0.3f, 0.6f}), {0.3f, 0.6f});
    expect_values(eval(Object(Dict().with("FunctionType", 9)), {0.3f}), {0.3f});
}

}  // namespace
