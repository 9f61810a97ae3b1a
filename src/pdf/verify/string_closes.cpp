#include "pdf/verify/string_closes.hpp"

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace folivant::pdf::verify {

std::size_t StringCloses::ask(std::uint64_t at, std::uint64_t depth) {
    questions_.push_back({at, depth});
    return questions_.size() - 1;
}

std::vector<std::optional<std::uint64_t>> StringCloses::resolve(cos::ByteView data) const {
    std::vector<std::optional<std::uint64_t>> out(questions_.size());
    std::vector<std::size_t> order(questions_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return questions_[a].at < questions_[b].at; });

    // The nesting level of parentheses from the start of the file; a
    // string open at `at` with depth d closes where the level first falls
    // d below the level at `at`, which it passes one step at a time.
    std::int64_t level = 0;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> waiting;
    std::size_t next = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        for (; next < order.size() && questions_[order[next]].at <= i; ++next) {
            const Question& q = questions_[order[next]];
            if (q.depth == 0) {
                out[order[next]] = q.at;
                continue;
            }
            waiting[level - static_cast<std::int64_t>(q.depth)].push_back(order[next]);
        }
        const std::uint8_t b = data[i];
        if (b == '\\') {
            // A run of backslashes pairs up; an odd one takes the byte after it.
            std::size_t run = i;
            while (run < data.size() && data[run] == '\\') ++run;
            i = (run - i) % 2 == 1 ? run : run - 1;
        } else if (b == '(') {
            ++level;
        } else if (b == ')') {
            --level;
            if (const auto found = waiting.find(level); found != waiting.end()) {
                for (const std::size_t q : found->second) out[q] = i + 1;
                waiting.erase(found);
            }
        }
    }
    return out;
}

}  // namespace folivant::pdf::verify
