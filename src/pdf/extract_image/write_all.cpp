/*
 * Walks the pages and, for each image found, either extracts it and hands its bytes to the sink
 * or, when the same stream was met on an earlier page, asks the sink to copy the file already
 * written. One Writer holds the state every step shares: the names given so far, what became of
 * each stream met, and the bytes the call may still write. Once the budget is spent, no later
 * image is extracted. Once the sink refuses a file, the current page stops at its next image and
 * write_all starts no further page.
 */
#include "pdf/extract_image/write_all.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "cos/utf8.hpp"
#include "pdf/extract_image/collect.hpp"
#include "pdf/extract_image/extract.hpp"

namespace folivant::pdf::extract_image {

namespace {

using cos::object::Dict;
using cos::object::Stream;
using parser::reader::PdfReader;

// What became of an image when it was first met.
struct Outcome {
    std::optional<std::string> file;  // the name it was written under
    std::uint64_t size = 0;
    bool is_jpeg = false;
    std::string reason;  // not written: why; empty for a kind left out by design
};

class Writer {
public:
    Writer(const PdfReader& reader, ImageSink& sink)
        : reader_(reader),
          sink_(sink),
          allowed_(std::max(output_floor, output_factor * std::uint64_t{reader.input_size})) {}

    void page(const Dict& page, std::size_t index) {
        for (const FoundImage& found : collect_page(reader_, page, index)) {
            if (report_.stopped) return;
            image(found);
        }
    }

    bool stopped() const { return report_.stopped; }
    WriteReport report() && { return std::move(report_); }

private:
    void image(const FoundImage& found) {
        if (full_) return unwritten(found, full_reason());
        // Streams are told apart by address, so only a listing that reaches the very same stream
        // object counts as met.
        if (const auto it = met_.find(found.stream); it != met_.end()) return again(found, it->second);
        auto result = extract(reader_, found);
        if (!result) {
            if (!result.error().left_out) unwritten(found, result.error().reason);
            // A failure is remembered too, so a later listing of the same stream gives the same
            // answer without extracting it again.
            met_.emplace(found.stream, Outcome{{}, 0, false, std::move(result.error().reason)});
            return;
        }
        const std::uint64_t size = result->data.size();
        // The budget is checked after extraction because only then is the file's size known.
        if (!fits(size)) return unwritten(found, full_reason());
        std::string file = names_.next(*result);
        if (!sink_.write(file, result->data)) {
            // A refused file is neither counted nor remembered in met_, and a later copy of it is
            // never asked for.
            report_.stopped = true;
            return;
        }
        ++report_.written;
        // Recorded only once the write succeeded, so again() only ever copies a file the sink
        // holds.
        met_.emplace(found.stream, Outcome{std::move(file), size, result->is_jpeg, {}});
    }

    // An image met on an earlier page: its file copied, or the same answer.
    void again(const FoundImage& found, const Outcome& earlier) {
        if (!earlier.file) {
            if (!earlier.reason.empty()) unwritten(found, earlier.reason);
            return;
        }
        // A copy weighs as much as its original and is charged against the same budget.
        if (!fits(earlier.size)) return unwritten(found, full_reason());
        // Only the fields file_name reads are set, so the copy is named after this page and
        // resource name, with the earlier file's extension.
        ExtractedImage named;
        named.name = found.name;
        named.page = found.page;
        named.is_jpeg = earlier.is_jpeg;
        if (!sink_.copy(*earlier.file, names_.next(named))) {
            report_.stopped = true;
            return;
        }
        ++report_.written;
    }

    // Takes a file of `size` bytes off what the call may still write;
    // false (and nothing written from then on) when it does not fit.
    bool fits(std::uint64_t size) {
        const std::uint64_t cost = size + file_overhead;
        // Compared against what remains rather than summed, since used_ never passes allowed_.
        // With 5,000 bytes left, a 1,000-byte file costs 5,096 and sets full_.
        if (cost > allowed_ - used_) {
            full_ = true;
            return false;
        }
        used_ += cost;
        return true;
    }

    std::string full_reason() const {
        return "the files written reach the " + std::to_string(allowed_) + " bytes one call may write";
    }

    void unwritten(const FoundImage& found, const std::string& reason) {
        // Every unwritten image is counted, but only the first is described.
        if (report_.unwritten++ == 0) report_.first_unwritten = Unwritten{found.name, found.page, found.object, reason};
    }

    const PdfReader& reader_;
    ImageSink& sink_;
    FileNames names_;
    std::unordered_map<const Stream*, Outcome> met_;
    const std::uint64_t allowed_;
    std::uint64_t used_ = 0;
    bool full_ = false;
    WriteReport report_;
};

}  // namespace

std::string Unwritten::who() const {
    std::string text = "image " + cos::utf8::lossy(name) + " on page " + std::to_string(page + 1);
    if (object) text += " (object " + std::to_string(*object) + ")";
    return text;
}

WriteReport write_all(const PdfReader& reader, std::span<const Dict* const> pages, ImageSink& sink) {
    Writer writer(reader, sink);
    // The stop is checked before each page; page() checks it again before each image.
    for (std::size_t i = 0; i < pages.size() && !writer.stopped(); ++i) writer.page(*pages[i], i);
    return std::move(writer).report();
}

}  // namespace folivant::pdf::extract_image
