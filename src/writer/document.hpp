#pragma once
// The writer of complete files: a table of numbered object slots laid out
// with a classic cross-reference table, or packed into one object stream
// with a cross-reference stream.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cos/bytes.hpp"
#include "cos/header_version.hpp"
#include "cos/object.hpp"
#include "writer/error.hpp"
#include "writer/layout.hpp"

namespace folivant::writer {

using cos::object::Object;
using cos::object::Reference;

class Document {
public:
    // Slot n holds object n; slot 0 is never used. An empty slot is a number
    // reserved and not yet filled.
    std::vector<std::optional<Object>> objects;
    std::optional<std::pair<std::string, std::string>> id;
    std::optional<Reference> root;
    std::optional<Reference> info;
    // Names the encryption dictionary; the caller stores strings and streams
    // already encrypted.
    std::optional<Reference> encrypt;
    bool object_streams = false;
    HeaderVersion version;

    explicit Document(HeaderVersion v);

    Reference reserve();
    Reference add(Object object);
    // Fills a slot; a number this document never handed out is a
    // programming error.
    void assign(Reference ref, Object object);
    // Appends references to the /Annots array of the dictionary in `target`.
    void patch(std::uint32_t target, std::span<const Reference> refs);
    void set_id(std::string first, std::string second);

    std::expected<cos::Bytes, WriteError> write() const;
    // The same file handed to `sink` in pieces as it is made, each object
    // let go of once written, so that the objects and the file are never
    // held whole together; the document is left empty. Refused when the
    // sink took no more.
    std::expected<void, WriteError> write(const Sink& sink) &&;
    // A likely size of the written file, to size its buffer once: the
    // stream data and an allowance for every object's dictionary and its
    // cross-reference entry.
    std::size_t size_hint() const;

private:
    // No root, or a slot reserved and never filled.
    std::expected<void, WriteError> check() const;
    std::optional<std::uint32_t> first_unassigned() const;
};

void write_decimal(std::uint64_t value, cos::Bytes& out);

}  // namespace folivant::writer
