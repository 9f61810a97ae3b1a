/*
 * Tracks how often a page's readers read each stream and charges every reading after the first
 * against two allowances, one for the page and one for the whole call. decode and again look the
 * stream up in reads_: the first reading of a stream costs nothing here, and any later one goes
 * through charge. begin_page must be called between pages, because charge takes from page_left_
 * only when the stream was last read on the current page. Once refuse has been called, every later
 * decode and again returns nothing, and refusal() keeps only the first reason.
 */
#include "parser/reader/stream_reads.hpp"

#include <algorithm>
#include <cstdint>

#include "cos/utf8.hpp"
#include "parser/filters/expansion.hpp"
#include "parser/scaled.hpp"

namespace folivant::parser::reader {

namespace {

// The object number is set only when the entry that led to the stream is a reference; a direct
// object leaves it empty.
Refusal refusal_of(const StreamRole& role, std::string reason) {
    Refusal refusal;
    refusal.what = role.kind;
    if (!role.name.empty()) refusal.what += " " + cos::utf8::lossy(role.name);
    if (role.entry != nullptr) {
        if (const auto reference = role.entry->as_reference()) refusal.object = reference->num;
    }
    refusal.reason = std::move(reason);
    return refusal;
}

}  // namespace

std::string Refusal::message() const {
    std::string text;
    // page is 0-based but printed 1-based, so page 2 prints "page 3: ".
    if (page) text = "page " + std::to_string(*page + 1) + ": ";
    if (!what.empty()) {
        text += what;
        if (object) text += " (object " + std::to_string(*object) + ")";
        text += " not read: ";
    }
    return text + reason;
}

std::string not_decoded_within(std::size_t limit, const error::PdfError& error) {
    return "its data cannot be decoded within " + std::to_string(limit) + " bytes (" + error.message() + ")";
}

StreamReads::StreamReads(const PdfReader& reader)
    : reader_(reader), page_left_(page_allowance(reader.input_size)), call_left_(call_allowance(reader.input_size)) {}

std::size_t StreamReads::call_allowance(std::size_t input_size) {
    // scaled saturates at SIZE_MAX, so a huge input_size gives SIZE_MAX instead of wrapping round.
    return scaled(input_size, call_factor, page_allowance(0));
}

void StreamReads::begin_page() {
    ++page_;
    page_left_ = page_allowance(reader_.input_size);
}

std::optional<cos::Bytes> StreamReads::decode(const cos::object::Stream& stream, const StreamRole& role) {
    if (refused()) return std::nullopt;
    const auto met = reads_.find(&stream);
    // The reading is charged before any decoding, so a refused reading decodes nothing.
    if (met != reads_.end() && !charge(met->second, role)) return std::nullopt;
    const std::size_t limit = filters::expansion_limit(stream.data.size());
    std::size_t produced = 0;
    auto data = reader_.stream_data_bounded(stream, limit, &produced);
    // Reading again decodes what is stored through every filter, whatever
    // comes out at the end: white space in hexadecimal costs its stored
    // bytes, and compressed too what its decompression produced.
    const std::size_t cost = std::max(stream.data.size(), produced);
    if (!data) {
        // Only a filter limit refuses; other errors (damaged data) return none silently, yet still
        // note the stream so that its next reading is charged.
        if (data.error().kind == error::PdfError::Kind::FilterLimit) {
            refuse(role, not_decoded_within(limit, data.error()));
        }
        reads_.try_emplace(&stream, Read{cost, page_});
        return std::nullopt;
    }
    // try_emplace keeps the first record, so a later decode never changes the recorded cost or
    // page, while weigh overwrites it.
    reads_.try_emplace(&stream, Read{std::max(data->size(), cost), page_});
    return std::move(*data);
}

bool StreamReads::again(const cos::object::Stream& stream, const StreamRole& role) {
    if (refused()) return false;
    const auto met = reads_.find(&stream);
    return met == reads_.end() || charge(met->second, role);
}

void StreamReads::weigh(const cos::object::Stream& stream, std::size_t cost) { reads_[&stream].cost = cost; }

void StreamReads::refuse(Refusal refusal) {
    if (!refusal_) refusal_ = std::move(refusal);
}

void StreamReads::refuse(const StreamRole& role, std::string reason) { refuse(refusal_of(role, std::move(reason))); }

bool StreamReads::charge(Read& read, const StreamRole& role) {
    // Adds cost_per_reading without wrapping: a cost of 10,000 becomes 10,512.
    const std::size_t cost = read.cost + std::min(cost_per_reading, SIZE_MAX - read.cost);
    const bool same_page = read.page == page_;
    // The page is updated even when the reading is refused.
    read.page = page_;
    if (same_page && cost > page_left_) {
        refuse(role, "reading it once more passes the " + std::to_string(page_allowance(reader_.input_size)) +
                         " bytes one page may read again (64 MiB and 64 times the file's size)");
        return false;
    }
    if (cost > call_left_) {
        refuse(role, "reading it once more passes the " + std::to_string(call_allowance(reader_.input_size)) +
                         " bytes one call may read again (64 MiB and 4,096 times the file's size)");
        return false;
    }
    // A stream last read on an earlier page costs this page nothing and is charged to the call
    // only.
    if (same_page) page_left_ -= cost;
    call_left_ -= cost;
    return true;
}

}  // namespace folivant::parser::reader
