// Tokeniser and object parser over arbitrary bytes: no crash, no hang, the
// lexer always advances, and whatever parses survives writing and re-parsing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cos/object.hpp"
#include "parser/lexer.hpp"
#include "parser/object.hpp"

using namespace folivant;
using cos::object::Object;

namespace {

// Makes each stream's /Length its data length, so that the written form
// delimits the data exactly.
void fix_lengths(Object& o) {
    if (auto* s = o.as_stream()) {
        s->dict.set("Length", static_cast<std::int64_t>(s->data.size()));
        for (auto& e : s->dict) fix_lengths(e.value);
    } else if (auto* d = o.as_dict()) {
        for (auto& e : *d) fix_lengths(e.value);
    } else if (auto* a = o.as_array()) {
        for (auto& v : *a) fix_lengths(v);
    }
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const cos::ByteView input(data, size);

    parser::lexer::Lexer tokens{input};
    for (;;) {
        const std::size_t before = tokens.pos;
        const auto t = tokens.next_token();
        if (!t) break;
        check(tokens.pos > before && tokens.pos <= size);
        (void)t->debug_text();
    }
    check(tokens.pos == size);

    parser::lexer::Lexer lexer{input};
    for (int objects = 0; objects < 64 && !lexer.at_end(); ++objects) {
        const std::size_t before = lexer.pos;
        auto parsed = parser::object::parse_value(lexer);
        if (!parsed) {
            lexer.seek(before);
            if (!lexer.next_token()) break;  // step over the token that failed
            continue;
        }
        check(lexer.pos > before);
        // The written form is stable from the first re-parse on (the first
        // write may still fold forms such as a tiny negative real, "-0").
        fix_lengths(*parsed);
        const cos::Bytes first = parsed->to_bytes();
        parser::lexer::Lexer again{first};
        auto reparsed = parser::object::parse_value(again);
        check(reparsed.has_value());
        const cos::Bytes second = reparsed->to_bytes();
        parser::lexer::Lexer third{second};
        auto stable = parser::object::parse_value(third);
        check(stable.has_value() && stable->to_bytes() == second);
    }
    return 0;
}
