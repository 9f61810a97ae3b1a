// Random objects, serialised and parsed back, give equal objects.

#include <gtest/gtest.h>

#include <charconv>
#include <limits>
#include <random>
#include <string>

#include "cos/object.hpp"
#include "parser/object.hpp"

using namespace folivant;
using namespace folivant::cos::object;
using parser::lexer::Lexer;

namespace {

// Builds random objects from a seeded 64-bit Mersenne Twister, so one seed always yields the same
// sequence of objects and a failing case can be replayed.
class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    Object object(int depth) {
        // Depth rises by one per container level. From depth 4 only the seven scalar kinds (0 to
        // 6) can be drawn, so the nesting stays bounded.
        const int kinds = depth >= 4 ? 7 : 10;  // no containers past depth 4
        switch (pick(kinds)) {
            case 0: return Object();
            case 1: return Object(pick(2) == 1);
            case 2: return Object(integer());
            case 3: return Object(real());
            case 4: return Object(Name(bytes(8)));
            case 5: return Object(PdfString(bytes(24), false));
            // Both fields take the low bits of a full 64-bit draw, so any number and generation
            // can appear, zero included.
            case 6: return Object(Reference{static_cast<std::uint32_t>(rng_()), static_cast<std::uint16_t>(rng_())});
            case 7: {
                Array a;
                for (int i = pick(6); i > 0; --i) a.push_back(object(depth + 1));
                return Object(std::move(a));
            }
            case 8: return Object(dict(depth));
            default: {
                Stream s{dict(depth), {}};
                const std::string data = stream_data();
                s.data.assign(data.begin(), data.end());
                // A right length makes the data exact, whatever they hold.
                s.dict.set("Length", static_cast<std::int64_t>(s.data.size()));
                return Object(std::move(s));
            }
        }
    }

private:
    // Uniform over 0 to n-1; n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    std::int64_t integer() {
        // Case 3 casts an unsigned 64-bit draw, so about half of those values come out negative.
        switch (pick(4)) {
            case 0: return std::numeric_limits<std::int64_t>::min();
            case 1: return std::numeric_limits<std::int64_t>::max();
            case 2: return pick(2001) - 1000;
            default: return static_cast<std::int64_t>(rng_());
        }
    }

    // A real with a fractional part that its written form keeps exactly: at
    // most six decimals, read from text as the parser will read it.
    double real() {
        std::string text = pick(2) ? "-" : "";
        text += std::to_string(pick(1000000000));
        text += '.';
        for (int i = pick(6); i > 0; --i) text += static_cast<char>('0' + pick(10));
        // The last decimal is 1 to 9 and follows 0 to 5 others, giving 1 to 6 decimals with no
        // trailing zero, e.g. "-42.071".
        text += static_cast<char>('1' + pick(9));
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    }

    std::string bytes(int max) {
        std::string out;
        // The length runs from 0 to max, so empty names and strings are produced too.
        for (int i = pick(max + 1); i > 0; --i) {
            // Mostly the troublesome bytes: delimiters, '#', '\', controls, high bytes.
            static constexpr char special[] = "()<>[]{}/%#\\ \t\r\n\f\0\x7F\x80\xFF";
            // The minus one drops only the literal's terminating NUL; the embedded "\0" stays
            // among the picks. One byte in three comes from this set.
            out += pick(3) == 0 ? special[pick(sizeof special - 1)] : static_cast<char>(pick(256));
        }
        return out;
    }

    Dict dict(int depth) {
        Dict d;
        // Random keys can collide or spell "Length", which the next line removes.
        for (int i = pick(6); i > 0; --i) d.set(Name(bytes(6)), object(depth + 1));
        d.remove("Length");  // streams set their own
        return d;
    }

    std::string stream_data() {
        std::string data = bytes(40);
        // In a third of cases the data hold a fake endstream keyword, which only the exact /Length
        // lets the parser read past.
        if (pick(3) == 0) data += "\nendstream\r\n";
        return data;
    }

    std::mt19937_64 rng_;
};

}  // namespace

TEST(RoundTrip, RandomObjects) {
    Generator gen(20240611);
    for (int i = 0; i < 3000; ++i) {
        const Object original = gen.object(0);
        const cos::Bytes written = original.to_bytes();
        // Parsing must consume the written form exactly: a token left over would mean to_bytes
        // wrote more than one value.
        Lexer lexer{written};
        const auto parsed = parser::object::parse_value(lexer);
        ASSERT_TRUE(parsed.has_value()) << parsed.error().message() << "\n"
                                        << std::string(written.begin(), written.end());
        EXPECT_EQ(*parsed, original) << std::string(written.begin(), written.end());
        EXPECT_FALSE(lexer.next_token().has_value());
    }
}

TEST(RoundTrip, ObjectsInSequence) {
    // Objects written one after another parse one after another, the way
    // an object stream or a content stream holds them.
    Generator gen(7);
    std::vector<Object> originals;
    cos::Bytes written;
    for (int i = 0; i < 500; ++i) {
        // Starting at depth 1 gives one nesting level fewer than the first test.
        originals.push_back(gen.object(1));
        originals.back().write_to(written);
        // Alternating space and newline separators check that either kind of separator ends a
        // value.
        written.push_back(i % 2 ? '\n' : ' ');
    }
    Lexer lexer{written};
    for (const auto& original : originals) {
        const auto parsed = parser::object::parse_value(lexer);
        ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
        EXPECT_EQ(*parsed, original);
    }
    EXPECT_FALSE(lexer.next_token().has_value());
}
