#include "pdf/verify/string_closes.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <unordered_map>

namespace folivant::pdf::verify {

namespace {

constexpr std::uint64_t stretch = 4096;

// Steps the walk at `i`, where it stands at `level`: a run of backslashes
// pairs up, an odd one taking the byte after it; `(` and `)` move the
// level. `i` is left on the last byte the step took. A run is looked at
// up to `end` only, where the walk stops: it moves no level, and each
// walk through a stretch would otherwise pay for all of a long run.
void step(cos::ByteView data, std::size_t& i, std::size_t end, std::int64_t& level) {
    const std::uint8_t b = data[i];
    if (b == '\\') {
        std::size_t run = i;
        while (run < end && data[run] == '\\') ++run;
        i = (run - i) % 2 == 1 ? std::min(run, data.size() - 1) : run - 1;
    } else if (b == '(') {
        ++level;
    } else if (b == ')') {
        --level;
    }
}

}  // namespace

std::size_t StringCloses::ask(std::uint64_t at, std::uint64_t depth) {
    questions_.push_back({at, depth});
    return questions_.size() - 1;
}

std::vector<std::optional<std::uint64_t>> StringCloses::resolve() {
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
    stretches_.clear();
    for (std::size_t i = 0; i < data_.size(); ++i) {
        while (stretches_.size() * stretch <= i) stretches_.push_back({i, level, level});
        for (; next < order.size() && questions_[order[next]].at <= i; ++next) {
            const Question& q = questions_[order[next]];
            if (q.depth == 0) {
                out[order[next]] = q.at;
                continue;
            }
            waiting[level - static_cast<std::int64_t>(q.depth)].push_back(order[next]);
        }
        const std::int64_t before = level;
        step(data_, i, data_.size(), level);
        if (level < before) {
            Stretch& last = stretches_.back();
            last.lowest = std::min(last.lowest, level);
            if (const auto found = waiting.find(level); found != waiting.end()) {
                for (const std::size_t q : found->second) out[q] = i + 1;
                waiting.erase(found);
            }
        }
    }
    std::size_t leaves = 1;
    while (leaves < stretches_.size()) leaves *= 2;
    lowest_tree_.assign(2 * leaves, INT64_MAX);
    for (std::size_t s = 0; s < stretches_.size(); ++s) lowest_tree_[leaves + s] = stretches_[s].lowest;
    for (std::size_t node = leaves; node-- > 1;) {
        lowest_tree_[node] = std::min(lowest_tree_[2 * node], lowest_tree_[2 * node + 1]);
    }
    return out;
}

std::optional<std::size_t> StringCloses::first_low(std::size_t first, std::int64_t target) const {
    const std::size_t leaves = lowest_tree_.size() / 2;
    if (first >= leaves) return std::nullopt;
    std::size_t node = leaves + first;
    // Up until a node at or right of `first` holds one low enough...
    while (lowest_tree_[node] > target) {
        while (node % 2 == 1) {
            node /= 2;
            if (node == 0) return std::nullopt;
        }
        ++node;
    }
    // ...then down to its leftmost such leaf.
    while (node < leaves) node = lowest_tree_[2 * node] <= target ? 2 * node : 2 * node + 1;
    return node - leaves;
}

std::optional<std::uint64_t> StringCloses::walk(std::uint64_t i, std::uint64_t end, std::int64_t level,
                                                std::int64_t target) const {
    for (std::size_t at = static_cast<std::size_t>(i); at < end; ++at) {
        step(data_, at, static_cast<std::size_t>(end), level);
        if (level == target) return at + 1;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> StringCloses::close_of(std::uint64_t from) const {
    if (from >= data_.size() || stretches_.empty()) return std::nullopt;
    // The level at `from`, walked to from the start of its stretch; the
    // walk on from there takes a run of backslashes as a string does.
    const std::size_t first = static_cast<std::size_t>(from / stretch);
    std::int64_t level = stretches_[first].level;
    for (std::size_t at = static_cast<std::size_t>(stretches_[first].resume); at < from; ++at) {
        step(data_, at, static_cast<std::size_t>(from), level);
    }
    const std::int64_t target = level - 1;
    const std::uint64_t first_end = std::min<std::uint64_t>(data_.size(), (first + 1) * stretch);
    if (const auto close = walk(from, first_end, level, target)) return close;
    // The stretches after: the walk from `from` goes on as the one that
    // kept their levels did.
    for (auto s = first_low(first + 1, target); s; s = first_low(*s + 1, target)) {
        const std::uint64_t end = std::min<std::uint64_t>(data_.size(), (*s + 1) * stretch);
        if (const auto close = walk(stretches_[*s].resume, end, stretches_[*s].level, target)) return close;
    }
    return std::nullopt;
}

}  // namespace folivant::pdf::verify
