#pragma once
// One complete save of an edited document, prepared: the finalised objects,
// the security handler when encrypting, and what the trailer names. It is
// written whole into memory or handed to a sink piece by piece.

#include <cstdint>
#include <optional>
#include <vector>

#include "cos/bytes.hpp"
#include "cos/header_version.hpp"
#include "parser/xref/xref.hpp"
#include "pdf/edit/finalized.hpp"
#include "pdf/encrypt/prepared.hpp"
#include "writer/layout.hpp"

namespace folivant::pdf::edit {

class SavePlan {
public:
    // `first_free`: the first number above every number the document uses
    // or refers to; the file's own objects (encryption dictionary, object
    // and cross-reference streams) take new numbers from there, by the rule
    // of writer::NewNumbers.
    SavePlan(Finalized objects, std::optional<encrypt::Prepared> handler, writer::Trailer trailer,
             HeaderVersion version, bool object_streams, std::uint32_t first_free);

    // No number was left for the file's own objects: the plan cannot be
    // written.
    bool exhausted() const { return exhausted_; }
    cos::Bytes bytes() const;
    // False when the sink refused a piece.
    bool write(const writer::Sink& sink) const;

private:
    class Body;

    void find_lost();
    // Whether the object refers to a number that holds no object.
    bool names_lost(std::uint32_t num) const;
    // A copy of the object without such references.
    cos::object::Object without_lost(const cos::object::Object& object) const;

    Finalized objects_;
    std::optional<encrypt::Prepared> handler_;
    writer::Trailer trailer_;
    HeaderVersion version_;
    bool object_streams_;
    std::optional<std::uint32_t> encrypt_num_;     // the /Encrypt dictionary, added after the rest
    std::vector<std::uint32_t> layout_numbers_;    // for an object stream and a cross-reference stream
    bool exhausted_ = false;
    parser::xref::NumberSet held_;              // the numbers that hold an object
    std::vector<std::uint32_t> naming_lost_;    // objects that refer to other numbers, ascending
};

}  // namespace folivant::pdf::edit
