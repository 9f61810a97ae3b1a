#pragma once
// The paragraphs the document benchmarks set: 120 words each, in an order
// that repeats only after a while, so lines break differently on every page.

#include <cstddef>
#include <iterator>
#include <string>

namespace bench_text {

inline const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline std::string paragraph_text(std::size_t seed) {
    static const char* const kWords[] = {"office", "fifty",     "affine", "the",    "document",
                                         "of",     "paragraph", "line",   "flows",  "across",
                                         "page",   "final",     "with",   "and",    "in",
                                         "ligature", "text",    "shaped"};
    std::string text;
    std::size_t state = seed * 2654435761u + 1;
    for (int i = 0; i < 120; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        if (!text.empty()) text += ' ';
        text += kWords[(state >> 33) % std::size(kWords)];
    }
    return text;
}

}  // namespace bench_text
