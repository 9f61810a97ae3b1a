#include "pdf/verify/object_bytes.hpp"

#include <algorithm>
#include <unordered_map>

#include "pdf/verify/filter_ends.hpp"
#include "pdf/verify/object_headers.hpp"
#include "pdf/verify/stream_uses.hpp"
#include "pdf/verify/value_scan.hpp"

namespace folivant::pdf::verify {

namespace {

// Each object placed in the file body, by number as the layout lists them,
// with where its header starts (its first token): offsets that differ by
// the blanks before a header place one object. None once those blanks cost
// more than a few passes over the file.
std::optional<std::vector<std::pair<std::uint32_t, std::uint64_t>>> placed_headers(
    cos::ByteView file, const parser::reader::FileLayout& layout) {
    std::vector<std::pair<std::uint32_t, std::uint64_t>> placed;
    std::size_t budget = 2 * file.size() + 65536;
    for (const auto& placement : layout.placements) {
        const auto* in_file = placement.loc.file();
        if (in_file == nullptr) continue;
        const auto start = token_start(file, in_file->offset, budget);
        if (!start && budget == 0) return std::nullopt;
        if (start) placed.emplace_back(placement.num, *start);
    }
    return placed;
}

// Where the headers start at which `reader` read streams it holds to their
// length, and nothing else, ascending, with how it takes them: each under
// its own number. `own_images` are headers of images the caller wrote and
// draws as images alone, which `reader` does not hold. None once the
// blanks before the headers cost more than a few passes over the file.
std::vector<std::pair<std::uint64_t, Taken>> held_header_starts(cos::ByteView file,
                                                                const parser::reader::PdfReader& reader,
                                                                std::span<const std::uint64_t> own_images) {
    const auto placed = placed_headers(file, reader.layout);
    if (!placed) return {};
    // What the reader read where a cross-reference section begins.
    std::vector<std::uint32_t> sections;
    for (const auto& [num, start] : *placed) {
        if (std::ranges::binary_search(reader.layout.sections, start)) sections.push_back(num);
    }
    const std::vector<HeldStream> streams = streams_held(reader, sections);
    if (streams.empty() && own_images.empty()) return {};
    const auto by_number = [](const HeldStream& stream, std::uint32_t num) { return stream.num < num; };
    std::vector<std::pair<std::uint64_t, Taken>> read_at;  // a header's start, and what was read there
    for (const auto& [num, start] : *placed) {
        Taken held = Taken::Otherwise;
        const auto stream = std::lower_bound(streams.begin(), streams.end(), num, by_number);
        if (stream != streams.end() && stream->num == num) {
            const auto header = read_header(file, static_cast<std::size_t>(start));
            if (header && header->number == num) held = stream->taken;
        }
        read_at.emplace_back(start, held);
    }
    for (const std::uint64_t start : own_images) read_at.emplace_back(start, Taken::AsImage);
    std::sort(read_at.begin(), read_at.end());
    std::vector<std::pair<std::uint64_t, Taken>> out;
    for (std::size_t i = 0; i < read_at.size();) {
        // Objects taken otherwise, or in two ways but as images, make the
        // header's objects anything; a resource among images needs its
        // /Subtype. The strictest counts.
        Taken held = read_at[i].second;
        std::size_t j = i + 1;
        for (; j < read_at.size() && read_at[j].first == read_at[i].first; ++j) {
            const Taken other = read_at[j].second;
            const auto drawn = [](Taken h) { return h == Taken::AsImage || h == Taken::AsResource; };
            if (other == held) continue;
            held = drawn(other) && drawn(held) ? Taken::AsResource : Taken::Otherwise;
        }
        if (held != Taken::Otherwise) out.emplace_back(read_at[i].first, held);
        i = j;
    }
    return out;
}

}  // namespace

ObjectBytes::ObjectBytes(cos::ByteView data, const parser::reader::FileLayout& layout,
                         std::optional<std::vector<Extent>> extents)
    : data_(data) {
    if (!extents) return;
    const std::size_t n = extents->size();
    begins_.reserve(n);
    reaches_.reserve(n);
    ends_tree_.assign(2 * n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        begins_.push_back((*extents)[i].begin);
        reaches_.push_back((*extents)[i].reach);
        ends_tree_[n + i] = (*extents)[i].end;
    }
    for (std::size_t i = n; i-- > 1;) ends_tree_[i] = std::max(ends_tree_[2 * i], ends_tree_[2 * i + 1]);

    // An object read under two numbers from one header is placed twice.
    auto placed = placed_headers(data, layout);
    if (!placed) return;
    placed_ = std::move(*placed);
    headers_.reserve(placed_.size());
    for (const auto& [num, start] : placed_) headers_.push_back(start);
    // Placements come by number, and as a rule so do their offsets.
    if (!std::is_sorted(placed_.begin(), placed_.end())) std::sort(placed_.begin(), placed_.end());
    if (!std::is_sorted(headers_.begin(), headers_.end())) std::sort(headers_.begin(), headers_.end());
}

std::optional<std::uint64_t> ObjectBytes::sole_offset(std::uint32_t num) const {
    const auto it = std::lower_bound(placed_.begin(), placed_.end(), num,
                                     [](const auto& placed, std::uint32_t n) { return placed.first < n; });
    if (it == placed_.end() || it->first != num) return std::nullopt;
    const auto [first, last] = std::equal_range(headers_.begin(), headers_.end(), it->second);
    if (last - first != 1) return std::nullopt;
    return it->second;
}

std::vector<std::uint32_t> ObjectBytes::numbers_at(std::uint64_t header) const {
    std::vector<std::uint32_t> out;
    for (const auto& [num, start] : placed_) {
        if (start == header) out.push_back(num);
    }
    return out;
}

bool ObjectBytes::only_in(std::uint64_t header, std::uint64_t begin, std::uint64_t end) const {
    // Extents begin at distinct offsets: the object's own is the one at `header`.
    const auto own = std::lower_bound(begins_.begin(), begins_.end(), header);
    if (own == begins_.end() || *own != header || begin < header) return false;
    const auto own_index = static_cast<std::size_t>(own - begins_.begin());
    if (ends_tree_[begins_.size() + own_index] < end) return false;

    // Every other extent that begins before `end` must end by `begin`.
    const auto before_end = static_cast<std::size_t>(std::lower_bound(begins_.begin(), begins_.end(), end) -
                                                     begins_.begin());
    return max_end(0, own_index) <= begin && max_end(own_index + 1, before_end) <= begin;
}

std::optional<Extent> ObjectBytes::intruder(std::uint64_t header, std::uint64_t begin, std::uint64_t end) const {
    if (only_in(header, begin, end)) return std::nullopt;
    const std::size_t n = begins_.size();
    for (std::size_t i = 0; i < n && begins_[i] < end; ++i) {
        const Extent extent{begins_[i], ends_tree_[n + i], reaches_[i]};
        if (extent.begin == header ? extent.end < end : extent.end > begin) return extent;
    }
    return Extent{0, data_.size()};
}

std::uint64_t ObjectBytes::max_end(std::size_t from, std::size_t to) const {
    std::uint64_t out = 0;
    const std::size_t n = begins_.size();
    for (from += n, to += n; from < to; from /= 2, to /= 2) {
        if (from % 2 == 1) out = std::max(out, ends_tree_[from++]);
        if (to % 2 == 1) out = std::max(out, ends_tree_[--to]);
    }
    return out;
}

ObjectBytes file_objects(cos::ByteView file, const parser::reader::PdfReader& reader,
                         std::span<const std::uint64_t> own_images) {
    // As a length the scan reads it, references followed: a real cut to
    // its integer part, anything negative or too large to tell any length
    // at all.
    const HeldInteger held = [&reader](std::uint32_t num) -> std::optional<std::int64_t> {
        const cos::object::Object* found = reader.get(num);
        if (found == nullptr) return std::nullopt;
        const cos::object::Object& object = reader.resolve(*found);
        if (const auto value = object.as_int()) return *value < 0 ? any_length : *value;
        const auto number = object.as_number();
        if (!number) return std::nullopt;
        return *number >= 0 && *number < 0x1p62 ? static_cast<std::int64_t>(*number) : any_length;
    };
    const HeldFilter filter_of = [&reader](std::uint32_t num) -> std::optional<std::string> {
        const cos::object::Object* found = reader.get(num);
        if (found == nullptr) return std::nullopt;
        const cos::object::Object* first = &reader.resolve(*found);
        if (const auto* array = first->as_array()) {
            if (array->size() == 0) return std::nullopt;
            first = &reader.resolve((*array)[0]);
        }
        const auto* name = first->as_name();
        if (name == nullptr) return std::nullopt;
        return std::string(name->text);
    };
    // The chain a /Filter reference leads to, every filter through
    // references; what is not a name may be any filter. Each chain is
    // looked at once, however many streams and references lead to it.
    std::unordered_map<const cos::object::Object*, bool> chains;
    const auto chain_holds_image = [&reader, &chains](std::uint32_t num) {
        const cos::object::Object* found = reader.get(num);
        if (found == nullptr) return true;
        const cos::object::Object& chain = reader.resolve(*found);
        if (const auto known = chains.find(&chain); known != chains.end()) return known->second;
        const auto image = [](const cos::object::Object& filter) {
            const auto* name = filter.as_name();
            return name == nullptr || is_image_filter(name->text);
        };
        const auto* array = chain.as_array();
        const bool holds = array == nullptr ? image(chain) : std::ranges::any_of(*array, [&](const auto& filter) {
            return image(reader.resolve(filter));
        });
        return chains.emplace(&chain, holds).first->second;
    };
    // Worked out only for a file that holds a stream that would read on as
    // content.
    std::optional<std::vector<std::pair<std::uint64_t, Taken>>> held_starts;
    const auto taken_at = [&](std::uint64_t at) {
        if (!held_starts) held_starts = held_header_starts(file, reader, own_images);
        const auto found = std::lower_bound(held_starts->begin(), held_starts->end(), std::pair{at, Taken::Otherwise});
        return found != held_starts->end() && found->first == at ? found->second : Taken::Otherwise;
    };
    return ObjectBytes(file, reader.layout,
                       file_extents(file, reader.layout.headers, held, reader.security.has_value(), filter_of,
                                    {chain_holds_image, taken_at}));
}

}  // namespace folivant::pdf::verify
