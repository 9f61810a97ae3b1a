#include "parser/reader/stream_reads.hpp"

#include <algorithm>
#include <cstdint>

#include "cos/utf8.hpp"
#include "parser/filters/expansion.hpp"

namespace folivant::parser::reader {

namespace {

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

std::optional<cos::Bytes> StreamReads::decode(const cos::object::Stream& stream, const StreamRole& role) {
    if (refused()) return std::nullopt;
    const auto met = costs_.find(&stream);
    if (met != costs_.end() && !charge(met->second, role)) return std::nullopt;
    const std::size_t limit = filters::expansion_limit(stream.data.size());
    auto data = reader_.stream_data_bounded(stream, limit);
    if (!data) {
        if (data.error().kind == error::PdfError::Kind::FilterLimit) {
            refuse(refusal_of(role, not_decoded_within(limit, data.error())));
        }
        costs_.try_emplace(&stream, 0);
        return std::nullopt;
    }
    costs_.try_emplace(&stream, data->size());
    return std::move(*data);
}

bool StreamReads::again(const cos::object::Stream& stream, const StreamRole& role) {
    if (refused()) return false;
    const auto met = costs_.find(&stream);
    return met == costs_.end() || charge(met->second, role);
}

void StreamReads::weigh(const cos::object::Stream& stream, std::size_t cost) { costs_[&stream] = cost; }

void StreamReads::refuse(Refusal refusal) {
    if (!refusal_) refusal_ = std::move(refusal);
}

bool StreamReads::charge(std::size_t cost, const StreamRole& role) {
    if (reader_.decode_budget.take(cost + std::min(cost_per_reading, SIZE_MAX - cost))) return true;
    refuse(refusal_of(role, "reading it once more passes the " +
                                std::to_string(DecodeBudget::for_input(reader_.input_size)) +
                                " bytes one call may read again (64 MiB and 64 times the file's size)"));
    return false;
}

}  // namespace folivant::parser::reader
