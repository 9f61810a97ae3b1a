/*
 * Reads what an edited document says of its own PDF/A standing. The XMP stream the document names
 * is resolved and decoded within a size bound, then handed to inspection to find the level it
 * claims. The catalog's output intents are searched for the component count of the PDF/A one. Each
 * call builds its own ReferenceChains over the document's objects, so nothing is kept between
 * calls.
 */
#include "pdf/edit/pdfa_claim.hpp"

#include "cos/utf8.hpp"
#include "parser/filters/filters.hpp"
#include "parser/xref/xref.hpp"
#include "pdf/edit/reference_chains.hpp"
#include "pdf/inspect/detect_pdfa.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::object::Object;

// A packet is a few kilobytes; one that decodes past this is not read.
constexpr std::size_t max_packet = std::size_t{4} << 20;

}  // namespace

std::optional<std::string> metadata_packet(const EditableDoc& doc) {
    if (!doc.metadata) return std::nullopt;
    const ReferenceChains chains(doc.objects);
    const Object* object = chains.object(*doc.metadata);
    const auto* stream = object != nullptr ? object->as_stream() : nullptr;
    if (stream == nullptr) return std::nullopt;
    // References in the stream's filter entries are resolved through the chains. One that leads
    // nowhere reads as a null object, kept static so the reference handed back outlives the
    // lambda.
    const parser::xref::FilterChain chain = parser::xref::filter_chain(*stream, [&](const Object& value) -> const Object& {
        static const Object null_object;
        const Object* found = chains.resolve(&value);
        return found != nullptr ? *found : null_object;
    });
    // Unfiltered data is measured against max_packet here; filtered data gets the bound through
    // apply_filters, and any failure there gives none.
    if (chain.names.empty()) {
        if (stream->data.size() > max_packet) return std::nullopt;
        return std::string(cos::as_text(stream->data));
    }
    auto data = parser::filters::apply_filters(stream->data, chain.names, chain.params, max_packet);
    if (!data) return std::nullopt;
    return std::string(cos::as_text(*data));
}

PdfaLevel claimed_level(const EditableDoc& doc) {
    const auto packet = metadata_packet(doc);
    if (!packet) return PdfaLevel::None;
    // Decoded lossily, so a packet with stray bytes is still read for its claim.
    const auto claim = inspect::claim_of_packet(cos::utf8::lossy(*packet));
    return claim ? pdfa_level_of_claim(*claim) : PdfaLevel::None;
}

std::optional<int> output_intent_components(const EditableDoc& doc) {
    const ReferenceChains chains(doc.objects);
    const cos::object::Dict* catalog = chains.dict(chains.object(doc.root));
    const cos::object::Array* intents = catalog != nullptr ? chains.array(catalog->get("OutputIntents")) : nullptr;
    if (intents == nullptr) return std::nullopt;
    for (const Object& item : *intents) {
        const cos::object::Dict* intent = chains.dict(&item);
        // Only /GTS_PDFA1 intents count, and the first one decides: without a readable /N in its
        // profile the answer is none, even if a later intent has one.
        if (intent == nullptr || chains.name(intent->get("S")) != "GTS_PDFA1") continue;
        const cos::object::Dict* profile = chains.dict(intent->get("DestOutputProfile"));
        const auto n = profile != nullptr ? chains.integer(profile->get("N")) : std::nullopt;
        if (!n) return std::nullopt;
        return static_cast<int>(*n);
    }
    return std::nullopt;
}

std::string claim_forbids(PdfaLevel level, std::string_view what) {
    return std::string(what) + ", which " + pdfa_name(level) + " forbids";
}

}  // namespace folivant::pdf::edit
